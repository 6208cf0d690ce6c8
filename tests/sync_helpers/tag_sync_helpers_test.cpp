/*
 * Runs the tag and link merging steps of sync on a real database and reads the rows back. The
 * recurring concern is identity: when a server row takes the place of a local one with another id,
 * the link_tags pairs have to follow to the surviving id, without duplicates and without pairs
 * left on the old id. Each test builds its rows through the fixture, calls one helper and checks
 * both the entity tables and the pairs.
 */
#include "sync_helpers_fixture.h"

#include "data/database/daos/tags_dao.h"
#include "data/sync/link_duplicate_merge.h"
#include "data/sync/tag_sync_helpers.h"
#include "support/run_task.h"

using namespace qm;
using namespace qmtest;

namespace {
const QString kTeam = QStringLiteral("team-1");
}

// A local "news" and a server "News" are one tag by name, so the server's id and spelling survive.
// Both rounds share one database: when remote-1 arrives in the second, remote-0 already holds
// "News" in team-1, and the lookup must still answer remote-1.
TEST_F(SyncHelpersTest, ServerTagFoldsLocalTagOfTheSameNameAndLinksFollow) {
    struct Case {
        const char* name;
        std::optional<QString> localWorkspace;
    };
    const Case cases[] = {{"same workspace", kTeam}, {"no workspace", std::nullopt}};
    int n = 0;
    for (const Case& c : cases) {
        const QString local = QStringLiteral("local-%1").arg(n);
        const QString remote = QStringLiteral("remote-%1").arg(n);
        // The increment sits in the last of the three ids, so all of them carry the same number
        // within a round.
        const QString linkId = QStringLiteral("link-%1").arg(n++);
        insertLink(link(linkId, kTeam));
        insertTag(local, QStringLiteral("news"), c.localWorkspace);
        tagLink(linkId, local);

        // The owner and workspace in the JSON are wrong on purpose, to show that the helper's
        // arguments replace them.
        OrderedJsonObject remoteTag =
            map(R"({"name":"News","user_id":"someone","workspace_id":"elsewhere"})");
        remoteTag.insert(QStringLiteral("id"), remote);
        runTask(upsertRemoteTagResolvingNameCollision(*db, kUser, kTeam, remoteTag, clock.now()));

        const auto byName = runTask(db->tagsDao().findTagByNameInWorkspace(QStringLiteral("NEWS"), kTeam));
        ASSERT_TRUE(byName) << c.name;
        EXPECT_EQ(byName->id, remote) << c.name;
        EXPECT_EQ(byName->name, QStringLiteral("News")) << c.name;
        EXPECT_EQ(byName->userId, kUser) << "owner and workspace are the syncing ones";
        // Counts rows whatever their deleted flag, so the local tag has to be removed and not just
        // marked.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = '%1'").arg(local)), 0) << c.name;
        EXPECT_EQ(tagIdsOf(linkId), QStringList{remote}) << c.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE tag_id = '%1'").arg(local)), 0);
    }
}

// The id matches here, so the change from "work" to "Work" is an update of one row, and the link's
// pair with t1 stays valid.
TEST_F(SyncHelpersTest, ServerTagAlreadyStoredUnderItsIdIsUpdatedInPlace) {
    insertTag(QStringLiteral("t1"), QStringLiteral("work"), kTeam);
    insertLink(link(QStringLiteral("l1"), kTeam));
    tagLink(QStringLiteral("l1"), QStringLiteral("t1"));
    runTask(upsertRemoteTagResolvingNameCollision(
        *db, kUser, kTeam, map(R"({"id":"t1","name":"Work","version":4})"), clock.now()));
    const std::vector<Tag> all = tags();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().name, QStringLiteral("Work"));
    EXPECT_EQ(all.front().version, 4);
    EXPECT_EQ(all.front().syncedAt, std::optional<QDateTime>(clock.now())) << "the server's tag is confirmed";
    EXPECT_EQ(tagIdsOf(QStringLiteral("l1")), QStringList{QStringLiteral("t1")});
}

// A number as the name is rejected before anything is stored; the empty table shows that no
// half-read tag is left behind.
TEST_F(SyncHelpersTest, MalformedServerTagWritesNothing) {
    EXPECT_THROW(runTask(upsertRemoteTagResolvingNameCollision(*db, kUser, kTeam,
                                                               map(R"({"id":"t1","name":7})"), clock.now())),
                 std::logic_error);
    EXPECT_TRUE(tags().empty());
}

// Both links carry tag a, so moving the pairs over as they are would give "new" the pair with a
// twice. The result must be a and b once each, with nothing left on "old".
TEST_F(SyncHelpersTest, RepointKeepsSharedPairsOnce) {
    insertLink(link(QStringLiteral("old"), kTeam));
    insertLink(link(QStringLiteral("new"), kTeam));
    insertTag(QStringLiteral("a"), QStringLiteral("a"), kTeam);
    insertTag(QStringLiteral("b"), QStringLiteral("b"), kTeam);
    tagLink(QStringLiteral("old"), QStringLiteral("a"));
    tagLink(QStringLiteral("old"), QStringLiteral("b"));
    tagLink(QStringLiteral("new"), QStringLiteral("a"));
    runTask(repointLinkTagsForDedup(*db, QStringLiteral("old"), QStringLiteral("new")));
    EXPECT_EQ(tagIdsOf(QStringLiteral("new")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(tagIdsOf(QStringLiteral("old")).isEmpty());
    // With the same id on both sides the call must change nothing; moving the pairs and then
    // clearing the old id would wipe the link's tags.
    runTask(repointLinkTagsForDedup(*db, QStringLiteral("new"), QStringLiteral("new")));
    EXPECT_EQ(tagIdsOf(QStringLiteral("new")).size(), 2);
}

// The four source tags cover the ways a name can resolve. s1 "News" and s2 "news" become one new
// team tag, s3 is deleted and is dropped, and s4 "ideas" finds the team's deleted "Ideas" and uses
// its id. The copy therefore ends with two tags, not four.
TEST_F(SyncHelpersTest, RebindByNameIntoTheTargetWorkspace) {
    insertLink(link(QStringLiteral("src"), personal));
    insertLink(link(QStringLiteral("copy"), kTeam));
    insertTag(QStringLiteral("s1"), QStringLiteral("News"), personal);
    insertTag(QStringLiteral("s2"), QStringLiteral("news"), std::nullopt);
    insertTag(QStringLiteral("s3"), QStringLiteral("Old"), personal);
    runTask(db->execute(QStringLiteral("UPDATE tags SET is_deleted = 1 WHERE id = 's3'")));
    insertTag(QStringLiteral("gone"), QStringLiteral("Ideas"), kTeam);
    runTask(db->execute(QStringLiteral("UPDATE tags SET is_deleted = 1 WHERE id = 'gone'")));
    insertTag(QStringLiteral("s4"), QStringLiteral("ideas"), personal);
    for (const char* tag : {"s1", "s2", "s3", "s4"})
        tagLink(QStringLiteral("src"), QString::fromLatin1(tag));

    runTask(rebindLinkTagsToWorkspace(db->tagsDao(), QStringLiteral("src"), QStringLiteral("copy"), kTeam,
                                      kUser));

    const auto created = runTask(db->tagsDao().findTagByNameInWorkspace(QStringLiteral("news"), kTeam));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, QStringLiteral("News")) << "one tag per name, written as the first";
    EXPECT_EQ(created->userId, kUser);
    // The new tag's id is not known beforehand, so its place relative to "gone" is open; sorting
    // matches the order that tagIdsOf returns.
    QStringList expected{QStringLiteral("gone"), created->id};
    expected.sort();
    EXPECT_EQ(tagIdsOf(QStringLiteral("copy")), expected)
        << "a deleted tag of the name is reused; a deleted source tag is not carried";
    // Two rows, the deleted "Ideas" and the new "News": nothing was created for "ideas", and the
    // source tags stayed in their own workspaces.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE workspace_id = 'team-1'")), 2);
}

// Equal source and target ids mean a move, where the resolved set replaces the link's pairs even
// when it is empty. With different ids, a source without tags leaves the target's own pairs alone,
// here the one with t although t is marked deleted.
TEST_F(SyncHelpersTest, RebindOfAMoveWithoutTagsClearsButACopyKeeps) {
    insertLink(link(QStringLiteral("moved"), kTeam));
    insertLink(link(QStringLiteral("src"), personal));
    insertLink(link(QStringLiteral("copy"), kTeam));
    insertTag(QStringLiteral("t"), QStringLiteral("t"), kTeam);
    tagLink(QStringLiteral("moved"), QStringLiteral("t"));
    tagLink(QStringLiteral("copy"), QStringLiteral("t"));
    // The moved link kept its id; its only tag is deleted, so it is left with none.
    runTask(db->execute(QStringLiteral("UPDATE tags SET is_deleted = 1 WHERE id = 't'")));
    runTask(rebindLinkTagsToWorkspace(db->tagsDao(), QStringLiteral("moved"), QStringLiteral("moved"), kTeam,
                                      kUser));
    EXPECT_TRUE(tagIdsOf(QStringLiteral("moved")).isEmpty());
    runTask(rebindLinkTagsToWorkspace(db->tagsDao(), QStringLiteral("src"), QStringLiteral("copy"), kTeam,
                                      kUser));
    EXPECT_EQ(tagIdsOf(QStringLiteral("copy")), QStringList{QStringLiteral("t")});
}

// The local row and the server's have the same URL and content hash but different ids. The
// server's id survives, while the tag, the media path and the favourite flag come from the local
// row.
TEST_F(SyncHelpersTest, SameUrlSavedTwiceFoldsIntoTheServerLinkKeepingTagsAndFile) {
    LinksCompanion local = link(QStringLiteral("local"), personal, 60);
    local.contentHash = QStringLiteral("hash-1");
    local.localMediaPath = QStringLiteral("media/local.jpg");
    local.isFavorite = true;
    // No sync time marks the row as not yet confirmed by the server, unlike the rows link() builds
    // by default.
    local.syncedAt = Value<QDateTime>::null();
    insertLink(local);
    insertTag(QStringLiteral("t"), QStringLiteral("t"), personal);
    tagLink(QStringLiteral("local"), QStringLiteral("t"));

    OrderedJsonObject remote = map(R"({"id":"server","user_id":"user-1","url":"https://example.test/local",
        "title":"Server title","content_hash":"hash-1","is_favorite":false,"version":3,
        "updated_at":"2026-01-01T00:00:00Z","created_at":"2026-01-01T00:00:00Z"})");
    remote.insert(QStringLiteral("workspace_id"), personal);
    const LinkDuplicateMergeResult result =
        runTask(foldLocalDuplicateLink(*db, *stored(QStringLiteral("local")), remote));

    // The local favourite flag is true and the server's is false, so the merged row holds
    // something the server lacks and has to be sent back.
    EXPECT_TRUE(result.needsPush);
    EXPECT_TRUE(result.mergedFields.contains(QStringLiteral("is_favorite")));
    EXPECT_FALSE(stored(QStringLiteral("local")));
    const auto kept = stored(QStringLiteral("server"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->localMediaPath, QStringLiteral("media/local.jpg"));
    EXPECT_TRUE(kept->isFavorite);
    // The server sent version 3; the merge changed the row on top of that, which makes it 4.
    EXPECT_EQ(kept->version, 4);
    EXPECT_EQ(tagIdsOf(QStringLiteral("server")), QStringList{QStringLiteral("t")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags WHERE link_id = 'local'")), 0);
}
