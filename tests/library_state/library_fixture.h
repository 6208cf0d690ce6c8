#pragma once

#include "data/database/app_database.h"
#include "presentation/state/link_list_query.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qm {
class LinkEntity;
class LinkListModel;
} // namespace qm

namespace qmtest {

inline const QString kUser = QStringLiteral("user-u");
inline const QString kOther = QStringLiteral("user-v");
inline const QString kTeam = QStringLiteral("team-t");
inline const QString kPersonalRow = QStringLiteral("personal-p"); // a personal row from the server

// One link of the fixture library.
struct FixtureLink {
    QString id;
    QString user = kUser;
    std::optional<QString> workspace;
    QString title;
    QString sourceType = QStringLiteral("manual");
    std::optional<QString> url;
    std::optional<QString> localMediaPath;
    std::optional<QString> description;
    std::optional<QString> summary;
    std::optional<QString> category;
    bool favorite = false;
    bool isPrivate = false;
    bool deleted = false;
    qint64 created = 0; // seconds after the fixture's epoch (equal values are ties)
    qint64 updated = 0;
    QStringList tags;
};

// A real database file in the test's temporary folder.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void insert(const FixtureLink& link);
    void insertAll(const QList<FixtureLink>& links);
    void exec(const QString& sql);
    // Every stored link as the repository would hand it out (tags included, deleted ones too).
    QList<qm::LinkEntity> everyLink();
    QSet<QString> deletedIds();

    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
};

// Runs the event loop until every read the model was asked for has been applied.
void settle(qm::LinkListModel& model);
// Reads every page the model offers.
void fetchAll(qm::LinkListModel& model);

// The list exactly as the home list and the search define it, computed in memory from every link: the
// repository's scope and flags, the membership rule, then favourites or the category, the content class,
// the tags, the sort (ties by id in the sort's direction); or for a search the text anywhere in the title,
// description, summary or URL, letter case ignored, newest first.
QStringList expectedIds(const QList<qm::LinkEntity>& links, const qm::LinkListRequest& request,
                        const QSet<QString>& deletedIds);

} // namespace qmtest
