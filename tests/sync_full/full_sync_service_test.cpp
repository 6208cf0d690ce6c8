/*
 * Runs complete full syncs and checks them from four sides: the returned result, the rows in the
 * device's database, the requests the fake server counted and the events it received. A test seeds
 * server or device, runs fullSync and compares; failures come from a fault scripted for one
 * endpoint, a blocked URL or a workspace the user may not enter. Ordinary events wait in the
 * logger's queue, so tests that read them flush it first, while an error event is posted without
 * that. A recurring rule is that the cursor in the sync metadata is recorded under the current
 * device id and stays unwritten when a phase fails.
 */
#include "full_sync_fixture.h"

#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"
#include "data/database/tables/workspaces_table.h"
#include "data/sync/workspace_access_revoked.h"

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

// Adds a generated workspace whose contents follow from the link number, so that tests can state
// exact totals.
class FullSyncServiceTest : public FullSyncTest {
protected:
    // `links` server links with three tags each, `tags` tags, a German text for every second link, every
    // third link read, and a three-entry category catalogue.
    void seedWorkspace(int links, int tags) {
        // The tag count must be above zero, because the links below pick their tags modulo that
        // number.
        for (int t = 1; t <= tags; ++t)
            api.seedTag(
                QJsonObject{{"id", u"tag-%1"_s.arg(t)}, {"user_id", user()}, {"name", u"Tag %1"_s.arg(t)}});
        // One row through the fake's own seeding for its shape, the rest as copies (fast enough for 2,000).
        const QJsonObject shape = api.seedLink(QJsonObject{{"id", "link-00001"}, {"user_id", user()}});
        // Starts at 1 so that the first pass overwrites the row that supplied the shape, which
        // leaves exactly as many links as asked for.
        for (int i = 1; i <= links; ++i) {
            // Padding to five digits makes the ids sort as text in the same order as their
            // numbers.
            const QString id = u"link-%1"_s.arg(i, 5, 10, QLatin1Char('0'));
            QJsonArray linkTags;
            // Three consecutive tags, wrapping at the end. With 300 tags, link 1 gets Tag 2, Tag 3
            // and Tag 4; with 2 tags it gets Tag 2, Tag 1 and Tag 2 again, so a small catalogue
            // repeats names.
            for (int k = 0; k < 3; ++k)
                linkTags.append(u"Tag %1"_s.arg((i + k) % tags + 1));
            QJsonObject row = shape;
            row.insert("id", id);
            row.insert("url", u"https://example.test/"_s + id);
            row.insert("title", u"Title "_s + id);
            row.insert("content_hash", u"hash-"_s + id);
            row.insert("body_hash", u"body-"_s + id);
            row.insert("ai_tags", linkTags);
            api.state().links.insert(id, row);
            // The German text carries the same body_hash as its link, so both describe one version
            // of the body.
            if (i % 2 == 0)
                api.seedLocaleText(id, u"de"_s,
                                   QJsonObject{{"body_hash", u"body-"_s + id}, {"title", u"Titel"_s}});
            if (i % 3 == 0)
                api.seedLinkUserState(
                    user(), QJsonObject{{"link_id", id}, {"is_read", true}, {"read_at", api.nowIso()}});
        }
        // The translation is the plain name with "DE " in front, so a stored name shows whether
        // the translation was used.
        for (const char* key : {"news", "tech", "science"})
            api.seedGlobalCategory(
                QJsonObject{{"id", u"cat-"_s + QLatin1String(key)},
                            {"canonical_key", QLatin1String(key)},
                            {"is_active", true},
                            {"merged_into_id", QJsonValue()},
                            {"name", QLatin1String(key)},
                            {"translations", QJsonObject{{"de", u"DE "_s + QLatin1String(key)}}}});
    }
};

// The broadest test here: an empty device meets a large workspace, and rows, counters, request
// numbers, progress, cursor and events all have to agree.
TEST_F(FullSyncServiceTest, ANewDeviceReceivesTheWholeWorkspace) {
    seedWorkspace(2000, 300);
    SyncDevice& a = device(u"device-a"_s);

    const qm::SyncResult result = fullSync(a);

    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.failedPhases.isEmpty());
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE workspace_id = '%1'"_s.arg(personal)), 2000);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM tags WHERE workspace_id = '%1'"_s.arg(personal)), 300);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM categories WHERE name LIKE 'DE %'"_s), 3);
    // Every even number from 2 to 2000 has a German text, which makes 1000.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM link_locale_texts WHERE locale = 'de'"_s), 1000);
    // 2000 divided by 3, rounded down: the last read link is number 1998.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE is_read = 1 AND read_at IS NOT NULL"_s), 666);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE synced_at IS NOT NULL"_s), 2000);
    // For link 1 the seeding picks (1 + 0) % 300 + 1 = 2, then 3 and 4; the list is stored as one
    // comma-separated text.
    EXPECT_EQ(
        count(a, u"SELECT COUNT(*) FROM links WHERE id = 'link-00001' AND ai_tags = 'Tag 2,Tag 3,Tag 4'"_s),
        1);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM devices WHERE id = 'device-a'"_s), 1);

    // Pulled: 3 categories, 300 tags, 2000 links, 666 read states; pushed nothing: no read mark of this
    // device waits for the server, and the server's own are not sent back to it.
    EXPECT_EQ(result.pulled, 3 + 300 + 2000 + 666);
    EXPECT_EQ(result.pushed, 0);
    EXPECT_EQ(api.callCount(key("POST", u"/link-user-state/batch"_s)), 0);
    EXPECT_EQ(result.conflicts, 0);
    // 2000 links in four requests means 500 to a page on average, so a change of page size shows
    // up here.
    EXPECT_EQ(api.callCount(key("GET", u"/links"_s)), 4);
    EXPECT_EQ(api.callCount(key("POST", u"/links/batch"_s)), 0);
    EXPECT_EQ(api.callCount(key("POST", u"/tags/batch"_s)), 0);

    // The pairs are compared with ==, so order, names and the exact fractions all count; a phase
    // reported twice would fail as well.
    const QList<std::pair<QString, double>> phases{{u"devices"_s, 0.05},        {u"categories"_s, 0.15},
                                                   {u"tags"_s, 0.35},           {u"links"_s, 0.65},
                                                   {u"link_user_state"_s, 0.9}, {u"completed"_s, 1.0}};
    EXPECT_EQ(a.progress, phases);

    const std::optional<qm::SyncMetaData> meta =
        runTask(a.db->syncMetaDao().getSyncMeta(u"device-a"_s, user(), personal));
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->lastSyncStatus, qm::SyncMetaDao::kStatusFull);
    ASSERT_TRUE(meta->lastSyncAt.has_value());
    // The cursor is held against the server's clock, in whole seconds so that a fraction of a
    // second does not matter.
    EXPECT_EQ(meta->lastSyncAt->toSecsSinceEpoch(), api.now().toSecsSinceEpoch());
    // A full sync moves both times together.
    EXPECT_EQ(meta->lastFullSyncAt, meta->lastSyncAt);

    // Without this flush the events could still be in the queue and the list below would come out
    // short.
    runTask(a.logger->flush());
    EXPECT_EQ(postedEventTypes(),
              (QStringList{u"full_sync_start"_s, u"categories_sync_completed"_s, u"tags_sync_completed"_s,
                           u"links_sync_completed"_s, u"link_user_state_sync_completed"_s,
                           u"full_sync_completed"_s}));
    const QJsonObject completed = api.state().syncLog.last();
    // toBool gives false for an absent field too, so this passes whether the flag is sent as false
    // or left out.
    EXPECT_FALSE(completed.value("is_debug"_L1).toBool());
    // The event repeats the total of the result, here 3 + 300 + 2000 + 666 = 2969.
    EXPECT_EQ(completed.value("event_data"_L1).toObject().value("pulled"_L1).toInt(), result.pulled);
}

// Device A pushes its link first; B then meets a server link with the hash and URL of its own
// unsynced one. B has to adopt the server's id and still keep what only it knew: the tag and the
// local media file.
TEST_F(FullSyncServiceTest, TheSameUrlSavedOnTwoDevicesEndsAsOneLink) {
    SyncDevice& a = device(u"device-a"_s);
    SyncDevice& b = device(u"device-b"_s);
    addLocalLink(a, u"local-a"_s, u"hash-same"_s, u"https://example.test/same"_s);
    addLocalLink(b, u"local-b"_s, u"hash-same"_s, u"https://example.test/same"_s, u"media/local-b.pdf"_s);
    addLocalTag(b, u"tag-b"_s, u"Reading"_s);
    runTask(b.db->tagsDao().addTagToLink(u"local-b"_s, u"tag-b"_s));

    ASSERT_TRUE(fullSync(a).success);
    // Compared as a JSON value, so a link missing on the server, whose field is undefined, fails
    // instead of passing for "not deleted".
    EXPECT_TRUE(api.link(u"local-a"_s).value("is_deleted"_L1) == QJsonValue(false));
    const qm::SyncResult second = fullSync(b);
    ASSERT_TRUE(second.success);

    // The server kept one live link; device B folded its own copy into it.
    int live = 0;
    // Deleted rows count as 0, so the server may keep a deleted row without upsetting the total.
    for (const QJsonObject& row : api.state().links)
        live += row.value("is_deleted"_L1).toBool() ? 0 : 1;
    EXPECT_EQ(live, 1);
    EXPECT_EQ(count(b, u"SELECT COUNT(*) FROM links"_s), 1);
    EXPECT_EQ(count(b, u"SELECT COUNT(*) FROM links WHERE id = 'local-a'"_s), 1);
    // The tag assignment was made on local-b and must have moved to the surviving id, with nothing
    // left under the old one.
    EXPECT_EQ(count(b, u"SELECT COUNT(*) FROM link_tags WHERE link_id = 'local-a' AND tag_id = 'tag-b'"_s),
              1);
    EXPECT_EQ(count(b, u"SELECT COUNT(*) FROM link_tags WHERE link_id = 'local-b'"_s), 0);
    EXPECT_EQ(
        count(
            b,
            u"SELECT COUNT(*) FROM links WHERE id = 'local-a' AND local_media_path = 'media/local-b.pdf'"_s),
        1);

    runTask(b.logger->flush());
    bool dedupPosted = false;
    for (const QJsonObject& body : api.state().syncLog) {
        if (body.value("event_type"_L1).toString() != u"link_dedup_resolved"_s)
            continue;
        const QJsonObject data = body.value("event_data"_L1).toObject();
        // local_id names the copy that was folded away and remote_id the link that stays.
        dedupPosted = data.value("local_id"_L1).toString() == u"local-b"_s &&
                      data.value("remote_id"_L1).toString() == u"local-a"_s &&
                      data.value("resolution"_L1).toString() == u"url_dedup"_s;
    }
    EXPECT_TRUE(dedupPosted);

    // A second round on device A changes nothing there: still one link.
    ASSERT_TRUE(fullSync(a).success);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links"_s), 1);
}

// Names match regardless of case, and the server's side wins: its id and its spelling "News" stay,
// and the device's link is moved over to that id.
TEST_F(FullSyncServiceTest, ALocalTagFoldsIntoTheServersTagOfTheSameNameInAnotherCase) {
    api.seedTag(QJsonObject{{"id", "tag-server"}, {"user_id", user()}, {"name", "News"}});
    SyncDevice& a = device(u"device-a"_s);
    addLocalLink(a, u"local-1"_s, u"hash-1"_s, u"https://example.test/1"_s);
    addLocalTag(a, u"tag-local"_s, u"news"_s);
    runTask(a.db->tagsDao().addTagToLink(u"local-1"_s, u"tag-local"_s));

    ASSERT_TRUE(fullSync(a).success);

    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM tags"_s), 1);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM tags WHERE id = 'tag-server' AND name = 'News'"_s), 1);
    EXPECT_EQ(
        count(a, u"SELECT COUNT(*) FROM link_tags WHERE link_id = 'local-1' AND tag_id = 'tag-server'"_s), 1);
    // The local tag must not be sent at all. Having no batch request satisfies this as well, since
    // the loop then has nothing to check.
    for (const FakeLoggedRequest& request : api.requestsTo(key("POST", u"/tags/batch"_s)))
        EXPECT_FALSE(request.body.contains("tag-local")) << request.body.toStdString();
    EXPECT_EQ(api.state().tags.size(), 1);
}

// The server answers the device registration with an id of its own, and everything after that step
// has to use it.
TEST_F(FullSyncServiceTest, TheRestOfTheRunUsesTheDeviceIdTheServerAssigned) {
    seedWorkspace(3, 2);
    api.setDeviceIdOverride(u"server-device-9"_s);
    SyncDevice& a = device(u"device-a"_s);

    const qm::SyncResult result = fullSync(a);
    ASSERT_TRUE(result.success);

    // This is the object the identity service shares with the fixture, so the new id is visible
    // without asking the service.
    EXPECT_EQ(a.current->value, u"server-device-9"_s);
    // The cursor is filed under the new id alone; a later run looks it up by the current id and
    // would not find one stored under the old.
    EXPECT_TRUE(runTask(a.db->syncMetaDao().getSyncMeta(u"server-device-9"_s, user(), personal)).has_value());
    EXPECT_FALSE(runTask(a.db->syncMetaDao().getSyncMeta(u"device-a"_s, user(), personal)).has_value());
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM devices WHERE id = 'server-device-9'"_s), 1);
    // Only the current device went up, once, under the id it had.
    ASSERT_EQ(api.callCount(key("POST", u"/devices"_s)), 1);
    const auto links = api.lastRequestTo(key("GET", u"/links"_s));
    ASSERT_TRUE(links.has_value());
    // The client was built while the id was still device-a, so this shows that the header follows
    // the current id.
    EXPECT_EQ(links->header("X-Quillmere-Device-Id"), QByteArray("server-device-9"));

    runTask(a.logger->flush());
    QStringList devicesOfEvents;
    for (const QJsonObject& body : api.state().syncLog)
        devicesOfEvents << body.value("event_type"_L1).toString() + u'@' +
                               body.value("device_id"_L1).toString();
    // The start event is logged before the server has answered, hence the old id; the completion
    // event comes after and carries the new one.
    EXPECT_EQ(devicesOfEvents.first(), u"full_sync_start@device-a"_s);
    EXPECT_EQ(devicesOfEvents.last(), u"full_sync_completed@server-device-9"_s);
}

// A failing phase does not stop the ones behind it, but it does keep the cursor from being
// recorded.
TEST_F(FullSyncServiceTest, AFailedTagsPhaseKeepsTheCursorAndTheRunGoesOn) {
    seedWorkspace(3, 2);
    SyncDevice& a = device(u"device-a"_s);
    // fullSync moves no clock, so the fault has to be a status that the client gives up on without
    // a retry wait.
    api.scriptFaults(key("GET", u"/tags"_s), {FakeFault::status(400)});

    const qm::SyncResult result = fullSync(a);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.failedPhases, QStringList{u"tags"_s});
    // Links come after tags in the run, so their arrival proves that it went on.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links"_s), 3);
    // No metadata row exists, because this was the first run. A recorded cursor would claim that
    // everything up to that time had arrived, although the tags had not.
    EXPECT_FALSE(runTask(a.db->syncMetaDao().getSyncMeta(u"device-a"_s, user(), personal)).has_value());
    // The tag source reports every failure as "Fetch all tags failed", which reads as a connectivity
    // failure: queued as info, no flush of its own.
    QCoreApplication::processEvents();
    // Events were processed just before this, so a flush that had been started would have had its
    // chance to send.
    EXPECT_EQ(api.callCount(key("POST", u"/sync/log"_s)), 0);
    bool queuedAsInfo = false;
    // Type and severity must match on the same event; the queue holds other events of the run too.
    for (const qm::PendingSyncLog& event : a.logger->queued())
        queuedAsInfo |= event.eventType == u"tags_sync_failed"_s && event.severity == u"info"_s;
    EXPECT_TRUE(queuedAsInfo);
}

// The counterpart to the tags failure: this one is logged as an error, and the logger then sends
// it without being asked.
TEST_F(FullSyncServiceTest, AFailedLinksPhaseIsPostedAtOnce) {
    seedWorkspace(3, 2);
    SyncDevice& a = device(u"device-a"_s);
    api.scriptFaults(key("GET", u"/links"_s), {FakeFault::status(400)});

    const qm::SyncResult result = fullSync(a);

    EXPECT_EQ(result.failedPhases, QStringList{u"links"_s});
    // Nothing here calls flush. The wait keeps the event loop running for up to five seconds so
    // that the logger's own post can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return postedEventTypes().contains(u"links_sync_failed"_s); }, 5000));
    // The assertion above guarantees at least one matching event, so the severity check cannot be
    // passed over.
    for (const QJsonObject& body : api.state().syncLog) {
        if (body.value("event_type"_L1).toString() == u"links_sync_failed"_s) {
            EXPECT_EQ(body.value("severity"_L1).toString(), u"error"_s);
        }
    }
}

// The list follows neither the order of the run, where categories come before links, nor the order
// in which the faults are scripted here.
TEST_F(FullSyncServiceTest, FailedPhasesAreListedInTheirFixedOrder) {
    seedWorkspace(3, 2);
    SyncDevice& a = device(u"device-a"_s);
    api.scriptFaults(key("GET", u"/global-categories"_s), {FakeFault::status(400)});
    api.scriptFaults(key("GET", u"/links"_s), {FakeFault::status(400)});
    api.scriptFaults(key("POST", u"/devices"_s), {FakeFault::status(400)});

    const qm::SyncResult result = fullSync(a);

    EXPECT_EQ(result.failedPhases, (QStringList{u"devices"_s, u"links"_s, u"categories"_s}));
}

TEST_F(FullSyncServiceTest, ARevokedWorkspaceEndsTheRunAtTheTagsPhase) {
    // The team belongs to another user and user-1 is not added to it, so the server refuses its
    // requests.
    const QString team = api.addTeam(u"owner-2"_s, u"Team"_s);
    api.addUserWithToken(u"owner-2"_s);
    SyncDevice& a = device(u"device-a"_s);

    // Lost access leaves the run as an exception instead of becoming one more entry in
    // failedPhases.
    EXPECT_THROW(fullSync(a, team), qm::WorkspaceAccessRevokedException);
    // Links follow tags, so a count of zero shows that the run stopped before them.
    EXPECT_EQ(api.callCount(key("GET", u"/links"_s)), 0);
    EXPECT_EQ(api.callCount(key("POST", u"/devices"_s)), 0);
}

// Covers two things at once: a team run leaves the device endpoints alone, and texts the server
// has cleared disappear locally.
TEST_F(FullSyncServiceTest, ATeamWorkspaceSyncsNoDevicesAndDropsClearedTexts) {
    const QString team = api.addTeam(user(), u"Team"_s);
    api.seedLink(QJsonObject{{"id", "team-link"},
                             {"user_id", user()},
                             {"workspace_id", team},
                             {"url", "https://example.test/team"},
                             {"body_hash", "b1"}});
    api.seedLocaleText(u"team-link"_s, u"de"_s, QJsonObject{{"body_hash", "b1"}, {"title", "Neu"}});
    api.seedLink(QJsonObject{{"id", "cleared-link"},
                             {"user_id", user()},
                             {"workspace_id", team},
                             {"url", "https://example.test/cleared"}});
    // The server now has no texts for this link, while the device is given a stale one below.
    api.clearLocaleTexts(u"cleared-link"_s);
    SyncDevice& a = device(u"device-a"_s);
    qm::WorkspacesCompanion workspace;
    workspace.id = team;
    workspace.kind = u"team"_s;
    workspace.ownerId = user();
    runTask(a.db->workspacesDao().upsertWorkspace(workspace));
    // Planted before the link itself has been pulled, so the check at the end proves that the run
    // removed it.
    runTask(a.db->execute(u"INSERT INTO link_locale_texts (link_id, locale, body_hash) VALUES "
                          u"('cleared-link', 'de', 'old')"_s));

    const qm::SyncResult result = fullSync(a, team);

    EXPECT_TRUE(result.success);
    // The devices phase still reports its progress although it sends nothing, so observers see the
    // same first step for either kind of workspace.
    EXPECT_EQ(a.progress.first(), (std::pair<QString, double>{u"devices"_s, 0.05}));
    EXPECT_EQ(api.callCount(key("POST", u"/devices"_s)), 0);
    EXPECT_EQ(api.callCount(key("GET", u"/devices"_s)), 0);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM link_locale_texts WHERE link_id = 'cleared-link'"_s), 0);
    EXPECT_EQ(
        count(a, u"SELECT COUNT(*) FROM link_locale_texts WHERE link_id = 'team-link' AND title = 'Neu'"_s),
        1);
}

// One blocked and one acceptable link wait to be pushed in the same run.
TEST_F(FullSyncServiceTest, ABlockedUrlMarksTheLinksAndFailsTheLinksPhase) {
    SyncDevice& a = device(u"device-a"_s);
    addLocalLink(a, u"local-1"_s, u"hash-1"_s, u"https://blocked.test/1"_s);
    addLocalLink(a, u"local-2"_s, u"hash-2"_s, u"https://fine.test/2"_s);
    api.blockUrl(u"https://blocked.test/1"_s);

    const qm::SyncResult result = fullSync(a);

    EXPECT_EQ(result.failedPhases, QStringList{u"links"_s});
    EXPECT_EQ(
        count(a, u"SELECT COUNT(*) FROM links WHERE id = 'local-1' AND sync_blocked_reason IS NOT NULL"_s),
        1);
    // The acceptable link is not stamped either, so after this run both still count as unsynced.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE synced_at IS NOT NULL"_s), 0);
}

TEST_F(FullSyncServiceTest, LocalOnlyChangesArePushedAndStamped) {
    SyncDevice& a = device(u"device-a"_s);
    addLocalLink(a, u"local-1"_s, u"hash-1"_s, u"https://example.test/1"_s);

    const qm::SyncResult result = fullSync(a);

    EXPECT_TRUE(result.success);
    // An empty object means the server does not know the id, so this shows that the push arrived.
    EXPECT_FALSE(api.link(u"local-1"_s).isEmpty());
    EXPECT_EQ(api.link(u"local-1"_s).value("workspace_id"_L1).toString(), personal);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE synced_at IS NOT NULL"_s), 1);
    // A second run has nothing left to push.
    const int batches = api.callCount(key("POST", u"/links/batch"_s));
    // The number of batches is compared with the one noted before, not with a fixed figure. The
    // stamp from the first run is what marks the link as already sent.
    ASSERT_TRUE(fullSync(a).success);
    EXPECT_EQ(api.callCount(key("POST", u"/links/batch"_s)), batches);
}

// One malformed row in each pull of a full sync (links, tags, read states) and one row stamped in the
// server's future: the run completes with every phase ok, the good rows arrive, and the recorded cursor
// does not pass the server's clock.
TEST_F(FullSyncServiceTest, MalformedServerRowsAreSkippedAndTheRunCompletes) {
    SyncDevice& a = device(u"device-a"_s);
    // The server's own clock serves as the time of the good rows and as server_time in all three
    // answers.
    const QString now = api.now().toUTC().toString(Qt::ISODateWithMs);
    auto link = [&](const QString& id, const QString& updatedAt) {
        return QJsonObject{{"id", id},         {"user_id", user()},  {"workspace_id", personal},
                           {"url", "https://example.test/" + id}, {"title", "Title " + id},
                           {"updated_at", updatedAt}, {"created_at", now}, {"version", 1}};
    };
    // An otherwise valid link with an object where a text belongs; this row is kept, not dropped.
    QJsonObject badState = link(u"bad-state"_s, now);
    badState.insert("ai_processing_state", QJsonObject{});
    // No further page, so a single scripted answer covers the whole pull.
    const QJsonObject meta{{"has_more", false}, {"next_cursor", QJsonValue()}};
    // Of the four entries only the bare 5 is no object; the other three are stored, including the
    // one dated 2099.
    api.scriptFaults(key("GET", u"/links"_s),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{
                         {"data", QJsonArray{5, link(u"good"_s, now), badState,
                                             link(u"future"_s, u"2099-01-01T00:00:00.000Z"_s)}},
                         {"meta", meta},
                         {"server_time", now}}))});
    // A tag without a name and a bare number surround the one usable tag, so the reader has to
    // carry on after a bad row as well as before one.
    api.scriptFaults(key("GET", u"/tags"_s),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{
                         {"data", QJsonArray{QJsonObject{{"id", "null-name"}, {"name", QJsonValue()}},
                                             QJsonObject{{"id", "t-good"}, {"name", "good"}, {"workspace_id", personal}},
                                             7}},
                         {"meta", meta},
                         {"server_time", now}}))});
    // The first record has a number as its link id. The second refers to the link "good", which
    // the links pull has already brought in.
    api.scriptFaults(key("GET", u"/link-user-state"_s),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{
                         {"records", QJsonArray{QJsonObject{{"link_id", 99}, {"is_read", true}},
                                                QJsonObject{{"link_id", "good"}, {"is_read", true}}}},
                         {"server_time", now}}))});

    const qm::SyncResult result = fullSync(a);
    EXPECT_TRUE(result.success) << result.failedPhases.join(u',').toStdString();
    // Needs both pulls to have worked: the link from one and its read mark from the other.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links WHERE id = 'good' AND is_read = 1"_s), 1);
    // The page's own reader takes a value of the wrong type in a text field as its text form; a row it
    // cannot read at all (the number in the list) is left out.
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links"_s), 3);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM tags WHERE id = 't-good'"_s), 1);
    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM tags WHERE id = 'null-name'"_s), 0);
    const std::optional<qm::SyncMetaData> meta2 =
        runTask(a.db->syncMetaDao().getSyncMeta(u"device-a"_s, user(), personal));
    // Both levels are checked before the time is read, since either may be absent.
    ASSERT_TRUE(meta2 && meta2->lastSyncAt);
    // Taking the newest updated_at as the cursor would put it in 2099, and later pulls would pass
    // over every change made before then.
    EXPECT_LE(*meta2->lastSyncAt, api.now()) << "the cursor moved into the server's future";
}

} // namespace
} // namespace qmtest

