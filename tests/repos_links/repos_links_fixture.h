#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"

#include "domain/repositories/watch.h"
#include "support/fake_clock.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qmtest {

inline const QString kUser = QStringLiteral("user-1");
inline const QString kOtherUser = QStringLiteral("user-2");
inline const QString kTeam = QStringLiteral("team-t");

// A real database file in the test's temporary folder with rows written straight through the typed layer.
class ReposLinksTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens another database file of the same test (for an import into an empty library).
    std::unique_ptr<qm::AppDatabase> openDatabase(const QString& fileName);

    // A live link created `ageSeconds` before now; `edit` adjusts the row before it is inserted.
    QString insertLink(const QString& id, const QString& user, const std::optional<QString>& workspace,
                       qint64 ageSeconds = 0, const std::function<void(qm::LinksCompanion&)>& edit = {});
    QString insertTag(const QString& id, const QString& user, const std::optional<QString>& workspace,
                      const QString& name, bool deleted = false);
    void tagLink(const QString& linkId, const QString& tagId);
    void exec(const QString& sql);
    qint64 count(const QString& sql);

    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
};

// Runs the event loop until `done` holds for the watch's current value (or fails the test after 5 s).
template <typename T>
const T& waitForValue(const std::shared_ptr<qm::Watch<T>>& watch, const std::function<bool(const T&)>& done) {
    const bool reached = qmtest::waitFor(
        [&] {
            if (watch->error())
                return true;
            return watch->hasValue() && done(watch->current());
        },
        5000);
    if (watch->error())
        std::rethrow_exception(watch->error());
    EXPECT_TRUE(reached) << "the watch never reached the expected value";
    return watch->current();
}

} // namespace qmtest
