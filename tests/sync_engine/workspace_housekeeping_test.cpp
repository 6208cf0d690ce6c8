/*
 * Checks the jobs that move or remove whole sets of rows when a workspace or user id changes:
 * finding the personal workspace's id, purging a workspace the user has lost, and taking over a
 * guest's data. Each test fills the local database with SQL and small helpers, sets the cached id
 * or the fake server's data where the job uses them, runs the job once or twice and then reads the
 * tables and files back. Rows of a neighbouring workspace or user are often added as well, to show
 * that the job leaves them alone.
 */
#include "sync_engine_fixture.h"

#include "core/services/secure_storage_service.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/sync/guest_migration_service.h"
#include "data/sync/personal_workspace_reconciler.h"
#include "data/sync/workspace_revoked_purge.h"
#include "domain/entities/user_entity.h"

#include "fakes/in_memory_secure_storage.h"

#include <QFileInfo>
#include <QJsonObject>

namespace qmtest {
namespace {

using qm::LinksCompanion;
using qm::Value;

class WorkspaceHousekeepingTest : public SyncEngineFixture {
protected:
    // Builds a new object for each run, so a second run can rely only on what the first one left
    // in the database, the secure storage and the server.
    qm::PersonalWorkspaceReconciler reconciler() {
        return qm::PersonalWorkspaceReconciler(*db, db->workspacesDao(), db->syncMetaDao(), client, storage);
    }

    void addWorkspace(const QString& id, const QString& kind, const QString& owner) {
        // created_at 100 and version 7 are marks: a test that finds them under another id knows
        // that the row's values were carried over and not filled in afresh.
        exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at, version) "
             "VALUES (?, ?, ?, ?, 100, 100, 7)",
             qm::sqlArgs(id, kind, id, owner));
    }
    // Adds one link, one category and one tag, with ids such as "link-x", "cat-x" and "tag-x" for
    // the suffix "x". The link counts as synced, so a NULL in its synced_at later shows that a job
    // queued it again.
    void addWorkspaceRows(const QString& workspace, const QString& suffix) {
        LinksCompanion link;
        link.id = "link-" + suffix;
        link.workspaceId = workspace;
        link.syncedAt = clock.now();
        addLink(link);
        exec("INSERT INTO categories (id, user_id, workspace_id, name, created_at, updated_at) VALUES (?, ?, "
             "?, ?, 1, 1)",
             qm::sqlArgs("cat-" + suffix, kUser, workspace, "Cat " + suffix));
        exec("INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at) VALUES (?, ?, ?, ?, "
             "1, 1)",
             qm::sqlArgs("tag-" + suffix, kUser, workspace, "Tag " + suffix));
    }

    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    const QString cacheKey = qm::SecureStorageKeys::personalWorkspaceId(kUser);
};

TEST_F(WorkspaceHousekeepingTest, ACachedIdWithoutARowIsSeededAndUsedWithoutAskingTheServer) {
    storage->setValues({{cacheKey, "w-cached"}});
    // Legacy rows are those that carry the user's own id as their workspace id.
    addWorkspaceRows(kUser, "legacy");

    EXPECT_EQ(drive(reconciler().reconcileIfNeeded(kUser, "dev-1")), "w-cached");
    EXPECT_EQ(api.totalRequestCount(), 0);
    EXPECT_EQ(value("SELECT kind || '|' || owner_id FROM workspaces WHERE id = 'w-cached'"),
              "personal|" + kUser);
    // Legacy rows move to the cached id; the links go out again.
    EXPECT_EQ(
        value("SELECT workspace_id || '|' || IFNULL(synced_at, 'NULL') FROM links WHERE id = 'link-legacy'"),
        "w-cached|NULL");
    EXPECT_EQ(value("SELECT workspace_id FROM tags WHERE id = 'tag-legacy'"), "w-cached");
    EXPECT_EQ(value("SELECT workspace_id FROM categories WHERE id = 'cat-legacy'"), "w-cached");
}

// Legacy tags and categories whose names the personal workspace already holds fold into its rows: the move
// would otherwise break the workspace's unique names, and fail again on every run.
TEST_F(WorkspaceHousekeepingTest, LegacyTagsAndCategoriesOfATakenNameFoldIntoThePersonalWorkspacesRows) {
    storage->setValues({{cacheKey, "w-cached"}});
    addWorkspace("w-cached", "personal", kUser);
    addWorkspaceRows(kUser, "legacy");
    addWorkspaceRows("w-cached", "kept");
    // Same names on both sides; the personal workspace's tag was deleted, the legacy one is live.
    exec("UPDATE tags SET name = 'Shared' WHERE id IN ('tag-legacy', 'tag-kept')");
    // The live legacy tag folds into this deleted row, so the row has to come back to life and be
    // sent again: is_deleted goes from 1 to 0 and synced_at from 5 to NULL.
    exec("UPDATE tags SET is_deleted = 1, deleted_at = 5, synced_at = 5 WHERE id = 'tag-kept'");
    exec("UPDATE categories SET name = 'Shared' WHERE id IN ('cat-legacy', 'cat-kept')");
    exec("INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at) VALUES "
         "('tag-own', ?, ?, 'Own', 1, 1)",
         qm::sqlArgs(kUser, kUser));
    // link-kept carries both tags of the shared name. Pointing its legacy row at tag-kept would
    // repeat a pair it already has, so these four rows must end up as three.
    exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('link-legacy', 'tag-legacy'), "
         "('link-legacy', 'tag-own'), ('link-kept', 'tag-legacy'), ('link-kept', 'tag-kept')");
    exec("UPDATE links SET category_id = 'cat-legacy' WHERE id = 'link-legacy'");

    // The second run finds the work done and must change nothing; the checks below hold for the
    // state after both runs.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(drive(reconciler().reconcileIfNeeded(kUser, "dev-1")), "w-cached");
    }

    // tag-legacy is gone, merged into tag-kept, while tag-own had no namesake and simply moved to
    // the new workspace.
    EXPECT_EQ(rows("SELECT id, workspace_id, is_deleted, IFNULL(synced_at, 'NULL') FROM tags ORDER BY id"),
              (QStringList{"tag-kept|w-cached|0|NULL", "tag-own|w-cached|0|NULL"}));
    EXPECT_EQ(rows("SELECT link_id, tag_id FROM link_tags ORDER BY link_id, tag_id"),
              (QStringList{"link-kept|tag-kept", "link-legacy|tag-kept", "link-legacy|tag-own"}));
    EXPECT_EQ(rows("SELECT id, workspace_id FROM categories ORDER BY id"), QStringList{"cat-kept|w-cached"});
    EXPECT_EQ(value("SELECT category_id FROM links WHERE id = 'link-legacy'"), "cat-kept");
    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE workspace_id = 'w-cached'"), "2");
}

TEST_F(WorkspaceHousekeepingTest, ACachedTeamIdIsDroppedAndTheServerDecides) {
    const QString team = api.addTeam(kUser, "Team");
    addWorkspace(team, "team", kUser);
    storage->setValues({{cacheKey, team}});
    // The only row on the server that carries the personal workspace's id; the reconciler is
    // expected to come back with that id instead of the cached team's.
    api.seedTag(QJsonObject{{"id", "t1"}, {"user_id", kUser}, {"name", "x"}, {"workspace_id", personal}});

    EXPECT_EQ(drive(reconciler().reconcileIfNeeded(kUser, "dev-1")), personal);
    EXPECT_EQ(storage->values().value(cacheKey), personal);
    // The team's row must stay a team: dropping the cached id must not turn the workspace into a
    // personal one.
    EXPECT_EQ(value("SELECT kind FROM workspaces WHERE id = ?", qm::sqlArgs(team)), "team");
}

TEST_F(WorkspaceHousekeepingTest, ALocalPersonalIdEqualToTheUserIsRemappedToTheServersIdInOneGo) {
    addWorkspace(kUser, "personal", kUser);
    addWorkspaceRows(kUser, "p");
    LinksCompanion media;
    media.id = QStringLiteral("media-1");
    media.workspaceId = kUser;
    media.remoteMediaPath = kUser + "/a.jpg";
    addLink(media);
    // Here the user's id stands in the middle of the path, and the link is in another workspace. A
    // plain replacement of the id wherever it occurs would spoil this path; only media-1, whose
    // path starts with it, may change.
    LinksCompanion foreign;
    foreign.id = QStringLiteral("media-2");
    foreign.workspaceId = QStringLiteral("elsewhere");
    foreign.remoteMediaPath = "elsewhere/" + kUser + "/b.jpg";
    addLink(foreign);
    qm::SyncMetaCompanion meta = qm::SyncMetaCompanion::insert("dev-1", kUser, kUser);
    meta.lastSyncAt = clock.now();
    meta.lastSyncStatus = QStringLiteral("full");
    runTask(db->syncMetaDao().upsertSyncMeta(meta));
    api.seedLink(QJsonObject{{"id", "s1"}, {"user_id", kUser}, {"workspace_id", personal}, {"title", "S"}});

    EXPECT_EQ(drive(reconciler().reconcileIfNeeded(kUser, "dev-1")), personal);

    // The two are link-p and media-1. The server's link s1 does not count, since the reconciler
    // takes only the id from it and no sync runs here.
    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE workspace_id = ?", qm::sqlArgs(personal)), "2");
    EXPECT_EQ(value("SELECT remote_media_path FROM links WHERE id = 'media-1'"), personal + "/a.jpg");
    EXPECT_EQ(value("SELECT remote_media_path FROM links WHERE id = 'media-2'"),
              "elsewhere/" + kUser + "/b.jpg");
    EXPECT_EQ(value("SELECT workspace_id FROM tags WHERE id = 'tag-p'"), personal);
    EXPECT_EQ(rows("SELECT workspace_id, last_sync_status FROM sync_meta"), QStringList{personal + "|full"});
    // One row is left, under the new id but with the old created_at and version, so the workspace
    // was renamed and not added a second time.
    EXPECT_EQ(
        rows("SELECT id, kind, created_at, version FROM workspaces WHERE owner_id = ? AND kind = 'personal'",
             qm::sqlArgs(kUser)),
        QStringList{personal + "|personal|100|7"});
    EXPECT_EQ(storage->values().value(cacheKey), personal);
}

TEST_F(WorkspaceHousekeepingTest, WithoutTheTeamListTheProbeRemapsNothing) {
    addWorkspace(kUser, "personal", kUser);
    const QString team = api.addTeam(kUser, "Team");
    api.seedLink(QJsonObject{{"id", "t1"}, {"user_id", kUser}, {"workspace_id", team}, {"title", "T"}});
    // The server's only link belongs to a team. With the team list refused, nothing tells that
    // team's id from a personal one, and taking it would move the user's private rows into the
    // team.
    api.scriptStatuses(key("GET", "/teams"), {404});

    EXPECT_EQ(drive(reconciler().reconcileIfNeeded(kUser, "dev-1")), kUser);
    EXPECT_EQ(value("SELECT COUNT(*) FROM workspaces WHERE id = ?", qm::sqlArgs(kUser)), "1");
    // An undecided run must not leave an id in the cache, where a later run would take it as
    // settled.
    EXPECT_FALSE(storage->values().contains(cacheKey));
}

TEST_F(WorkspaceHousekeepingTest, PurgeRemovesTheWorkspaceDependentsAndOnlyItsOwnFiles) {
    addWorkspace("team-x", "team", "owner");
    addWorkspace("team-y", "team", "owner");
    addWorkspaceRows("team-x", "x");
    addWorkspaceRows("team-y", "y");
    QFile outside(tempRoot() + "/keep.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep");
    outside.close();
    LinksCompanion withFile;
    withFile.id = QStringLiteral("file-x");
    withFile.workspaceId = QStringLiteral("team-x");
    withFile.localMediaPath = writeDocument("media/x.jpg", "x");
    // Never synced, but deleted: such a link is not worth keeping, so both its row and its file
    // go.
    withFile.isDeleted = true;
    addLink(withFile);
    // A file a link of another workspace uses too (a copied link) stays. (The copies here are synced: an
    // unsent link would be kept.)
    LinksCompanion shared;
    shared.syncedAt = clock.now();
    shared.id = QStringLiteral("shared-x");
    shared.workspaceId = QStringLiteral("team-x");
    shared.localMediaPath = writeDocument("media/shared.jpg", "s");
    addLink(shared);
    // The same companion is stored again under a new id and workspace, so both rows name the same
    // file and removing shared-x must not take it from shared-y.
    shared.id = QStringLiteral("shared-y");
    shared.workspaceId = QStringLiteral("team-y");
    addLink(shared);
    LinksCompanion escaping;
    escaping.syncedAt = clock.now();
    escaping.id = QStringLiteral("escape-x");
    escaping.workspaceId = QStringLiteral("team-x");
    // An absolute path outside the documents directory. The row goes with its workspace, but the
    // purge may delete files only below that directory.
    escaping.localMediaPath = tempRoot() + "/keep.txt";
    addLink(escaping);
    for (const QString link : {"link-x", "link-y"}) {
        exec("INSERT INTO link_tags (link_id, tag_id) VALUES (?, ?)", qm::sqlArgs(link, "tag-y"));
        exec(
            "INSERT INTO extracted_urls (id, link_id, url, created_at) VALUES (?, ?, 'https://e.example', 1)",
            qm::sqlArgs("u-" + link, link));
        exec("INSERT INTO link_locale_texts (link_id, locale, body_hash) VALUES (?, 'de', 'h')",
             qm::sqlArgs(link));
    }
    // Crosses the border the other way. link-x loses its rows because the link goes, this pair
    // goes because its tag does, and only link-y with tag-y has both ends left.
    exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('link-y', 'tag-x')");
    // Sync state is stored per device, so the purge has to clear the lost workspace for both
    // devices, not just for one.
    for (const QString device : {"dev-1", "dev-2"})
        runTask(db->syncMetaDao().upsertSyncMeta(qm::SyncMetaCompanion::insert(device, kUser, "team-x")));
    runTask(db->syncMetaDao().upsertSyncMeta(qm::SyncMetaCompanion::insert("dev-1", kUser, "team-y")));
    exec(
        "INSERT INTO team_members (workspace_id, user_id, role, joined_at) VALUES ('team-x', ?, 'member', 1)",
        qm::sqlArgs(kUser));

    qm::WorkspaceRevokedPurge purge(*db, [this] { return documents; });
    drive(purge.purge("team-x", kUser, kUser));

    EXPECT_FALSE(QFileInfo::exists(documents + "/media/x.jpg"));
    EXPECT_TRUE(QFileInfo::exists(tempRoot() + "/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(documents + "/media/shared.jpg"));
    EXPECT_EQ(rows("SELECT id FROM links ORDER BY id"), (QStringList{"link-y", "shared-y"}));
    EXPECT_EQ(rows("SELECT id FROM tags"), QStringList{"tag-y"});
    EXPECT_EQ(rows("SELECT id FROM categories"), QStringList{"cat-y"});
    EXPECT_EQ(rows("SELECT link_id || '>' || tag_id FROM link_tags"), QStringList{"link-y>tag-y"});
    EXPECT_EQ(rows("SELECT link_id FROM extracted_urls"), QStringList{"link-y"});
    EXPECT_EQ(rows("SELECT link_id FROM link_locale_texts"), QStringList{"link-y"});
    EXPECT_EQ(rows("SELECT workspace_id FROM sync_meta"), QStringList{"team-y"});
    EXPECT_EQ(value("SELECT COUNT(*) FROM team_members"), "0");
    EXPECT_EQ(rows("SELECT id FROM workspaces WHERE kind = 'team'"), QStringList{"team-y"});
}

// What the server never had is the person's only copy: the purge moves the person's unsent links to the
// personal workspace as new links and drops only what the server holds, what is deleted, and what is not
// the person's.
TEST_F(WorkspaceHousekeepingTest, PurgeKeepsThePersonsUnsentLinksInThePersonalWorkspaceAsNewLinks) {
    addWorkspace("team-x", "team", "owner");
    addWorkspace("personal-1", "personal", kUser);
    addWorkspaceRows("team-x", "x");
    addWorkspaceRows("personal-1", "p");
    // Each row but the second differs from "saved-unsent" in one column that makes the purge drop
    // it: already synced, deleted, or owned by another user. The second differs only in its
    // category, which is set further down.
    const struct {
        const char* id;
        QString userId;
        bool synced;
        bool deleted;
        bool kept; // moved to the personal workspace under a new id
    } cases[] = {
        {"saved-unsent", kUser, false, false, true},
        {"unsent-in-own-category", kUser, false, false, true},
        {"synced", kUser, true, false, false},
        {"deleted-unsent", kUser, false, true, false},
        {"other-users", QStringLiteral("user-9"), false, false, false},
    };
    for (const auto& c : cases) {
        LinksCompanion link;
        link.id = QString::fromLatin1(c.id);
        link.userId = c.userId;
        link.workspaceId = QStringLiteral("team-x");
        link.url = QStringLiteral("https://example.com/") + c.id;
        link.categoryId = QStringLiteral("cat-x");
        link.isDeleted = c.deleted;
        if (c.synced)
            link.syncedAt = clock.now();
        addLink(link);
    }
    // The person's first unsent link: a file, a send that got no answer, and what hangs on it.
    exec("UPDATE links SET local_media_path = ?, remote_media_path = 'team-x/a.jpg', version = 4, sent_rev = 2, "
         "local_rev = 2 WHERE id = 'saved-unsent'",
         qm::sqlArgs(writeDocument("media/a.jpg", "a")));
    // cat-p belongs to the personal workspace and outlives the purge, so this link may keep its
    // category, while the others point at cat-x, which goes with the team.
    exec("UPDATE links SET category_id = 'cat-p' WHERE id = 'unsent-in-own-category'");
    for (const QString tag : {"tag-x", "tag-p"})
        exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('saved-unsent', ?)", qm::sqlArgs(tag));
    exec("INSERT INTO extracted_urls (id, link_id, url, created_at) VALUES ('u-1', 'saved-unsent', "
         "'https://e.example', 1)");
    exec("INSERT INTO link_locale_texts (link_id, locale, body_hash) VALUES ('saved-unsent', 'de', 'h')");
    // Held for a user who is not signed in: it waits for that user, as before.
    LinksCompanion held;
    held.id = QStringLiteral("held");
    held.userId = QStringLiteral("user-8");
    held.workspaceId = QStringLiteral("team-x");
    addLink(held);
    exec("INSERT INTO held_links (link_id, user_id) VALUES ('held', 'user-8')");

    qm::WorkspaceRevokedPurge purge(*db, [this] { return documents; });
    QList<int> told;
    purge.setLinksKept([&told](int count) { told << count; });
    // The two are "saved-unsent" and "unsent-in-own-category". link-x was stored as synced and the
    // held link is not this user's, so neither counts.
    EXPECT_EQ(drive(purge.purge("team-x", kUser, "personal-1")), 2);
    EXPECT_EQ(told, QList<int>{2});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString url = QStringLiteral("https://example.com/") + c.id;
        // Looked up by url, because a moved link gets a new id and the url is what stays the same.
        const QStringList stored = rows("SELECT id, workspace_id, IFNULL(synced_at, 'NULL'), version, "
                                        "IFNULL(sent_rev, 'NULL') FROM links WHERE url = ?",
                                        qm::sqlArgs(url));
        if (!c.kept) {
            EXPECT_TRUE(stored.isEmpty()) << stored.join(',').toStdString();
            continue;
        }
        ASSERT_EQ(stored.size(), 1);
        const QStringList fields = stored.first().split('|');
        EXPECT_NE(fields[0], QString::fromLatin1(c.id)) << "a new link, not the lost workspace's id";
        // Nothing of the old exchange with the server may remain: "saved-unsent" went in with
        // version 4 and sent_rev 2 and has to come out like a link just created.
        EXPECT_EQ(fields.mid(1), (QStringList{"personal-1", "NULL", "1", "NULL"}));
    }
    const QString moved = value("SELECT id FROM links WHERE url = 'https://example.com/saved-unsent'");
    // cat-x and the remote path under team-x belong to the lost workspace and are cleared. The
    // local path stays, since that file is now the only copy.
    EXPECT_EQ(value("SELECT IFNULL(category_id, 'NULL') || '|' || IFNULL(remote_media_path, 'NULL') || '|' || "
                    "local_media_path FROM links WHERE id = ?",
                    qm::sqlArgs(moved)),
              "NULL|NULL|media/a.jpg");
    EXPECT_TRUE(QFileInfo::exists(documents + "/media/a.jpg"));
    EXPECT_EQ(value("SELECT category_id FROM links WHERE url = 'https://example.com/unsent-in-own-category'"), "cat-p");
    EXPECT_EQ(rows("SELECT tag_id FROM link_tags WHERE link_id = ?", qm::sqlArgs(moved)), QStringList{"tag-p"});
    EXPECT_EQ(rows("SELECT link_id FROM extracted_urls"), QStringList{moved});
    EXPECT_EQ(rows("SELECT link_id FROM link_locale_texts"), QStringList{moved});
    // The link keeps its old workspace id even though the row of that workspace is gone.
    EXPECT_EQ(value("SELECT workspace_id FROM links WHERE id = 'held'"), "team-x");
    EXPECT_EQ(rows("SELECT id FROM workspaces WHERE kind = 'team'"), QStringList{});
    EXPECT_EQ(rows("SELECT id FROM tags ORDER BY id"), QStringList{"tag-p"});
    EXPECT_EQ(rows("SELECT id FROM categories ORDER BY id"), QStringList{"cat-p"});

    // Nothing unsent: nothing to tell.
    addWorkspace("team-z", "team", "owner");
    told.clear();
    // Returns 0 and does not call the callback at all, not even with a count of 0.
    EXPECT_EQ(drive(purge.purge("team-z", kUser, "personal-1")), 0);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(WorkspaceHousekeepingTest, GuestMigrationMovesEveryGuestRowAndCountsThem) {
    for (const QString id : {"g1", "g2"}) {
        LinksCompanion link;
        link.id = id;
        link.userId = qm::kGuestUserId;
        link.workspaceId = qm::kGuestUserId;
        link.syncedAt = clock.now();
        addLink(link);
    }
    // The category, the tag and the device are stored without a workspace id; only the links name
    // the guest as their workspace.
    exec("INSERT INTO categories (id, user_id, name, created_at, updated_at) VALUES ('c', ?, 'C', 1, 1)",
         qm::sqlArgs(qm::kGuestUserId));
    exec("INSERT INTO tags (id, user_id, name, created_at, updated_at) VALUES ('t', ?, 'T', 1, 1)",
         qm::sqlArgs(qm::kGuestUserId));
    exec("INSERT INTO devices (id, user_id, created_at, updated_at) VALUES ('d', ?, 1, 1)",
         qm::sqlArgs(qm::kGuestUserId));
    LinksCompanion own;
    own.id = QStringLiteral("mine");
    addLink(own);

    qm::GuestMigrationService migration(*db, qm::kGuestUserId);
    // Moving the guest's data to the guest is no move: it counts 0 and leaves the rows as they
    // are.
    EXPECT_EQ(drive(migration.migrateGuestData(qm::kGuestUserId)), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE user_id = ?", qm::sqlArgs(qm::kGuestUserId)), "2");

    // 2 links, 1 category, 1 tag and 1 device make 5; the link "mine" is not a guest row and is
    // not counted.
    EXPECT_EQ(drive(migration.migrateGuestData(kUser)), 5);
    // The workspace becomes the user's own id, the legacy form that the reconciler later replaces.
    // synced_at is cleared so that the links go out again under their new owner.
    EXPECT_EQ(rows("SELECT id, user_id, workspace_id, IFNULL(synced_at, 'NULL') FROM links WHERE id LIKE "
                   "'g%' ORDER BY id"),
              (QStringList{"g1|" + kUser + "|" + kUser + "|NULL", "g2|" + kUser + "|" + kUser + "|NULL"}));
    EXPECT_EQ(value("SELECT user_id || '|' || workspace_id FROM tags WHERE id = 't'"), kUser + "|" + kUser);
    EXPECT_EQ(value("SELECT user_id FROM devices WHERE id = 'd'"), kUser);
}

} // namespace
} // namespace qmtest
