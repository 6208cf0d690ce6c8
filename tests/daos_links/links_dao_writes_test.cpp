// Single-row reads and writes, extracted URLs and the multi-table writes of the links DAO.
#include "links_dao_fixture.h"

#include "core/errors/programming_error.h"
#include "data/database/connection/database_error.h"
#include "data/database/connection/transaction.h"
#include "data/database/tables/link_tags_table.h"
#include "data/mappers/link_mapper.h"
#include "support/run_task.h"

#include <QSignalSpy>

using namespace qmtest;
using qm::LinksCompanion;
using qm::Value;

namespace {

// Forwards statements to the database and records how many values each one binds.
class CountingExecutor final : public qm::QueryExecutor {
public:
    // Keeps a reference and takes no ownership, so the wrapped executor has to outlive this one;
    // the tests pass the fixture's database.
    explicit CountingExecutor(qm::QueryExecutor& inner) : m_inner(inner) {}
    QCoro::Task<std::vector<qm::SqlResult>> runBatch(std::vector<qm::SqlStatement> statements) override {
        // The sizes are read before the batch is moved on, because after the move the statements
        // no longer hold their arguments.
        for (const auto& statement : statements)
            boundPerStatement.push_back(statement.args.size());
        return m_inner.runBatch(std::move(statements));
    }
    // One entry per statement in the order sent, across all batches, so {400, 1} means two
    // statements binding 400 values and then one.
    std::vector<size_t> boundPerStatement;

protected:
    // With no co_await or co_return in it this is a plain function, so the exception leaves the
    // call itself and is not stored in a task.
    QCoro::Task<std::unique_ptr<qm::Transaction>> beginTransaction() override {
        throw qm::ProgrammingError("not used by these reads");
    }

private:
    qm::QueryExecutor& m_inner;
};

// Pads the number with zeros to four digits, so 7 gives "link-0007" and the ids sort as text in
// number order up to 9999.
QString linkIdAt(int i) {
    return QStringLiteral("link-%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

// --- single rows ------------------------------------------------------------------------------------

TEST_F(LinksDaoTest, GetLinkByIdOpensOwnRowsAndOtherMembersTeamLinksOnly) {
    // A personal row carries its owner's id as the workspace, here kUser. The rows below vary
    // workspace and owner separately, so a lookup that checked just one of the two would fail a
    // case.
    insert(row(QStringLiteral("own"), kUser));
    insert(row(QStringLiteral("team-of-other"), kTeam, kOther));
    insert(row(QStringLiteral("other-null"), std::nullopt, kOther));
    insert(row(QStringLiteral("other-personal"), kOther, kOther));
    auto deleted = row(QStringLiteral("own-deleted"), kUser);
    deleted.isDeleted = true;
    insert(deleted);
    // Another member's link opens when it sits in the team workspace. It stays closed when its
    // workspace is null or is that member's own id, and a tombstone reads like a missing id.
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("own"), true},          {QStringLiteral("team-of-other"), true},
        {QStringLiteral("other-null"), false},  {QStringLiteral("other-personal"), false},
        {QStringLiteral("own-deleted"), false}, {QStringLiteral("missing"), false},
    };
    for (const auto& [id, opens] : cases) {
        SCOPED_TRACE(id.toStdString());
        const auto found = runTask(dao().getLinkById(id, kUser));
        EXPECT_EQ(found.has_value(), opens);
        // The id is compared only when a row came back, since dereferencing an empty optional is
        // undefined behaviour.
        if (found) {
            EXPECT_EQ(found->id, id);
        }
    }
    // The row read for sync sees the tombstone.
    ASSERT_TRUE(stored(QStringLiteral("own-deleted")));
    EXPECT_TRUE(stored(QStringLiteral("own-deleted"))->isDeleted);
}

TEST_F(LinksDaoTest, SoftDeleteTombstonesOnceAndHidesTheRowEverywhere) {
    auto r = row(QStringLiteral("l"), kUser);
    // Version and sync time start from values the delete has to change: 3 must become 4, and a set
    // syncedAt must become null. A row without a sync time would pass the later check without
    // proving anything.
    r.version = qint64(3);
    r.syncedAt = secondsAgo(100);
    insert(r);
    insert(row(QStringLiteral("team-of-other"), kTeam, kOther));
    insert(row(QStringLiteral("other-personal"), kOther, kOther));
    const QDateTime when = clock.now();

    EXPECT_EQ(runTask(dao().softDeleteLink(QStringLiteral("l"), kUser, when)), 1);
    const auto deleted = stored(QStringLiteral("l"));
    EXPECT_TRUE(deleted->isDeleted);
    EXPECT_EQ(deleted->version, 4);
    EXPECT_EQ(deleted->syncedAt, std::nullopt);
    // Timestamps are stored in whole seconds, so the expected value is the given time with its
    // milliseconds cut off.
    EXPECT_EQ(deleted->deletedAt, QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch()));
    EXPECT_EQ(deleted->updatedAt, deleted->deletedAt);

    // The second delete comes with a time 60 seconds later and matches no row. Version 4 and the
    // first deletion time must therefore survive, so repeating a delete does not count as another
    // edit.
    EXPECT_EQ(runTask(dao().softDeleteLink(QStringLiteral("l"), kUser, when.addSecs(60))), 0);
    EXPECT_EQ(stored(QStringLiteral("l"))->version, 4);
    EXPECT_EQ(stored(QStringLiteral("l"))->deletedAt, deleted->deletedAt);

    // The return value is the number of rows changed. Deleting follows the same scope as
    // getLinkById: a teammate's link in the team workspace can be deleted, another user's personal
    // link cannot.
    EXPECT_EQ(runTask(dao().softDeleteLink(QStringLiteral("team-of-other"), kUser, when)), 1);
    EXPECT_EQ(runTask(dao().softDeleteLink(QStringLiteral("other-personal"), kUser, when)), 0);

    // Each read path is checked separately, as lookup, workspace count, search and total count
    // must all leave tombstones out.
    EXPECT_FALSE(runTask(dao().getLinkById(QStringLiteral("l"), kUser)));
    EXPECT_EQ(runTask(dao().countLinksInWorkspace({kUser, kUser, true})), 0);
    EXPECT_TRUE(firstList(dao().searchLinksInWorkspace(QStringLiteral("l"), {kUser, kUser, true})).empty());
    EXPECT_EQ(runTask(dao().getTotalEntryCount(kUser)), 0);
}

TEST_F(LinksDaoTest, ContentHashLookupIsScopedAndPicksTheOldestOfSeveral) {
    // Builds rows that share the hash "h" and differ in workspace, owner, age and tombstone. The
    // age counts back from now, so 500 is older than 10.
    auto withHash = [&](const char* id, const std::optional<QString>& workspace, const QString& user,
                        qint64 age, bool deleted = false) {
        auto r = row(QString::fromLatin1(id), workspace, user, age);
        r.contentHash = QStringLiteral("h");
        r.isDeleted = deleted;
        insert(r);
    };
    withHash("team-other-new", kTeam, kOther, 10);
    // Two rows tie on age 500, and the one with the larger id goes in first, so insertion order
    // cannot produce the expected "team-other-old-a" by accident.
    withHash("team-other-old-b", kTeam, kOther, 500);
    withHash("team-other-old-a", kTeam, kOther, 500);
    // This is the oldest row of all; a lookup that forgot to skip tombstones would return it in
    // the team case.
    withHash("team-deleted-oldest", kTeam, kOther, 900, true);
    withHash("own-team", kTeam, kUser, 20);
    withHash("own-personal", kUser, kUser, 30);

    struct Case {
        const char* name;
        QString user;
        std::optional<QString> workspace;
        std::optional<QString> expected;
    };
    // With a workspace the owner does not matter; without one the user's rows from every workspace
    // compete. For kUser that leaves own-team at age 20 and own-personal at age 30, and the older
    // one wins.
    const std::vector<Case> cases{
        {"workspace: any member's row, oldest then smallest id", kUser, kTeam,
         QStringLiteral("team-other-old-a")},
        {"no workspace: the user's rows of every workspace", kUser, std::nullopt,
         QStringLiteral("own-personal")},
        {"other user without workspace", kOther, std::nullopt, QStringLiteral("team-other-old-a")},
        {"empty workspace", kUser, QStringLiteral("nowhere"), std::nullopt},
        {"guest has none", kGuest, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = runTask(dao().findByContentHash(QStringLiteral("h"), c.user, c.workspace));
        // Reducing the row to an optional id lets one comparison cover both "found the right row"
        // and "found nothing".
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.expected);
    }
    EXPECT_FALSE(runTask(dao().findByContentHash(QStringLiteral("other"), kUser, kTeam)));
}

TEST_F(LinksDaoTest, InsertFillsDefaultsAndRefusesAnExistingId) {
    // Just an id and a title are given, so every other value checked below comes from the insert's
    // defaults, the guest owner and version 1 among them.
    runTask(dao().insertLink(LinksCompanion{.id = QStringLiteral("x"), .title = QStringLiteral("t")}));
    const auto r = stored(QStringLiteral("x"));
    EXPECT_EQ(r->userId, kGuest);
    EXPECT_EQ(r->version, 1);
    EXPECT_FALSE(r->isDeleted || r->contentEdited);
    EXPECT_EQ(r->createdAt, QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch()));
    // A plain insert does not turn into an update: the database refuses the second "x" with
    // SqlError. An empty title is refused differently, with InvalidDataError, and the count of 1
    // shows that neither attempt left a row.
    EXPECT_THROW(
        runTask(dao().insertLink(LinksCompanion{.id = QStringLiteral("x"), .title = QStringLiteral("u")})),
        qm::SqlError);
    EXPECT_THROW(runTask(dao().insertLink(LinksCompanion{.title = QString()})), qm::InvalidDataError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links")), 1);
}

// An update writes what the entity carries and never the bookkeeping it does not: a tombstone stays, the
// edit counter and the edited flag keep their values.
TEST_F(LinksDaoTest, UpdateWritesOnlyTheCarriedColumns) {
    auto r = row(QStringLiteral("l"), kUser, kUser, 100);
    r.description = QStringLiteral("old description");
    // The row is a tombstone with version 7 and the edited flag set, all away from their defaults,
    // so an update that reset any of them would show.
    r.isDeleted = true;
    r.deletedAt = secondsAgo(50);
    r.version = qint64(7);
    r.contentEdited = true;
    r.createdByDeviceId = QStringLiteral("device-1");
    insert(r);

    // The row takes the full path an edit takes, from stored row to entity, changed copy,
    // companion and update, so the mapper decides which columns are carried.
    const qm::LinkEntity entity = qm::LinkMapper::toEntity(*stored(QStringLiteral("l")));
    // The description is passed as a function, which keeps "set to null" apart from "not given":
    // returning an empty optional clears the old text, while leaving the argument out would keep
    // it.
    const qm::LinkEntity changed = entity.copyWith(
        {.title = QStringLiteral("new title"), .description = [] { return std::optional<QString>(); }});
    EXPECT_TRUE(runTask(dao().updateLink(qm::LinkMapper::toCompanion(changed))));

    const auto after = stored(QStringLiteral("l"));
    EXPECT_EQ(after->title, QStringLiteral("new title"));
    EXPECT_EQ(after->description, std::nullopt);
    EXPECT_TRUE(after->isDeleted);
    // Subtracting the millisecond part brings the expected time down to the whole second that the
    // database holds.
    EXPECT_EQ(after->deletedAt, r.deletedAt.value().addMSecs(-r.deletedAt.value().time().msec()));
    // Unlike softDeleteLink, an update does not raise the version by itself, so 7 stays 7.
    EXPECT_EQ(after->version, 7);
    EXPECT_TRUE(after->contentEdited);
    EXPECT_EQ(after->createdByDeviceId, QStringLiteral("device-1"));

    // A partial row leaves the columns it does not carry alone.
    EXPECT_TRUE(
        runTask(dao().updateLink(LinksCompanion{.id = QStringLiteral("l"), .title = QStringLiteral("t2")})));
    EXPECT_EQ(stored(QStringLiteral("l"))->userId, kUser);
    EXPECT_EQ(stored(QStringLiteral("l"))->title, QStringLiteral("t2"));
}

TEST_F(LinksDaoTest, UpdateRefusesInvalidRowsAndReportsAMissingRow) {
    insert(row(QStringLiteral("l"), kUser));
    struct Case {
        const char* name;
        LinksCompanion row;
    };
    // Each of these rows breaks one rule: a title must be present and not empty, and the id must
    // not be null.
    const std::vector<Case> invalid{
        {"no title", LinksCompanion{.id = QStringLiteral("l"), .url = QStringLiteral("u")}},
        {"empty title", LinksCompanion{.id = QStringLiteral("l"), .title = QString()}},
        {"null id", LinksCompanion{.id = Value<QString>::null(), .title = QStringLiteral("t")}},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(runTask(dao().updateLink(c.row)), qm::InvalidDataError);
    }
    // An id left out altogether is a mistake in the calling code and raises ProgrammingError,
    // while an explicit null id above is bad data and raises InvalidDataError.
    EXPECT_THROW(runTask(dao().updateLink(LinksCompanion{.title = QStringLiteral("t")})),
                 qm::ProgrammingError);
    // The fixture row still has its first title, so none of the refused updates reached the table.
    EXPECT_EQ(stored(QStringLiteral("l"))->title, QStringLiteral("l"));
    // A well-formed update for an unknown id is no error; it returns false, and callers have to
    // check the result to notice it.
    EXPECT_FALSE(runTask(
        dao().updateLink(LinksCompanion{.id = QStringLiteral("missing"), .title = QStringLiteral("t")})));
}

TEST_F(LinksDaoTest, UpsertInsertsOrChangesOnlyThePresentColumns) {
    auto r = row(QStringLiteral("l"), kUser);
    r.description = QStringLiteral("kept");
    r.version = qint64(4);
    insert(r);
    // The id exists, so this takes the update branch. Title and workspace change, while the
    // description and version 4, which are not given, must not fall back to defaults.
    runTask(dao().upsertLink(
        LinksCompanion{.id = QStringLiteral("l"), .workspaceId = kTeam, .title = QStringLiteral("moved")}));
    const auto after = stored(QStringLiteral("l"));
    EXPECT_EQ(after->title, QStringLiteral("moved"));
    EXPECT_EQ(after->workspaceId, kTeam);
    EXPECT_EQ(after->description, QStringLiteral("kept"));
    EXPECT_EQ(after->version, 4);

    // The unknown id takes the insert branch, where the columns left out do get their defaults,
    // such as version 1.
    runTask(dao().upsertLink(LinksCompanion{.id = QStringLiteral("new"), .title = QStringLiteral("n")}));
    EXPECT_EQ(stored(QStringLiteral("new"))->version, 1);
}

// --- extracted URLs ---------------------------------------------------------------------------------

TEST_F(LinksDaoTest, ExtractedUrlsByLinkIdsChunksLongIdLists) {
    std::vector<qm::ExtractedUrlsCompanion> rows;
    // Gives every third link a URL, 0, 3, 6 up to 999, which makes 334 links; link 999 gets a
    // second one below, so grouping several rows under one link is covered too.
    for (int i = 0; i < 1000; i += 3)
        rows.push_back(
            qm::ExtractedUrlsCompanion::insert(linkIdAt(i), QStringLiteral("https://u/%1").arg(i)));
    rows.push_back(qm::ExtractedUrlsCompanion::insert(linkIdAt(999), QStringLiteral("https://second")));
    runTask(db->tables().insertAll(*db, rows));

    struct Case {
        int ids;
        std::vector<size_t> statements;
    };
    // Each statement binds at most 400 ids. 400 fits in one, 401 spills a single id into a second,
    // 1000 splits into 400, 400 and 200, and an empty list sends no statement at all.
    const std::vector<Case> cases{{0, {}}, {1, {1}}, {400, {400}}, {401, {400, 1}}, {1000, {400, 400, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids);
        QStringList linkIds;
        // Ids are listed from highest to lowest, against the order in which their rows were
        // inserted, so the result cannot depend on the two matching.
        for (int i = 0; i < c.ids; ++i)
            linkIds << linkIdAt(c.ids - 1 - i);
        // A fresh counter for each case keeps the recorded sizes from adding up across cases.
        CountingExecutor counting(*db);
        const auto byLink = runTask(dao().on(counting).extractedUrlsByLinkIds(linkIds));
        EXPECT_EQ(counting.boundPerStatement, c.statements);
        // Links without rows are missing from the map instead of having an empty entry. The
        // formula rounds a third up: 400 ids give 402 / 3 = 134, and 1000 give 1002 / 3 = 334.
        EXPECT_EQ(byLink.size(), (c.ids + 2) / 3); // every third link has rows
        for (auto it = byLink.begin(); it != byLink.end(); ++it)
            EXPECT_EQ(it->size(), it.key() == linkIdAt(999) ? 2u : 1u) << it.key().toStdString();
    }
}

TEST_F(LinksDaoTest, ExtractedUrlsOfAnIdListedTwiceComeOnce) {
    runTask(dao().replaceExtractedUrls(
        linkIdAt(1), {qm::ExtractedUrlsCompanion::insert(linkIdAt(1), QStringLiteral("u"))}));
    // The list holds 402 entries with link 1 at both ends. In chunks of 400 the two copies fall
    // into different statements, so SQL matching within one statement cannot hide the repeat;
    // without removing duplicates the URL would come back twice.
    QStringList linkIds{linkIdAt(1)};
    for (int i = 2; i < 402; ++i)
        linkIds << linkIdAt(i);
    linkIds << linkIdAt(1);
    const auto byLink = runTask(dao().extractedUrlsByLinkIds(linkIds));
    ASSERT_EQ(byLink.size(), 1);
    EXPECT_EQ(byLink.value(linkIdAt(1)).size(), 1u);
}

TEST_F(LinksDaoTest, ReplacingExtractedUrlsIsAllOrNothing) {
    // A fixed row id can be given, which lets the test force a key collision; without one the
    // companion keeps what insert() set.
    auto url = [](const char* u, const char* id = nullptr) {
        auto row = qm::ExtractedUrlsCompanion::insert(QStringLiteral("l"), QString::fromLatin1(u));
        if (id)
            row.id = QString::fromLatin1(id);
        return row;
    };
    runTask(dao().replaceExtractedUrls(QStringLiteral("l"), {url("https://a", "a"), url("https://b", "b")}));
    EXPECT_EQ(runTask(dao().getExtractedUrlsForLink(QStringLiteral("l"))).size(), 2u);

    // The second new row reuses the first one's id: the whole replacement rolls back.
    EXPECT_THROW(runTask(dao().replaceExtractedUrls(QStringLiteral("l"),
                                                    {url("https://c", "c"), url("https://d", "c")})),
                 qm::SqlError);
    const auto kept = runTask(dao().getExtractedUrlsForLink(QStringLiteral("l")));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].url, QStringLiteral("https://a"));

    // An empty list is a valid replacement and means the link ends up with no URLs.
    runTask(dao().replaceExtractedUrls(QStringLiteral("l"), {}));
    EXPECT_TRUE(runTask(dao().getExtractedUrlsForLink(QStringLiteral("l"))).empty());
}

// --- a link with its relations ----------------------------------------------------------------------

namespace {
// Builds a write whose link and URL rows all carry the same id, with both relations set. No user
// is given, so the link belongs to the guest.
qm::LinkWithRelations linkWithRelations(const QString& id, QStringList tags, QStringList urls) {
    qm::LinkWithRelations write;
    write.link = LinksCompanion{.id = id, .title = QStringLiteral("with relations")};
    write.tagIds = std::move(tags);
    std::vector<qm::ExtractedUrlsCompanion> rows;
    for (const QString& url : urls)
        rows.push_back(qm::ExtractedUrlsCompanion::insert(id, url));
    write.extractedUrls = std::move(rows);
    return write;
}
} // namespace

TEST_F(LinksDaoTest, ALinkWithItsRelationsIsOneCommitWithOneNotification) {
    // The guest's links are watched because the write names no user. The first run has to finish
    // before the write, otherwise the later count of 2 could not be put down to the commit.
    auto watch = dao().watchAllLinks(kGuest);
    waitForRuns(*watch, 1);
    QSignalSpy notified(db.get(), &qm::Database::tablesUpdated);

    const auto write = linkWithRelations(QStringLiteral("l"), {QStringLiteral("t1"), QStringLiteral("t2")},
                                         {QStringLiteral("https://a"), QStringLiteral("https://b")});
    EXPECT_TRUE(runTask(dao().writeLinkWithRelations(qm::LinksDao::WriteMode::Insert, write)));

    ASSERT_EQ(notified.size(), 1);
    // The first argument of the first signal is the set of changed tables.
    QSet<QString> tables = notified.front().front().value<QSet<QString>>();
    // The search copy and the tag counts follow by triggers; they are not what this write names.
    tables.removeIf([](const QString& table) {
        // The prefix test drops every table whose name begins with "link_search", not just one of
        // that exact name.
        return table.startsWith(QLatin1String("link_search")) || table == QLatin1String("tag_link_counts");
    });
    EXPECT_EQ(tables, (QSet<QString>{QStringLiteral("links"), QStringLiteral("link_tags"),
                                     QStringLiteral("extracted_urls")}));
    // Waiting for run 2 alone would not notice a third. Processing pending events first gives a
    // surplus run the chance to happen before the exact count is checked.
    waitForRuns(*watch, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(watch->runCount(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE link_id = 'l'")), 2);
    EXPECT_EQ(runTask(dao().getExtractedUrlsForLink(QStringLiteral("l"))).size(), 2u);
}

TEST_F(LinksDaoTest, ALinkWithoutAnIdGetsOneBeforeItsRelationsAreWritten) {
    auto write = linkWithRelations(QString(), {QStringLiteral("t1")}, {QStringLiteral("https://a")});
    // Marks the id as absent instead of empty, so the DAO has to make one. The URL row was built
    // with an empty link id as well, and the new id must replace it there too.
    write.link.id = Value<QString>::absent();
    runTask(dao().writeLinkWithRelations(qm::LinksDao::WriteMode::Insert, write));
    const QString id = qm::readText(runTask(db->select(QStringLiteral("SELECT id FROM links"))).scalar());
    // 36 characters is the length of a UUID in text form without braces: 32 hex digits and 4
    // hyphens.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE link_id = '%1'").arg(id)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extracted_urls WHERE link_id = '%1'").arg(id)), 1);
}

TEST_F(LinksDaoTest, AFailureMidWayLeavesNothingAndNotifiesNothing) {
    QSignalSpy notified(db.get(), &qm::Database::tablesUpdated);
    // The same tag twice breaks the key of link_tags after the link row was written.
    const auto write = linkWithRelations(QStringLiteral("l"), {QStringLiteral("t1"), QStringLiteral("t1")},
                                         {QStringLiteral("https://a")});
    // The link row is already written when the second "t1" fails, so the empty tables below show a
    // rollback and not merely an early refusal. The spy shows that listeners hear about commits,
    // not about attempts.
    EXPECT_THROW(runTask(dao().writeLinkWithRelations(qm::LinksDao::WriteMode::Insert, write)), qm::SqlError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extracted_urls")), 0);
    EXPECT_EQ(notified.size(), 0);
}

TEST_F(LinksDaoTest, AnUpdateWithRelationsReplacesTheGivenOnesAndSkipsAMissingLink) {
    runTask(dao().writeLinkWithRelations(
        qm::LinksDao::WriteMode::Insert,
        linkWithRelations(QStringLiteral("l"), {QStringLiteral("t1")}, {QStringLiteral("https://old")})));

    // The tags are deliberately left unset. Unset means "keep what is there", whereas the URL list
    // that is given replaces the old one completely.
    qm::LinkWithRelations update;
    update.link = LinksCompanion{.id = QStringLiteral("l"), .title = QStringLiteral("renamed")};
    update.extractedUrls = std::vector<qm::ExtractedUrlsCompanion>{
        qm::ExtractedUrlsCompanion::insert(QStringLiteral("l"), QStringLiteral("https://new"))};
    EXPECT_TRUE(runTask(dao().writeLinkWithRelations(qm::LinksDao::WriteMode::Update, update)));
    EXPECT_EQ(stored(QStringLiteral("l"))->title, QStringLiteral("renamed"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE link_id = 'l'")),
              1); // not given: kept
    const auto urls = runTask(dao().getExtractedUrlsForLink(QStringLiteral("l")));
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].url, QStringLiteral("https://new"));

    // When the update finds no link, its relations must be skipped as well; otherwise tags and
    // URLs would be left pointing at a link that does not exist.
    const auto missing =
        linkWithRelations(QStringLiteral("missing"), {QStringLiteral("t1")}, {QStringLiteral("https://x")});
    EXPECT_FALSE(runTask(dao().writeLinkWithRelations(qm::LinksDao::WriteMode::Update, missing)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE link_id = 'missing'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extracted_urls WHERE link_id = 'missing'")), 0);
}

TEST_F(LinksDaoTest, OperationsJoinACallersTransaction) {
    EXPECT_THROW(runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
                     // The DAO has to be rebound to the transaction's executor, so that its
                     // statements run inside the caller's transaction.
                     qm::LinksDao inTx = dao().on(tx);
                     LinksCompanion row{.id = QStringLiteral("l"), .title = QStringLiteral("t")};
                     co_await inTx.insertLink(row);
                     // The lookup sees the row before any commit because it goes through the same
                     // transaction.
                     const auto seen = co_await inTx.getLinkById(QStringLiteral("l"), kGuest);
                     EXPECT_TRUE(seen.has_value());
                     // Throwing makes the transaction roll back. Had insertLink committed on its
                     // own, the row would still be there afterwards.
                     throw qm::DatabaseError(QStringLiteral("caller gives up"));
                 })),
                 qm::DatabaseError);
    EXPECT_FALSE(stored(QStringLiteral("l")));
}

// Tasks start at once and suspend at their first statement; the object they were called on (here a copy
// made by on()) may be gone before they resume, as a temporary's is when its task is awaited later.
TEST_F(LinksDaoTest, OperationsCompleteAfterTheObjectTheyWereCalledOnIsGone) {
    auto onCopy = [&](auto operation) {
        // The copy lives on the heap so that it can be destroyed at a chosen moment: after the
        // task has started and before runTask lets it finish.
        auto copy = std::make_unique<qm::LinksDao>(dao().on(*db));
        auto task = operation(*copy);
        // From here on, a task that still reached for a member of its DAO would read freed memory,
        // so each operation must hold what it needs in its own frame.
        copy.reset();
        return runTask(std::move(task));
    };
    QStringList linkIds;
    // 401 ids make two chunks, and link 400, the one link with a URL, is alone in the second. Its
    // row is found only if the loop carries on correctly after the DAO is gone.
    for (int i = 0; i < 401; ++i) // the second chunk is read after a suspension
        linkIds << linkIdAt(i);
    onCopy([&](qm::LinksDao& d) {
        return d.replaceExtractedUrls(
            linkIdAt(400), {qm::ExtractedUrlsCompanion::insert(linkIdAt(400), QStringLiteral("u"))});
    });
    const auto byLink = onCopy([&](qm::LinksDao& d) { return d.extractedUrlsByLinkIds(linkIds); });
    EXPECT_EQ(byLink.value(linkIdAt(400)).size(), 1u);

    const auto write =
        linkWithRelations(QStringLiteral("l"), {QStringLiteral("t1")}, {QStringLiteral("https://a")});
    EXPECT_TRUE(onCopy(
        [&](qm::LinksDao& d) { return d.writeLinkWithRelations(qm::LinksDao::WriteMode::Insert, write); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE link_id = 'l'")), 1);
    EXPECT_EQ(runTask(dao().getExtractedUrlsForLink(QStringLiteral("l"))).size(), 1u);
}
