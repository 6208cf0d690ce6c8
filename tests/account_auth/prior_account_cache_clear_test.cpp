/*
 * Checks what the removal of one account's local data deletes, keeps and puts on hold. Each test
 * lays rows down with plain SQL, runs clear() for user-a and reads the tables back, and where
 * files matter the documents folder too. The first test covers the choice between confirmed and
 * unconfirmed rows, the second a deletion that fails halfway, the third the holds that clear()
 * writes and releaseHeldLinks() takes away. The timestamps given to the rows decide most cases, so
 * changing one can change what a test proves.
 */
#include "data/sync/prior_account_cache_clear.h"
#include "domain/entities/user_entity.h"

#include "../sync_engine/sync_engine_fixture.h"

#include <QFileInfo>

namespace qmtest {
namespace {

const QString kA = QStringLiteral("user-a");
const QString kB = QStringLiteral("user-b");

class PriorAccountCacheClearTest : public SyncEngineFixture {
protected:
    // Times as whole seconds, as the tables keep them.
    static constexpr qint64 kCursor = 1000;

    // An empty syncedAt marks a link as unconfirmed. NULLIF turns omitted paths, category and
    // device into NULL, so a link without them refers to nothing.
    void link(const QString& id, const QString& user, const QString& workspace,
              std::optional<qint64> syncedAt, qint64 updatedAt, const QString& mediaPath = {},
              const QString& remotePath = {}, const QString& category = {}, const QString& device = {}) {
        exec(QStringLiteral(
                 "INSERT INTO links (id, user_id, workspace_id, title, synced_at, created_at, updated_at, "
                 "local_media_path, remote_media_path, category_id, created_by_device_id) "
                 "VALUES (?, ?, ?, ?, ?, 1, ?, NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), "
                 "NULLIF(?, ''))"),
             qm::sqlArgs(id, user, workspace, id, syncedAt, updatedAt, mediaPath, remotePath, category,
                         device));
    }
    // A table name cannot be a bound parameter, so it is put into the text. No synced_at is
    // written, so the first test has these rows judged by updatedAt against the sync cursor.
    void collection(const char* table, const QString& id, const QString& user, const QString& workspace,
                    qint64 updatedAt) {
        exec(QStringLiteral("INSERT INTO %1 (id, user_id, workspace_id, name, updated_at, created_at) "
                            "VALUES (?, ?, ?, ?, ?, 1)")
                 .arg(QLatin1String(table)),
             qm::sqlArgs(id, user, workspace, id, updatedAt));
    }
    QStringList ids(const QString& sql) { return rows(sql); }
    bool documentExists(const QString& relative) const {
        return QFileInfo::exists(documents + QLatin1Char('/') + relative);
    }
};

// A's synced rows and what only they use go; A's unconfirmed work and everything it needs stays, as do the
// guest's and B's rows. The files of the deleted links go, unless another remaining link names them or they
// lie outside the application's folders.
TEST_F(PriorAccountCacheClearTest, ClearsConfirmedRowsAndKeepsUnconfirmedWork) {
    // An absolute path that a link below stores, to check that a deleted link does not take along
    // a file from elsewhere.
    const QString outside = tempRoot() + QStringLiteral("/outside.jpg");
    {
        // The block closes the file, and so writes it out, before the clear runs.
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    for (const char* file :
         {"media/synced.jpg", "media/pending.jpg", "media/shared.jpg", "documents/edited.pdf"})
        writeDocument(QString::fromLatin1(file), "x");

    // dev-used is named by the link never-synced and has to outlive the clear; dev-unused is named
    // by no link.
    exec("INSERT INTO devices (id, user_id, created_at, updated_at) VALUES ('dev-used', 'user-a', 1, 1), "
         "('dev-unused', 'user-a', 1, 1), ('dev-b', 'user-b', 1, 1)");
    // Of these three, team-b alone survives, being owned by user-b. A's own workspaces go even
    // though kept links still carry the id ws-a.
    exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) VALUES "
         "('ws-a', 'personal', 'A', 'user-a', 1, 1), ('team-a', 'team', 'T', 'user-a', 1, 1), "
         "('team-b', 'team', 'TB', 'user-b', 1, 1)");
    // A's membership in team-b goes while B's stays, and the team-a row goes with its team.
    exec("INSERT INTO team_members (workspace_id, user_id, role, joined_at) VALUES ('team-a', 'user-b', "
         "'member', 1), "
         "('team-b', 'user-a', 'member', 1), ('team-b', 'user-b', 'owner', 1)");
    // A has a cursor for ws-a alone; the lack of one for team-b decides the case of tag-no-cursor.
    exec("INSERT INTO sync_meta (device_id, user_id, workspace_id, last_sync_at) VALUES "
         "('device-1', 'user-a', 'ws-a', ?), ('device-1', 'user-b', 'ws-b', ?)",
         qm::sqlArgs(kCursor, kCursor));

    // With the cursor at 1000, a row updated at 500 counts as confirmed and goes unless a kept
    // link uses it: cat-used stays, cat-synced goes.
    collection("categories", "cat-used", kA, "ws-a", 500);
    collection("categories", "cat-synced", kA, "ws-a", 500);
    collection("tags", "tag-used", kA, "ws-a", 500);
    collection("tags", "tag-synced", kA, "ws-a", 500);
    // Updated at 1005, past the cursor, so this tag is unconfirmed and stays though no link uses
    // it.
    collection("tags", "tag-new", kA, "ws-a", kCursor + 5);
    // In ws-a a time of 500 would count as confirmed, but without a cursor for team-b nothing
    // shows that the tag was sent, so it stays.
    collection("tags", "tag-no-cursor", kA, "team-b", 500);

    // Confirmed at 900, unchanged since, and with a remote copy of its file: both the row and the
    // file go.
    link("synced", kA, "ws-a", 900, 900, "media/synced.jpg", "remote/synced.jpg");
    link("synced-outside", kA, "ws-a", 900, 900, outside, "remote/outside.jpg");
    // The guest link below names the same file, so here the row goes and the file stays.
    link("synced-shared", kA, "ws-a", 900, 900, "media/shared.jpg", "remote/shared.jpg");
    // Never confirmed, so it stays, and with it cat-used, dev-used and tag-used.
    link("never-synced", kA, "ws-a", std::nullopt, 900, "media/pending.jpg", {}, "cat-used", "dev-used");
    // Edited after its sync: an edit here clears the confirmation, as the link store writes it.
    link("edited", kA, "ws-a", std::nullopt, 950, "documents/edited.pdf", "remote/edited.pdf");
    // The row is confirmed, but its file has no remote path yet, so deleting it could lose the
    // media; the link stays.
    link("upload-pending", kA, "ws-a", 900, 900, "media/pending.jpg");
    link("guest", qm::kGuestUserId, qm::kGuestUserId, std::nullopt, 900, "media/shared.jpg");
    link("b-synced", kB, "ws-b", 900, 900);
    // Here and in the next two tables one row hangs on a deleted link and one on a kept link, so
    // both outcomes show.
    exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('synced', 'tag-synced'), ('never-synced', "
         "'tag-used')");
    exec("INSERT INTO extracted_urls (id, link_id, url, created_at) VALUES ('x1', 'synced', 'https://a', 1), "
         "('x2', 'never-synced', 'https://b', 1)");
    exec("INSERT INTO link_locale_texts (link_id, locale, body_hash) VALUES ('synced', 'de', 'h'), "
         "('edited', 'de', 'h')");

    qm::PriorAccountCacheClear clear(*db, [this] { return documents; });
    const qm::PriorAccountCacheClearResult result = runTask(clear.clear(kA));

    // Deleted are synced, synced-outside and synced-shared; kept are never-synced, edited and
    // upload-pending. The guest's and B's links enter neither count.
    EXPECT_EQ(result.linksDeleted, 3);
    EXPECT_EQ(result.linksKept, 3);
    // All three deleted links name a file, but one lies outside and one is shared, which leaves
    // media/synced.jpg.
    EXPECT_EQ(result.filesDeleted, 1);
    EXPECT_EQ(ids("SELECT id FROM links ORDER BY id"),
              QStringList({"b-synced", "edited", "guest", "never-synced", "upload-pending"}));
    EXPECT_EQ(ids("SELECT link_id || '>' || tag_id FROM link_tags"), QStringList({"never-synced>tag-used"}));
    EXPECT_EQ(ids("SELECT id FROM extracted_urls"), QStringList({"x2"}));
    EXPECT_EQ(ids("SELECT link_id FROM link_locale_texts"), QStringList({"edited"}));
    EXPECT_EQ(ids("SELECT id FROM categories ORDER BY id"), QStringList({"cat-used"}));
    EXPECT_EQ(ids("SELECT id FROM tags ORDER BY id"), QStringList({"tag-new", "tag-no-cursor", "tag-used"}));
    EXPECT_EQ(ids("SELECT user_id FROM sync_meta"), QStringList({"user-b"}));
    EXPECT_EQ(rows("SELECT id FROM workspaces WHERE id <> ?", qm::sqlArgs(qm::kGuestUserId)),
              QStringList({"team-b"}));
    EXPECT_EQ(ids("SELECT workspace_id || ':' || user_id FROM team_members"), QStringList({"team-b:user-b"}));
    EXPECT_EQ(ids("SELECT id FROM devices ORDER BY id"), QStringList({"dev-b", "dev-used"}));

    EXPECT_FALSE(documentExists("media/synced.jpg"));
    EXPECT_TRUE(documentExists("media/shared.jpg"));
    EXPECT_TRUE(documentExists("media/pending.jpg"));
    EXPECT_TRUE(documentExists("documents/edited.pdf"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // SQLite returns one row for each broken reference, so no rows means that nothing kept points
    // at a deleted row.
    EXPECT_EQ(runTask(db->select("PRAGMA foreign_key_check")).rowCount(), 0u);
}

TEST_F(PriorAccountCacheClearTest, AFailedDeletionRollsEverythingBackAndTouchesNoFile) {
    writeDocument("media/synced.jpg", "x");
    link("synced", kA, "ws-a", 900, 900, "media/synced.jpg", "remote/synced.jpg");
    // The trigger fires once per deleted row, so without a device of A's nothing would fail.
    exec("INSERT INTO devices (id, user_id, created_at, updated_at) VALUES ('dev-a', 'user-a', 1, 1)");
    // The last deletion fails, after the links are already gone inside the transaction.
    exec("CREATE TRIGGER refuse BEFORE DELETE ON devices BEGIN SELECT RAISE(ABORT, 'refused'); END");

    qm::PriorAccountCacheClear clear(*db, [this] { return documents; });
    EXPECT_ANY_THROW(runTask(clear.clear(kA)));
    EXPECT_EQ(ids("SELECT id FROM links"), QStringList({"synced"}));
    // A rollback brings back rows but not files, so files may go only after the transaction has
    // succeeded.
    EXPECT_TRUE(documentExists("media/synced.jpg"));
}

// What the clear keeps waits for the account: its own unconfirmed links and tags and the team links of others
// it changed; the guest's rows and rows already waiting for another account are not the account's.
TEST_F(PriorAccountCacheClearTest, HoldsWhatItKeepsForTheAccountUntilItsNextSignIn) {
    link("a-pending", kA, "team-t", std::nullopt, 900);
    // The row belongs to user-c, but its unconfirmed edit was made in A's session and is A's to
    // send. c-synced is confirmed and gets no hold.
    link("c-edited", QStringLiteral("user-c"), "team-t", std::nullopt, 950);
    link("c-synced", QStringLiteral("user-c"), "team-t", 900, 900);
    link("guest", qm::kGuestUserId, qm::kGuestUserId, std::nullopt, 900);
    link("b-pending", kB, "ws-b", std::nullopt, 900);
    // Already waiting for B, so A's clear must not take it over.
    exec("INSERT INTO held_links (link_id, user_id) VALUES ('b-pending', 'user-b')");
    collection("tags", "a-tag", kA, "team-t", 950);
    collection("tags", "guest-tag", qm::kGuestUserId, qm::kGuestUserId, 950);
    // A synced_at equal to updated_at marks this tag as confirmed, so it gets no hold.
    exec("INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at, synced_at) "
         "VALUES ('confirmed-tag', 'user-c', 'team-t', 'confirmed', 1, 900, 900)");

    qm::PriorAccountCacheClear clear(*db, [this] { return documents; });
    runTask(clear.clear(kA));
    // The second part is the account a hold waits for, not the link's owner: c-edited belongs to
    // user-c and is held for user-a.
    EXPECT_EQ(ids("SELECT link_id || ':' || user_id FROM held_links ORDER BY link_id"),
              QStringList({"a-pending:user-a", "b-pending:user-b", "c-edited:user-a"}));
    EXPECT_EQ(ids("SELECT tag_id || ':' || user_id FROM held_tags"), QStringList({"a-tag:user-a"}));

    // The three are a-pending, c-edited and a-tag: the count takes in tags as well as links.
    EXPECT_EQ(runTask(clear.releaseHeldLinks(kA)), 3);
    EXPECT_TRUE(ids("SELECT tag_id FROM held_tags").isEmpty());
    EXPECT_EQ(ids("SELECT link_id FROM held_links"), QStringList({"b-pending"}));
    // A hold goes with its link.
    exec("DELETE FROM links WHERE id = 'b-pending'");
    EXPECT_TRUE(ids("SELECT link_id FROM held_links").isEmpty());
}

} // namespace
} // namespace qmtest
