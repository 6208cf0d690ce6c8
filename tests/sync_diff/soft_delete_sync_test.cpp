/*
 * Tests the sync of soft deletes in both directions: local tombstones pushed to a fake backend,
 * and remote deletions applied to the local database and the media folder. The fixture helpers
 * below put rows straight into the tables, bypassing the sync code, and a test then drives one
 * operation to its end. Results are read back from the database, the backend's state and call
 * counters, and the disk. A tombstone has to outlive a failed push, so several checks depend on
 * whether the row itself still exists, not on its is_deleted flag.
 */
#include "sync_diff_fixture.h"

#include "data/sync/soft_delete_sync.h"
#include "data/sync/workspace_access_revoked.h"

#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

using namespace qm;
using namespace qmtest;

namespace {

class SoftDeleteSyncTest : public SyncDiffFixture {
protected:
    static QString linksKey(const char* path) {
        return FakeApiBackend::key("POST", QString::fromLatin1(path));
    }

    // A local tombstone whose row the server still holds live.
    void tombstone(const QString& id) {
        // The server needs its own live copy, otherwise the push would have nothing to delete and
        // api.link(id) nothing to show afterwards.
        api.seedLink(remoteLink(id, id));
        insertLocalLink(id, device.now(), device.now());
        // The row goes in live and synced first, because insertLocalLink cannot mark a deletion.
        // Clearing synced_at then makes it a deletion that has not been sent yet.
        exec(QStringLiteral(
                 "UPDATE links SET is_deleted = 1, deleted_at = updated_at, synced_at = NULL WHERE id = ?"),
             sqlArgs(id));
    }
    // The same state for a tag: live on the server, deleted locally. The id doubles as the name on
    // both sides.
    void localTagTombstone(const QString& id) {
        api.seedTag(QJsonObject{{"id", id}, {"user_id", kUser}, {"workspace_id", workspace}, {"name", id}});
        exec(QStringLiteral("INSERT INTO tags (id, user_id, workspace_id, name, is_deleted, created_at) "
                            "VALUES (?, ?, ?, ?, 1, 0)"),
             sqlArgs(id, kUser, workspace, id));
    }
    // A link with every kind of dependent row and a media file.
    QString linkWithDependents(const QString& id, const QString& mediaPath) {
        // The tag id is derived from the link id, so link "a" gets "tag-a" and two links never
        // share a tag unless a test adds the row itself. The media path is stored as given,
        // relative or absolute.
        insertLocalLink(id, device.now(), device.now());
        exec(QStringLiteral("UPDATE links SET local_media_path = ? WHERE id = ?"), sqlArgs(mediaPath, id));
        exec(QStringLiteral(
                 "INSERT INTO tags (id, user_id, workspace_id, name, created_at) VALUES (?, ?, ?, ?, 0)"),
             sqlArgs(QStringLiteral("tag-") + id, kUser, workspace, QStringLiteral("tag-") + id));
        exec(QStringLiteral("INSERT INTO link_tags (link_id, tag_id) VALUES (?, ?)"),
             sqlArgs(id, QStringLiteral("tag-") + id));
        exec(QStringLiteral("INSERT INTO extracted_urls (id, link_id, url, created_at) VALUES (?, ?, "
                            "'https://x.test', 0)"),
             sqlArgs(QStringLiteral("url-") + id, id));
        exec(QStringLiteral(
                 "INSERT INTO link_locale_texts (link_id, locale, body_hash) VALUES (?, 'de', 'h')"),
             sqlArgs(id));
        return id;
    }
    // ASSERT_TRUE leaves only this helper, so after a failed open the calling test still runs on,
    // already marked as failed. The target folder must exist, since QFile does not create it.
    static void writeFile(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    // Gives 3 for a fresh linkWithDependents row: one tag link, one URL and one locale text. The
    // tag row itself is not counted. arg() fills every %1 with the bare id, so ids must not
    // contain quotes.
    qint64 dependentsOf(const QString& id) {
        return count(QStringLiteral("SELECT (SELECT COUNT(*) FROM link_tags WHERE link_id = '%1') + "
                                    "(SELECT COUNT(*) FROM extracted_urls WHERE link_id = '%1') + "
                                    "(SELECT COUNT(*) FROM link_locale_texts WHERE link_id = '%1')")
                         .arg(id));
    }
};

TEST_F(SoftDeleteSyncTest, WorkspaceWithoutTombstonesSendsNothing) {
    // This row has no sync time either, yet it is not deleted, so the delete push must leave it
    // alone.
    insertLocalLink("live", device.now(), std::nullopt);
    driveVoid(softDeletes->pushLocalDeletes(kUser, workspace));
    EXPECT_EQ(api.callCount(linksKey("/links/soft-delete-batch")), 0);
    EXPECT_EQ(api.callCount(linksKey("/tags/soft-delete-batch")), 0);
    EXPECT_TRUE(localLink("live").has_value());
}

// A tombstone may go only when the server has confirmed that very id; removing the whole batch
// after a partial answer would lose the deletion of "b".
TEST_F(SoftDeleteSyncTest, OnlyConfirmedTombstonesAreRemoved) {
    tombstone("a");
    tombstone("b");
    api.setSoftDeleteMode(FakeApiBackend::SoftDeleteMode::Partial, 1);
    // The source sends the ids of a partly confirmed batch once more, one by one: "a" goes through, "b"
    // fails (with its retries).
    api.scriptStatuses(FakeApiBackend::key("DELETE", "/links/{id}"), {200, 500, 500, 500, 500});
    driveVoid(softDeletes->pushLocalDeletes(kUser, workspace));
    EXPECT_EQ(count("SELECT COUNT(*) FROM links"), 1) << "one row confirmed, one kept for the next run";

    // Only "b" is still a tombstone here. The healthy backend confirms it, while the deletion of
    // "a" on the server dates from the first run.
    api.setSoftDeleteMode(FakeApiBackend::SoftDeleteMode::Confirm);
    api.clearAllFaults();
    driveVoid(softDeletes->pushLocalDeletes(kUser, workspace));
    EXPECT_EQ(count("SELECT COUNT(*) FROM links"), 0);
    EXPECT_TRUE(api.link("a").value("is_deleted").toBool());
    EXPECT_TRUE(api.link("b").value("is_deleted").toBool());
}

TEST_F(SoftDeleteSyncTest, AFailingTagPushKeepsTheLinkPushAndThePull) {
    tombstone("a");
    localTagTombstone("t");
    // Both tag routes fail for good, so neither the batch nor the single deletes can get the tag
    // through. An exception leaving the push would fail the test at driveVoid.
    api.setStickyFault(linksKey("/tags/soft-delete-batch"), FakeFault::status(500));
    api.setStickyFault(FakeApiBackend::key("DELETE", "/tags/{id}"), FakeFault::status(500));
    driveVoid(softDeletes->pushLocalDeletes(kUser, workspace));
    EXPECT_FALSE(localLink("a").has_value());
    EXPECT_TRUE(localTag("t").has_value()) << "the tag tombstone waits for the next run";

    // The tag faults are still in force during this pull, and the link deletion must arrive all
    // the same.
    insertLocalLink("gone", device.now(), device.now());
    api.seedLink(remoteLink("gone", "Gone"));
    api.serverDeleteLink("gone");
    driveVoid(softDeletes->pullRemoteDeletes(workspace));
    EXPECT_FALSE(localLink("gone").has_value());
}

// A refusal with this code must reach the caller as its own exception type carrying the workspace
// id, and not be swallowed like the failed tag push above. Returning normally runs into
// ADD_FAILURE.
TEST_F(SoftDeleteSyncTest, RevokedWorkspaceEndsThePull) {
    // (The remote sources answer a refused tombstone push by leaving the ids unconfirmed, and the tag source
    // reports its read failures as its own NetworkException.)
    for (const char* route : {"/links"}) {
        SCOPED_TRACE(route);
        api.scriptFaults(FakeApiBackend::key("GET", QString::fromLatin1(route)),
                         {FakeFault::envelope(403, "workspace_access_revoked", "Access revoked")});
        try {
            driveVoid(softDeletes->pullRemoteDeletes(workspace));
            ADD_FAILURE() << "no failure";
        } catch (const WorkspaceAccessRevokedException& e) {
            EXPECT_EQ(e.workspaceId(), workspace);
        }
        api.clearAllFaults();
    }
}

TEST_F(SoftDeleteSyncTest, ARemoteDeleteTakesDependentsAndTheMediaFile) {
    writeFile(documents + "/media/a.jpg");
    writeFile(documents + "/media/shared.jpg");
    const QString outside = tempRoot() + "/outside.jpg";
    writeFile(outside);
    linkWithDependents("a", "media/a.jpg");
    linkWithDependents("escape", outside);
    // From documents-root/media the two steps up lead to the temporary root, so this relative path
    // names the same outside.jpg as the absolute one above.
    linkWithDependents("dots", "media/../../outside.jpg");
    linkWithDependents("s1", "media/shared.jpg");
    linkWithDependents("s2", "media/shared.jpg");
    insertLocalLink("kept", device.now(), device.now());
    // Deleting "a" must remove its own link to tag-a but not this one, which is why "kept" ends
    // with exactly one dependent.
    exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('kept', 'tag-a')");

    // "unknown" has no local row; it must neither fail nor stop the other deletions.
    driveVoid(softDeletes->applyDeletedLinks({"a", "escape", "dots", "s1", "unknown"}));

    for (const QString id : {"a", "escape", "dots", "s1"}) {
        EXPECT_FALSE(localLink(id).has_value()) << id.toStdString();
        EXPECT_EQ(dependentsOf(id), 0) << id.toStdString();
    }
    EXPECT_FALSE(QFile::exists(documents + "/media/a.jpg"));
    EXPECT_TRUE(QFile::exists(outside)) << "a path outside the media folders is never touched";
    EXPECT_TRUE(QFile::exists(documents + "/media/shared.jpg")) << "still the file of another link";
    EXPECT_TRUE(localLink("kept").has_value());
    EXPECT_EQ(dependentsOf("kept"), 1);

    // With "s2" gone no link refers to shared.jpg any more, so now the file has to go too.
    driveVoid(softDeletes->applyDeletedLinks({"s2"}));
    EXPECT_FALSE(QFile::exists(documents + "/media/shared.jpg"));
}

// The category with a NULL workspace_id must survive even when its id is in the delete list, while
// the one of this workspace goes.
TEST_F(SoftDeleteSyncTest, DeltaDeletesSpareTheGlobalCatalogue) {
    exec("INSERT INTO categories (id, user_id, workspace_id, name, created_at) VALUES ('global', ?, NULL, "
         "'G', 0)",
         sqlArgs(kUser));
    exec("INSERT INTO categories (id, user_id, workspace_id, name, created_at) VALUES ('team', ?, ?, 'T', 0)",
         sqlArgs(kUser, workspace));
    // No such file is ever written, so the deletion also has to cope with missing media.
    linkWithDependents("l", "media/none.jpg");
    // Deleting link "l" cannot clear this row, as it belongs to another link id. Only a cleanup by
    // tag id brings the final count to 0.
    exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('other', 'tag-l')");
    driveVoid(softDeletes->applyRemoteDeletedIds({"l"}, {"global", "team"}, {"tag-l"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = 'global'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = 'team'"), 0);
    EXPECT_FALSE(localLink("l").has_value());
    EXPECT_FALSE(localTag("tag-l").has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM link_tags"), 0) << "a deleted tag leaves no tag links behind";
}

} // namespace
