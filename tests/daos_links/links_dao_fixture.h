#pragma once

#include "support/watch_wait.h"

#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qmtest {

inline const QString kUser = QStringLiteral("user-u");
inline const QString kOther = QStringLiteral("user-v");
inline const QString kTeam = QStringLiteral("team-t");
inline const QString kGuest = QString::fromLatin1(qm::AppDatabase::kGuestUserId);

// A real database file in the test's temporary folder, with the links DAO and a fake clock.
class LinksDaoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    qm::LinksDao& dao() { return db->linksDao(); }

    // Inserts the row (through the typed layer) and returns its id.
    QString insert(qm::LinksCompanion row);
    // A row with the given id, title, owner and workspace, created `ageSeconds` before now.
    qm::LinksCompanion row(const QString& id, const std::optional<QString>& workspace,
                           const QString& user = kUser, qint64 ageSeconds = 0);
    std::optional<qm::LinkEntry> stored(const QString& id);
    qint64 count(const QString& sql);
    void exec(const QString& sql);
    QDateTime secondsAgo(qint64 seconds) const { return clock.now().addSecs(-seconds); }

    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
};

QStringList ids(const std::vector<qm::LinkEntry>& rows);
// The list of a new watch once its first run completed.
std::vector<qm::LinkEntry> firstList(std::unique_ptr<qm::LinksDao::RowsWatch> watch);

} // namespace qmtest
