/*
 * Checks two pulls against a scripted server and a local database: the shared category catalogue,
 * and the per-user read marks on links. The catalogue tests go from pure functions for locale and
 * row mapping up to a whole pull that must not disturb what the user changed here. The read state
 * tests seed server records and local rows, run one exchange, then compare counts, stored rows and
 * the server's state. Order matters in them: a read mark is sent only after its link has been
 * confirmed through markLinksConfirmed, so the tests make that call themselves where a push is
 * expected.
 */
#include "sync_helpers_fixture.h"

#include "data/database/daos/categories_dao.h"
#include "data/database/daos/links_dao.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/sync/global_category_catalogue_pull.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/link_user_state_sync.h"
#include "support/run_task.h"

#include <QJsonArray>

using namespace qm;
using namespace qmtest;

// Matching ignores case and takes '-' or '_' as separator. Chinese is the one language here that
// keeps a region, and just for HK: zh_Hant_HK becomes zh_HK even with the script part in between,
// while zh_TW falls back to plain zh. Blank input, a lone separator and a language without
// support, such as ja_JP, end as en.
TEST(GlobalCategoryCatalogue, LocaleNormalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"de-CH", "de"},    {"pt_BR", "pt"}, {"zh_Hant_HK", "zh_HK"},
        {"ZH-hk", "zh_HK"}, {"zh_TW", "zh"}, {"ja_JP", "en"},
        {"  ", "en"},       {"FR", "fr"},    {"_", "en"},
        {"zh_HK", "zh_HK"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(GlobalCategoryCataloguePull::normalizeGlobalCategoryLocale(QString::fromLatin1(input)),
                  QString::fromLatin1(expected))
            << input;
}

// The display name falls through three steps: the trimmed name, then the trimmed canonical_key,
// then "Unnamed". A name of two blanks therefore gives "tech" from " tech ", and a null name with
// an empty key gives the fixed text.
TEST(GlobalCategoryCatalogue, RowNames) {
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"c","name":" Tech ","canonical_key":"tech"})", "Tech"},
        {R"({"id":"c","name":"  ","canonical_key":" tech "})", "tech"},
        {R"({"id":"c","name":null,"canonical_key":""})", "Unnamed"},
    };
    for (const auto& [json, name] : cases) {
        const CategoriesCompanion row = GlobalCategoryCataloguePull::globalCatalogueRowToCompanion(
            SyncHelpersTest::map(json), QStringLiteral("u"), now);
        EXPECT_EQ(row.name, Value<QString>(QString::fromLatin1(name))) << json;
        // Null and absent differ: a null workspace is a value to be stored, while an absent colour
        // leaves the column out of the write, which is how a colour picked here outlives the next
        // pull.
        EXPECT_TRUE(row.workspaceId.isNull());
        EXPECT_TRUE(row.color.isAbsent());
        EXPECT_EQ(row.createdAt, Value<QDateTime>(now));
    }
}

TEST_F(SyncHelpersTest, CataloguePullRenamesByLanguageAndKeepsLocalLooks) {
    api.seedGlobalCategory(QJsonObject{{"id", "cat-tech"},
                                       {"canonical_key", "tech"},
                                       {"name", "Technology"},
                                       {"translations", QJsonObject{{"de", "Technik"}}}});
    // This entry has no name and is both inactive and merged into the other one, yet it must still
    // count towards the 2 that each pull returns.
    api.seedGlobalCategory(QJsonObject{
        {"id", "cat-old"}, {"canonical_key", "old"}, {"is_active", false}, {"merged_into_id", "cat-tech"}});
    MobileCategoryRemoteSourceImpl remote(client);

    EXPECT_EQ(runTask(GlobalCategoryCataloguePull::pullGlobalCategoryCatalogue(
                  remote, *db, QStringLiteral("en_US"), kUser)),
              2);
    // Sets the looks behind the pull's back, as a user's choice would, so that the second pull
    // meets an existing row with values the server does not send.
    runTask(db->execute(
        QStringLiteral("UPDATE categories SET color = '#f00', icon = 'cpu' WHERE id = 'cat-tech'")));
    // The second pull differs from the first in language alone. The German translation replaces
    // the name, which shows that existing rows are updated and not skipped.
    EXPECT_EQ(runTask(GlobalCategoryCataloguePull::pullGlobalCategoryCatalogue(remote, *db,
                                                                               QStringLiteral("de"), kUser)),
              2);
    const auto tech = runTask(db->categoriesDao().getCategoryById(QStringLiteral("cat-tech"), kUser));
    ASSERT_TRUE(tech);
    EXPECT_EQ(tech->name, QStringLiteral("Technik"));
    EXPECT_EQ(tech->color, QStringLiteral("#f00"));
    EXPECT_EQ(tech->icon, QStringLiteral("cpu"));
    EXPECT_TRUE(runTask(db->categoriesDao().getCategoryById(QStringLiteral("cat-old"), kUser)))
        << "inactive and merged entries are stored too";
}

// An empty catalogue must not be read as "everything was removed": the call reports 0 and the row
// already stored remains.
TEST_F(SyncHelpersTest, EmptyCatalogueWritesNothing) {
    runTask(db->execute(QStringLiteral("INSERT INTO categories (id, user_id, name, created_at) "
                                       "VALUES ('kept', 'user-1', 'Kept', 0)")));
    EXPECT_EQ(runTask(GlobalCategoryCataloguePull::upsertGlobalCategoryCatalogue(*db, {}, kUser)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM categories")), 1);
}

namespace {
QJsonObject serverLink(const QString& id, const QString& workspace) {
    return QJsonObject{{"id", id},
                       {"user_id", "user-1"},
                       {"workspace_id", workspace},
                       {"url", "https://example.test/" + id}};
}
} // namespace

// Four server records meet four local situations: a plain synced row, a row with an unsent mark, a
// row whose time the server does not know, and no row at all. The pull runs before the outcome is
// compared, so the unsent mark has to hold out against the server's is_read false and then be
// pushed in the same exchange.
TEST_F(SyncHelpersTest, ReadStatePullNeverOverwritesAnUnpushedLocalChange) {
    const QString team = api.addTeam(kUser, QStringLiteral("Team"));
    for (const char* id : {"synced", "edited", "missing-time"})
        api.seedLink(serverLink(QString::fromLatin1(id), team));
    api.seedLinkUserState(
        kUser, QJsonObject{{"link_id", "synced"}, {"is_read", true}, {"read_at", "2026-01-14T08:00:00Z"}});
    api.seedLinkUserState(kUser, QJsonObject{{"link_id", "edited"}, {"is_read", false}});
    api.seedLinkUserState(kUser, QJsonObject{{"link_id", "missing-time"}, {"is_read", true}});
    api.seedLinkUserState(kUser, QJsonObject{{"link_id", "not-here"}, {"is_read", true}});
    api.seedLink(serverLink(QStringLiteral("not-here"), team));

    insertLink(link(QStringLiteral("synced"), team));
    insertLink(link(QStringLiteral("edited"), team));
    markRead(QStringLiteral("edited")); // marked read here, not acknowledged by the server yet
    // The links phase, which runs first, had the link's own push confirmed.
    runTask(markLinksConfirmed(*db, {*stored(QStringLiteral("edited"))}, clock.now()));
    LinksCompanion timed = link(QStringLiteral("missing-time"), team);
    // A time from three days ago gives the pull something to clear; without it the later check on
    // readAt would pass even if nothing had been written.
    timed.readAt = clock.now().addDays(-3);
    insertLink(timed);
    // A locally deleted link without a server record. It must add nothing to the push count, which
    // stays at 1.
    LinksCompanion deleted = link(QStringLiteral("deleted"), team);
    deleted.isDeleted = true;
    insertLink(deleted);

    MobileLinkUserStateRemoteSourceImpl remote(client);
    LinkUserStateSync sync(remote, *db);
    const SyncResult result = runTask(sync.syncFull(team));

    EXPECT_EQ(result.pulled, 4) << "a record for a link not stored here still counts";
    EXPECT_TRUE(stored(QStringLiteral("synced"))->isRead);
    EXPECT_TRUE(stored(QStringLiteral("edited"))->isRead) << "the unpushed local change survives the pull";
    EXPECT_TRUE(stored(QStringLiteral("missing-time"))->isRead);
    EXPECT_FALSE(stored(QStringLiteral("missing-time"))->readAt)
        << "a record without read_at clears the time";
    EXPECT_FALSE(stored(QStringLiteral("not-here")));
    EXPECT_EQ(stored(QStringLiteral("synced"))->syncedAt, clock.now().addSecs(-3600))
        << "synced_at untouched";

    EXPECT_EQ(result.pushed, 1) << "only the read mark that waits for the server goes out";
    EXPECT_EQ(api.state().linkUserState.value(kUser + QStringLiteral("/edited")).value("is_read"), true)
        << "the local change reaches the server";
    EXPECT_TRUE(result.serverTime);
    // Acknowledged: the next exchange sends nothing, and the server's own state now comes in again.
    const SyncResult again = runTask(sync.syncFull(team));
    EXPECT_EQ(again.pushed, 0);
    EXPECT_TRUE(stored(QStringLiteral("edited"))->isRead);
}

// Whatever the device clock says against the cursor, exactly the read marks made here that wait for the
// server are pushed.
TEST_F(SyncHelpersTest, PrefetchedRecordsMakeNoRequestAndOnlyWaitingReadMarksArePushed) {
    const QString team = api.addTeam(kUser, QStringLiteral("Team"));
    api.seedLink(serverLink(QStringLiteral("old"), team));
    api.seedLink(serverLink(QStringLiteral("new"), team));
    // The ages of 10 and 7200 seconds lie on either side of the 3600 second cursor used below, and
    // the outcome is the reverse of what a time comparison would give: the row older than the
    // cursor has its mark pushed, the newer one does not.
    insertLink(link(QStringLiteral("old"), team, 10));
    insertLink(link(QStringLiteral("new"), team, 7200));
    clock.advance(std::chrono::seconds(-7200)); // a device clock far behind the cursor
    markRead(QStringLiteral("new"));
    runTask(markLinksConfirmed(*db, {*stored(QStringLiteral("new"))}, clock.now()));
    clock.advance(std::chrono::seconds(7200));
    // A mark whose link still waits for its own push waits with it.
    markRead(QStringLiteral("old"));
    MobileLinkUserStateRemoteSourceImpl remote(client);
    LinkUserStateSync sync(remote, *db);
    LinkUserStateSync::Options options;
    // An engaged but empty list means the records were already fetched and there were none. It
    // replaces the GET, and since no response comes in, the result has no server time either.
    options.prefetchedRemoteRecords = QList<OrderedJsonObject>{};
    const SyncResult result = runTask(sync.syncSince(team, clock.now().addSecs(-3600), options));
    EXPECT_EQ(api.callCount(key("GET", "/link-user-state")), 0);
    EXPECT_FALSE(result.serverTime);
    EXPECT_EQ(result.pulled, 0);
    EXPECT_EQ(result.pushed, 1);
    EXPECT_TRUE(api.state().linkUserState.contains(kUser + QStringLiteral("/new")));
    EXPECT_FALSE(api.state().linkUserState.contains(kUser + QStringLiteral("/old")))
        << "a read mark went out before its link's own push";
}

// The row starts unread but with a time, a mix that no case writing to it leaves behind. Unread
// with a time afterwards therefore proves that nothing was written. A map without workspace_id
// counts as personal, and a numeric is_read of 1 counts as true.
TEST_F(SyncHelpersTest, PersonalReadStateFromALinkMap) {
    struct Case {
        const char* name;
        const char* json;
        bool isRead;
        bool hasTime;
    };
    const Case cases[] = {
        {"team link map writes nothing", R"({"id":"l","workspace_id":"team-x","is_read":true})", false, true},
        {"personal map without read_at clears the time", R"({"id":"l","is_read":true})", true, false},
        {"map without is_read writes nothing", R"({"id":"l","workspace_id":"user-1"})", false, true},
        {"personal map with a time", R"({"id":"l","workspace_id":"user-1","is_read":1,
            "read_at":"2026-01-02T00:00:00Z"})",
         true, true},
    };
    for (const Case& c : cases) {
        // The cases share the id "l", so the row of the previous case has to go before the next
        // insert.
        runTask(db->execute(QStringLiteral("DELETE FROM links")));
        LinksCompanion row = link(QStringLiteral("l"), kUser);
        row.readAt = clock.now();
        insertLink(row);
        runTask(LinkUserStateSync::applyPersonalReadStateFromLinkJson(*db, *db, kUser, map(c.json)));
        const auto after = stored(QStringLiteral("l"));
        EXPECT_EQ(after->isRead, c.isRead) << c.name;
        EXPECT_EQ(after->readAt.has_value(), c.hasTime) << c.name;
    }
}
