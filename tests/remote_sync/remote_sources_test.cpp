/*
 * Runs the remote sources for links, tags, link user state, categories and devices against the
 * fake backend over the shared client. A test seeds rows or scripts answers in api, makes a source
 * call, then compares its result with the request log and with what the backend stored. Scripted
 * faults are used up by the route's requests in order, so a fault's place in the list decides
 * which chunk or single delete it hits. Seeding and scripting therefore come before the call they
 * should affect, and resetTransport() separates phases that count requests.
 */
#include "remote_sync_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_content_hash_collision.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"

using namespace qm;
using namespace qmtest;

namespace {

// Holds ready link and tag sources; the tests of the other sources build theirs on the same
// client.
class RemoteSourcesTest : public RemoteSyncFixture {
protected:
    void SetUp() override {
        // The base has to run first: client is null until it has built it, and both sources take
        // it in their constructors.
        RemoteSyncFixture::SetUp();
        links = std::make_unique<MobileLinkRemoteSourceImpl>(client);
        tags = std::make_unique<MobileTagRemoteSource>(client);
    }

    // Builds a row whose id carries its index padded to five digits, so 500 gives "new-00500" and
    // a test can tell which chunk a row went into. The insertion order matters, because the chunk
    // test compares the start of the request body as text. Without a hash the field is sent as
    // JSON null, which keeps generated rows from colliding with each other.
    static OrderedJsonObject linkMap(int i, const QString& hash = {}) {
        OrderedJsonObject map;
        map.insert("id", QStringLiteral("new-%1").arg(i, 5, 10, QLatin1Char('0')));
        map.insert("user_id", "user-1");
        map.insert("url", QStringLiteral("https://example.test/new/%1").arg(i));
        map.insert("content_hash", hash.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(hash));
        return map;
    }
    static QList<OrderedJsonObject> linkMaps(int count) {
        QList<OrderedJsonObject> maps;
        for (int i = 0; i < count; ++i)
            maps.append(linkMap(i));
        return maps;
    }
    // Gives the number of entries in each request to the route, in sending order. Soft deletes
    // carry their entries under "ids" and upserts under "records", so the key is picked per
    // request.
    QList<int> batchSizes(const QString& route) const {
        QList<int> sizes;
        for (const auto& request : api.requestsTo(route))
            sizes.append(int(request.json()[request.json().toObject().contains("ids") ? "ids" : "records"]
                                 .toArray()
                                 .size()));
        return sizes;
    }
    // Stores links del-0, del-1 and so on in the personal workspace and returns their ids in that
    // order, which the soft delete tests compare with the confirmed list.
    QStringList seedLiveLinks(int count) {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("del-%1").arg(i);
            api.seedLink(QJsonObject{{"id", id},
                                     {"user_id", "user-1"},
                                     {"workspace_id", personal},
                                     {"url", "https://e.test/" + id}});
            ids.append(id);
        }
        return ids;
    }

    std::unique_ptr<MobileLinkRemoteSourceImpl> links;
    std::unique_ptr<MobileTagRemoteSource> tags;
};

// The result is the sum over the chunks: 500 + 500 + 201 = 1201 stored rows.
TEST_F(RemoteSourcesTest, UpsertsInOrderedChunksOfFiveHundred) {
    EXPECT_EQ(runTask(links->upsertBatch(linkMaps(1201), personal)), 1201);
    EXPECT_EQ(batchSizes(key("POST", "/links/batch")), (QList<int>{500, 500, 201}));
    const auto requests = api.requestsTo(key("POST", "/links/batch"));
    // Chunk two begins at row 500, and chunk three at row 1000, so its entry 200 is row 1200, the
    // last one. Together the two checks show that no row is skipped or sent twice at a chunk
    // border.
    EXPECT_EQ(requests[1].json()["records"][0]["id"].toString(), "new-00500");
    EXPECT_EQ(requests[2].json()["records"][200]["id"].toString(), "new-01200");
    EXPECT_EQ(requests[0].queryValueOr("workspace_id"), personal);
    // Pushed rows keep their own key order on the wire.
    EXPECT_TRUE(requests[0].body.startsWith(R"({"records":[{"id":"new-00000","user_id":"user-1","url")"));

    // Clears the request log, so the zero below shows that an empty batch returns 0 without any
    // request.
    api.resetTransport();
    EXPECT_EQ(runTask(links->upsertBatch({}, personal)), 0);
    EXPECT_EQ(api.totalRequestCount(), 0);
}

// Row 0 collides with the stored "old" in the first chunk, so there is a collision to report by
// the time the second chunk fails. The failure has to win: the exception reaches the caller and
// the callback stays silent.
TEST_F(RemoteSourcesTest, FailingMiddleChunkFailsTheCallAndReportsNoCollision) {
    api.seedLink(QJsonObject{
        {"id", "old"}, {"user_id", "user-1"}, {"workspace_id", personal}, {"content_hash", "h1"}});
    QList<OrderedJsonObject> rows = linkMaps(1201);
    rows[0] = linkMap(0, "h1");
    // The first request passes through to the backend and the second is answered 409. The call
    // count of 2 below shows both that the 409 is not retried and that the third chunk is not
    // sent.
    api.scriptFaults(key("POST", "/links/batch"), {FakeFault::pass(), FakeFault::status(409)});
    int calls = 0;
    auto callback = [&calls](const QList<MobileContentHashCollision>&) { ++calls; };
    try {
        runTask(links->upsertBatch(rows, personal, callback));
        FAIL() << "no failure";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.statusCode(), 409);
    }
    EXPECT_EQ(api.callCount(key("POST", "/links/batch")), 2);
    EXPECT_EQ(calls, 0);
    // The first chunk stays stored.
    EXPECT_FALSE(api.link("new-00499").isEmpty());
    // Row 499 is the last of the first chunk and row 500 the first of the failed one, so the pair
    // marks exactly where storing stopped.
    EXPECT_TRUE(api.link("new-00500").isEmpty());
}

// The 1001 rows go out as 500, 500 and 1. The collisions sit in row 0 and row 1000, that is in the
// first and the last chunk, so a callback run per chunk would be seen as two calls with one entry
// each.
TEST_F(RemoteSourcesTest, CollisionsOfAllChunksReachTheCallbackOnceAfterTheLast) {
    api.seedLink(QJsonObject{
        {"id", "old1"}, {"user_id", "user-1"}, {"workspace_id", personal}, {"content_hash", "h1"}});
    api.seedLink(QJsonObject{
        {"id", "old2"}, {"user_id", "user-1"}, {"workspace_id", personal}, {"content_hash", "h2"}});
    QList<OrderedJsonObject> rows = linkMaps(1001);
    rows[0] = linkMap(0, "h1");
    rows[1000] = linkMap(1000, "h2");
    QList<MobileContentHashCollision> seen;
    int calls = 0;
    int requestsAtCall = 0;
    auto callback = [&](const QList<MobileContentHashCollision>& collisions) {
        ++calls;
        seen = collisions;
        // Taken inside the callback, since a count read after the call could not show whether the
        // callback ran before the last chunk was answered.
        requestsAtCall = api.callCount(key("POST", "/links/batch"));
    };
    // Dropped rows do not count as stored: 1001 - 2 = 999.
    EXPECT_EQ(runTask(links->upsertBatch(rows, personal, callback)), 999);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(requestsAtCall, 3);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].droppedId(), "new-00000");
    EXPECT_EQ(seen[0].existingId(), std::optional<QString>("old1"));
    EXPECT_EQ(seen[1].droppedId(), "new-01000");
    // Without a callback the collisions are dropped silently.
    EXPECT_NO_THROW(runTask(links->upsertBatch({linkMap(7, "h1")}, personal)));
}

// One blocked URL among three rows fails the whole call, and the exception carries the server's
// list so that a caller can tell which row was refused. The single request shows that a 422 is not
// retried.
TEST_F(RemoteSourcesTest, BlockedUrlsFailWithTheBlockedList) {
    QList<OrderedJsonObject> rows = linkMaps(3);
    api.blockUrl("https://example.test/new/1");
    try {
        runTask(links->upsertBatch(rows, personal));
        FAIL() << "no failure";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.statusCode(), 422);
        EXPECT_EQ(e.code(), std::optional<QString>("url_blocked"));
        ASSERT_TRUE(e.blocked());
        ASSERT_EQ(e.blocked()->size(), 1);
        EXPECT_EQ(e.blocked()->first().value("url").toString(), "https://example.test/new/1");
    }
    EXPECT_EQ(api.callCount(key("POST", "/links/batch")), 1);
}

// A batch answer gives only counts, not ids. If it confirms fewer than were asked for, the source
// cannot know which ones are done and deletes every id of the batch singly: with 2 of 3 confirmed
// it sends 3 single deletes, not 1. An answer without counts and a server error lead to the same
// fallback.
TEST_F(RemoteSourcesTest, SoftDeleteConfirmsOnlyWhatTheServerAccountsFor) {
    struct Case {
        const char* name;
        FakeApiBackend::SoftDeleteMode mode;
        int partial;
        int singles;
    };
    const QList<Case> cases{
        {"full confirmation", FakeApiBackend::SoftDeleteMode::Confirm, 0, 0},
        {"partial count", FakeApiBackend::SoftDeleteMode::Partial, 2, 3},
        {"empty object", FakeApiBackend::SoftDeleteMode::EmptyObject, 0, 3},
        {"server error", FakeApiBackend::SoftDeleteMode::ServerError, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case seeds the same three ids and expects its own number of single deletes, so
        // neither rows nor logged requests may carry over from the case before.
        api.reset();
        api.resetTransport();
        const QStringList ids = seedLiveLinks(3);
        api.setSoftDeleteMode(c.mode, c.partial);
        // drive() moves the fake clock on, so a retry wait after the server error can end. The ids
        // must come back in the order they were passed in, whichever way they were confirmed.
        EXPECT_EQ(drive(links->softDeleteBatch(ids, personal)), ids);
        EXPECT_EQ(api.callCount(key("DELETE", "/links/{id}")), c.singles);
        for (const QString& id : ids)
            EXPECT_TRUE(api.link(id).value("is_deleted").toBool());
    }
}

// A failed single delete is not thrown; its id is just left out of the result, and the ids after
// it are still tried. Callers must therefore compare the result with what they passed in.
TEST_F(RemoteSourcesTest, FailedSingleDeleteLeavesItsIdUnconfirmed) {
    const QStringList ids = seedLiveLinks(3);
    api.setSoftDeleteMode(FakeApiBackend::SoftDeleteMode::Partial, 2);
    // Single deletes follow the order of the ids, so the 409 hits ids[1], while ids[2] is past the
    // end of the script and is answered normally.
    api.scriptFaults(key("DELETE", "/links/{id}"), {FakeFault::pass(), FakeFault::status(409)});
    EXPECT_EQ(runTask(links->softDeleteBatch(ids, personal)), (QStringList{ids[0], ids[2]}));

    api.resetTransport();
    // The empty object has no counts, which sends the tag source to single deletes as well. The
    // first of these, for t1, gets the 409, so only t2 is confirmed.
    api.scriptFaults(key("POST", "/tags/soft-delete-batch"),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{}))});
    api.scriptFaults(key("DELETE", "/tags/{id}"), {FakeFault::status(409)});
    api.seedTag(QJsonObject{{"id", "t1"}, {"user_id", "user-1"}, {"name", "a"}, {"workspace_id", personal}});
    api.seedTag(QJsonObject{{"id", "t2"}, {"user_id", "user-1"}, {"name", "b"}, {"workspace_id", personal}});
    EXPECT_EQ(runTask(tags->softDeleteBatch({"t1", "t2"}, personal)), QStringList{"t2"});
}

// None of the 1001 ids exists in the backend, yet all are confirmed: the source goes by the counts
// alone, and in each scripted answer "soft_deleted" equals "requested".
TEST_F(RemoteSourcesTest, SoftDeleteGoesInChunksAndStopsOnUnreadableAnswers) {
    QStringList ids;
    for (int i = 0; i < 1001; ++i)
        ids.append(QStringLiteral("missing-%1").arg(i));
    api.setSoftDeleteMode(FakeApiBackend::SoftDeleteMode::EmptyObject);
    api.scriptFaults(
        key("POST", "/links/soft-delete-batch"),
        {FakeFault::respond(FakeHttpResponse::json(QJsonObject{{"requested", 500}, {"soft_deleted", 500}})),
         FakeFault::respond(FakeHttpResponse::json(QJsonObject{{"requested", 500}, {"soft_deleted", 500}})),
         FakeFault::respond(FakeHttpResponse::json(QJsonObject{{"requested", 1}, {"soft_deleted", 1}}))});
    EXPECT_EQ(runTask(links->softDeleteBatch(ids, personal)).size(), 1001);
    EXPECT_EQ(batchSizes(key("POST", "/links/soft-delete-batch")), (QList<int>{500, 500, 1}));

    // A count that is present but of the wrong type is treated differently from a missing one.
    // Here "requested" is a text, and the call throws instead of falling back to single deletes.
    answerOnce(key("POST", "/links/soft-delete-batch"), QJsonObject{{"requested", "1"}, {"soft_deleted", 1}});
    EXPECT_THROW(runTask(links->softDeleteBatch({"x"}, personal)), MalformedDataException);
    EXPECT_TRUE(runTask(links->softDeleteBatch({}, personal)).isEmpty());
}

// The tag source turns a failure into a NetworkException with a fixed message per operation and
// keeps the original as its cause; the link source lets the API exception through. Code that
// handles errors from both has to look at the cause for tags.
TEST_F(RemoteSourcesTest, TagFailuresAreWrappedAndLinkFailuresAreNot) {
    api.scriptStatuses(key("GET", "/tags"), {409});
    try {
        runTask(tags->fetchChangesSinceWithMeta(api.now(), personal));
        FAIL() << "no failure";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Fetch tag changes failed");
        EXPECT_THROW(std::rethrow_exception(e.cause()), QuillmereApiException);
    }
    api.scriptStatuses(key("GET", "/links"), {409});
    EXPECT_THROW(runTask(links->fetchChangesSinceWithMeta(api.now(), personal)), QuillmereApiException);
    // "data" is an object where a list of rows is expected, so the failure arises while reading a
    // successful answer. It is wrapped like a refused request, but with a MalformedDataException
    // as its cause.
    answerOnce(key("GET", "/tags"), QJsonObject{{"data", QJsonObject{}}});
    try {
        runTask(tags->fetchAllWithMeta(personal));
        ADD_FAILURE() << "a malformed page was read";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Fetch all tags failed");
        EXPECT_THROW(std::rethrow_exception(e.cause()), MalformedDataException);
    }
    api.scriptStatuses(key("POST", "/tags/batch"), {409});
    try {
        // One empty row is enough to make the source send a request, which the scripted 409 then
        // answers.
        runTask(tags->upsertBatch({OrderedJsonObject()}, personal));
        FAIL() << "no failure";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Upsert tag batch failed");
    }
}

TEST_F(RemoteSourcesTest, RowsReachSyncAsMaps) {
    api.seedLink(QJsonObject{
        {"id", "a"}, {"user_id", "user-1"}, {"workspace_id", personal}, {"ai_tags", QJsonArray{"a", "b"}}});
    api.seedLink(QJsonObject{
        {"id", "b"}, {"user_id", "user-1"}, {"workspace_id", personal}, {"ai_tags", QJsonArray{}}});
    api.seedLocaleText("a", "de", QJsonObject{{"title", "Titel"}});
    const auto page = runTask(links->fetchAllWithMeta(personal));
    ASSERT_EQ(page.records.size(), 2);
    // The row maps hold "ai_tags" as one text, not as a list: ["a","b"] becomes "a,b", and an
    // empty list becomes null.
    for (const auto& row : page.records)
        EXPECT_EQ(row.value(u"ai_tags"),
                  row.value(u"id") == "a" ? QJsonValue("a,b") : QJsonValue(QJsonValue::Null));
    // The text is seeded for "de", the content locale the fixture gives the client.
    ASSERT_EQ(page.linkLocaleTexts.size(), 1);
    EXPECT_EQ(page.linkLocaleTexts[0].value(u"title"), "Titel");
    EXPECT_EQ(page.serverTime, api.now());

    api.seedTag(QJsonObject{{"id", "t"}, {"user_id", "user-1"}, {"name", "n"}, {"workspace_id", personal}});
    const auto tagPage = runTask(tags->fetchAllWithMeta(personal));
    ASSERT_EQ(tagPage.records.size(), 1);
    // Compares the order of the keys too, and includes columns that were not seeded, such as
    // "version".
    EXPECT_EQ(tagPage.records[0].keys(), (QStringList{"id", "user_id", "name", "workspace_id", "is_deleted",
                                                      "deleted_at", "created_at", "updated_at", "version"}));

    api.serverDeleteLink("b");
    EXPECT_EQ(runTask(links->fetchDeletedIds(personal)), QStringList{"b"});
}

// The comparison is strict: 1000 changed links do not exceed a threshold of 1000, but 1001 do.
TEST_F(RemoteSourcesTest, DiffExceedsOnlyAboveTheThreshold) {
    const auto since = api.now().addSecs(-1);
    api.seedManyLinks("user-1", personal, 1000);
    EXPECT_FALSE(runTask(links->remoteLinkDiffExceeds(since, 1000, personal)));
    api.seedManyLinks("user-1", personal, 1001);
    EXPECT_TRUE(runTask(links->remoteLinkDiffExceeds(since, 1000, personal)));
    // Also shows that the second seeding left 1001 links rather than 2001, since a larger number
    // would exceed this threshold.
    EXPECT_FALSE(runTask(links->remoteLinkDiffExceeds(since, 1001, personal)));
}

TEST_F(RemoteSourcesTest, LinkUserStateCategoriesAndDevices) {
    MobileLinkUserStateRemoteSourceImpl states(client);
    api.seedLink(QJsonObject{{"id", "a"}, {"user_id", "user-1"}, {"workspace_id", personal}});
    QList<OrderedJsonObject> records;
    for (int i = 0; i < 501; ++i) {
        OrderedJsonObject record;
        // Only record 0 belongs to a stored link. The upsert still reports all 501, while the
        // later fetch returns just the state of "a".
        record.insert("link_id", i == 0 ? QStringLiteral("a") : QStringLiteral("s%1").arg(i));
        record.insert("is_read", true);
        record.insert("version", 1);
        records.append(record);
    }
    EXPECT_EQ(runTask(states.upsertBatch(records, personal)), 501);
    EXPECT_EQ(batchSizes(key("POST", "/link-user-state/batch")), (QList<int>{500, 1}));
    const auto page = runTask(states.fetchChangesSinceWithMeta(api.now().addSecs(-5), personal));
    ASSERT_EQ(page.records.size(), 1);
    EXPECT_EQ(page.records[0].value(u"link_id"), "a");
    EXPECT_EQ(page.serverTime, api.now());
    EXPECT_TRUE(page.linkLocaleTexts.isEmpty());

    MobileCategoryRemoteSourceImpl categories(client);
    // The name is a single space. A blank name gives way to the canonical key, so the catalogue
    // shows "k".
    api.seedGlobalCategory(QJsonObject{{"id", "g"}, {"canonical_key", "k"}, {"name", " "}});
    const auto catalogue = runTask(categories.fetchGlobalCatalogue("fr"));
    ASSERT_EQ(catalogue.size(), 1);
    EXPECT_EQ(catalogue[0].value(u"name"), "k");

    MobileDeviceRemoteSourceImpl devices(client);
    // Makes the backend answer with an id other than the one sent. The caller must go on with the
    // returned row, because the local id is not the one the server uses.
    api.setDeviceIdOverride(QStringLiteral("server-id"));
    OrderedJsonObject device;
    device.insert("id", "local-id");
    device.insert("user_id", "user-1");
    device.insert("device_name", "Desk");
    device.insert("platform", "linux");
    EXPECT_EQ(runTask(devices.upsert(device)).value(u"id"), "server-id");
    const auto all = runTask(devices.fetchAll());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].value(u"device_name"), "Desk");
    // A numeric id is refused rather than turned into text, and the device source throws the
    // reading error unwrapped.
    answerOnce(key("GET", "/devices"), QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}}}});
    EXPECT_THROW(runTask(devices.fetchAll()), MalformedDataException);
}

} // namespace
