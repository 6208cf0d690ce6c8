/*
 * Runs the API client's sync endpoints against a fake backend and checks both what the client
 * sends and how it reads the answers. A test seeds the fake's stored data or scripts answers for a
 * route, runs client coroutines to their end, then compares the result, the exception or the
 * logged requests. Scripted answers take the place of the stored data and are used up one request
 * at a time, in order, so they have to be set before the call they are meant for. Most tests work
 * in the `personal` workspace; an empty string stands for no workspace filter.
 */
#include "remote_sync_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/programming_error.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_global_categories_page.h"
#include "core/models/mobile_link_record.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_tag_record.h"
#include "core/network/mobile_paged_rows.h"

using namespace qm;
using namespace qmtest;

namespace {

class SyncResourceEndpointsTest : public RemoteSyncFixture {
protected:
    // Builds a list answer with the rows under `data` and the paging fields under `meta`. The meta
    // object goes in as given, so a case can leave `has_more` out altogether: with a cursor beside
    // it, a missing `has_more` reads on, where false ends the read.
    QJsonObject page(const QJsonArray& data, const QJsonObject& meta,
                     const QJsonValue& serverTime = {}) const {
        QJsonObject body{{"data", data}, {"meta", meta}};
        if (!serverTime.isUndefined())
            body.insert("server_time", serverTime);
        return body;
    }
    // Gives the parameter names in the order they were sent, for the GET /links request at that
    // place in the log. The request must have been made, since `at` accepts no index past the end.
    QStringList queryKeys(int index) const {
        return api.requestsTo(key("GET", "/links")).at(index).queryKeys();
    }
};

// At 500 rows a page, 1201 links need three requests: 500, 500 and 201. The odd last row proves
// that a partly filled final page is read too, and the first and last ids prove that the pages are
// joined in order.
TEST_F(SyncResourceEndpointsTest, ReadsEveryPageWithCursorsInQueryOrder) {
    api.seedManyLinks("user-1", personal, 1201);
    const auto since = api.now().addSecs(-60);
    const auto rows = runTask(client->getLinksUpdatedAfter(since, personal));
    ASSERT_EQ(rows.data.size(), 1201);
    EXPECT_EQ(rows.data.first().id(), "link-00001");
    EXPECT_EQ(rows.data.last().id(), "link-01201");
    const auto requests = api.requestsTo(key("GET", "/links"));
    ASSERT_EQ(requests.size(), 3);
    // QStringList equality compares order as well as content, so these two checks fix the position
    // of each parameter. From the second request on, `cursor` stands directly after `limit` and
    // the other filters are sent again unchanged.
    EXPECT_EQ(requests[0].queryKeys(), (QStringList{"limit", "updated_after", "locale", "workspace_id"}));
    EXPECT_EQ(requests[1].queryKeys(),
              (QStringList{"limit", "cursor", "updated_after", "locale", "workspace_id"}));
    EXPECT_EQ(requests[0].queryValueOr("limit"), "500");
    EXPECT_EQ(requests[0].queryValueOr("locale"), "de");
    // The time goes out in UTC with three digits of milliseconds and a literal Z, whatever time
    // zone `since` was given in.
    EXPECT_EQ(requests[0].queryValueOr("updated_after"), since.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    EXPECT_EQ(rows.serverTime, api.now());
}

// With an empty workspace the `workspace_id` parameter is dropped, not sent empty. Links still
// carry `locale`, tags carry only `limit`, and the batch write has no query at all. The write is
// sent even though its list is empty, otherwise `at(0)` would find no request.
TEST_F(SyncResourceEndpointsTest, EmptyWorkspaceSendsNoWorkspaceFilter) {
    runTask(client->getLinks(QString()));
    EXPECT_EQ(queryKeys(0), (QStringList{"limit", "locale"}));
    runTask(client->getTags(QString()));
    EXPECT_EQ(api.requestsTo(key("GET", "/tags")).at(0).queryKeys(), (QStringList{"limit"}));
    runTask(client->batchUpsertLinks({}, QString()));
    EXPECT_TRUE(api.requestsTo(key("POST", "/links/batch")).at(0).rawQuery.isEmpty());
}

// Servers that keep saying "more" without moving on must not keep the sync reading forever.
TEST_F(SyncResourceEndpointsTest, PagingAbuseFailsInsteadOfLooping) {
    // One scripted read: the pages are answered in order, and `expectedRequests` is how many the
    // client may ask for. `rows` is compared only when `fails` is false, so the failing cases
    // leave it at 0.
    struct Case {
        const char* name;
        QList<QJsonObject> pages;
        int expectedRequests;
        bool fails;
        int rows;
    };
    const QJsonArray one{QJsonObject{{"id", "a"}, {"user_id", "user-1"}}};
    const QJsonArray two{QJsonObject{{"id", "b"}, {"user_id", "user-1"}}};
    // The rules pinned here: a cursor already seen in the same read is a failure, even with others
    // between (c1, c2, c1 fails after the third answer). `has_more` without a usable cursor fails
    // on an empty page, but ends the read normally when the page has rows. `has_more` false ends
    // the read even if a cursor is given, and an empty page with a new cursor is no reason to
    // stop.
    const QList<Case> cases{
        {"repeated cursor",
         {page(one, {{"has_more", true}, {"next_cursor", "c1"}}),
          page(two, {{"has_more", true}, {"next_cursor", "c1"}})},
         2,
         true,
         0},
        {"cursor cycle",
         {page(one, {{"has_more", true}, {"next_cursor", "c1"}}),
          page(two, {{"has_more", true}, {"next_cursor", "c2"}}),
          page(two, {{"has_more", true}, {"next_cursor", "c1"}})},
         3,
         true,
         0},
        {"has_more with an empty page and no cursor",
         {page({}, {{"has_more", true}, {"next_cursor", QJsonValue()}})},
         1,
         true,
         0},
        {"has_more with an empty page and an empty cursor",
         {page({}, {{"has_more", true}, {"next_cursor", ""}})},
         1,
         true,
         0},
        {"has_more with rows and no cursor ends the read",
         {page(one, {{"has_more", true}, {"next_cursor", ""}})},
         1,
         false,
         1},
        {"cursor without has_more goes on",
         {page(one, {{"next_cursor", "c1"}}),
          page(two, {{"has_more", false}, {"next_cursor", QJsonValue()}})},
         2,
         false,
         2},
        {"cursor with has_more false ends the read",
         {page(one, {{"has_more", false}, {"next_cursor", "c1"}})},
         1,
         false,
         1},
        {"empty page with a new cursor goes on",
         {page({}, {{"has_more", true}, {"next_cursor", "c1"}}), page(two, {{"has_more", false}})},
         2,
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the request count back to zero, so `expectedRequests` holds for this case alone.
        api.resetTransport();
        QList<FakeFault> faults;
        for (const QJsonObject& p : c.pages)
            faults.append(FakeFault::respond(FakeHttpResponse::json(p)));
        api.scriptFaults(key("GET", "/links"), faults);
        if (c.fails) {
            // The server's fault: a failure of the application's kind, which fails the sync phase.
            EXPECT_THROW(runTask(client->getLinks(personal)), NetworkException);
        } else {
            EXPECT_EQ(runTask(client->getLinks(personal)).data.size(), c.rows);
        }
        // The count matters as much as the outcome: a client that gave up too early, or asked once
        // more before failing, could still end with the right exception.
        EXPECT_EQ(api.callCount(key("GET", "/links")), c.expectedRequests);
    }

    // Tags and the capped count must have the same guard as the link list. Here each gets one
    // cursor twice; the count sees a single row per page, far below its cap, so only the repeated
    // cursor can end it.
    api.resetTransport();
    api.scriptFaults(
        key("GET", "/tags"),
        {FakeFault::respond(FakeHttpResponse::json(page({}, {{"has_more", true}, {"next_cursor", "t"}}))),
         FakeFault::respond(FakeHttpResponse::json(page({}, {{"has_more", true}, {"next_cursor", "t"}})))});
    EXPECT_THROW(runTask(client->getTags(personal)), NetworkException);
    api.scriptFaults(
        key("GET", "/links"),
        {FakeFault::respond(FakeHttpResponse::json(page(one, {{"has_more", true}, {"next_cursor", "x"}}))),
         FakeFault::respond(FakeHttpResponse::json(page(one, {{"has_more", true}, {"next_cursor", "x"}})))});
    EXPECT_THROW(runTask(client->countLinksUpdatedAfterCapped(api.now(), personal)), NetworkException);
}

TEST_F(SyncResourceEndpointsTest, KeepsTheLatestServerTimeInEveryForm) {
    // Base time for the five pages below. They give 10:00, no time, 09:00, 11:30 (13:30 at +02:00)
    // and 11:00, so the latest comes neither first nor last, and taking either end would give the
    // wrong answer.
    const QDateTime ten(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);
    const QJsonArray one{QJsonObject{{"id", "a"}, {"user_id", "user-1"}}};
    // Times come as ISO text or as a number of milliseconds since the epoch. Pages one to four
    // read on because of their new cursors; the fifth has an empty meta, which ends the read.
    api.scriptFaults(key("GET", "/links"),
                     {FakeFault::respond(FakeHttpResponse::json(
                          page(one, {{"next_cursor", "1"}}, "2026-01-15T10:00:00.000Z"))),
                      FakeFault::respond(FakeHttpResponse::json(page(one, {{"next_cursor", "2"}}))),
                      FakeFault::respond(FakeHttpResponse::json(
                          page(one, {{"next_cursor", "3"}}, double(ten.addSecs(-3600).toMSecsSinceEpoch())))),
                      // 11:30 in UTC, written with an offset.
                      FakeFault::respond(FakeHttpResponse::json(
                          page(one, {{"next_cursor", "4"}}, "2026-01-15T13:30:00+02:00"))),
                      FakeFault::respond(FakeHttpResponse::json(
                          page(one, {}, double(ten.addSecs(3600).toMSecsSinceEpoch()))))});
    const auto rows = runTask(client->getLinks(personal));
    // The five rows share the id "a" and all of them are kept: joining pages does not remove
    // duplicates.
    EXPECT_EQ(rows.data.size(), 5);
    ASSERT_TRUE(rows.serverTime);
    // 5400 seconds after 10:00 is 11:30, the time that was written with an offset; it has to come
    // back converted to UTC.
    EXPECT_EQ(*rows.serverTime, ten.addSecs(5400));
    EXPECT_EQ(rows.serverTime->timeSpec(), Qt::UTC);
}

// A malformed row of a sync page is left out (and logged); the page's other rows come through.
TEST_F(SyncResourceEndpointsTest, AMalformedRowOfASyncPageIsLeftOut) {
    // The bare number 1 is no row object and is dropped, while the object after it is kept. The
    // answer has no `meta`, which is allowed and ends the read after one page.
    answerOnce(key("GET", "/links"),
               QJsonObject{{"data", QJsonArray{1, QJsonObject{{"id", "a"}, {"user_id", "u"}}}}});
    EXPECT_EQ(runTask(client->getLinks(QString())).data.size(), 1);
    // User state rows come under `records`, not `data`. The first one lacks its `link_id` and is
    // left out.
    answerOnce(key("GET", "/link-user-state"),
               QJsonObject{{"records", QJsonArray{QJsonObject{{"is_read", true}},
                                                   QJsonObject{{"link_id", "a"}, {"is_read", true}}}}});
    EXPECT_EQ(runTask(client->getLinkUserStateUpdatedAfter(QDateTime::currentDateTimeUtc(), QString())).records().size(),
              1);
}

// Every answer that breaks a strict JSON type fails as malformed data: an ordinary failure of that request,
// never a crash, a programming error, or a network failure that sync would retry or hide.
TEST_F(SyncResourceEndpointsTest, StrictTypeViolationsFailAsMalformedData) {
    // `body` is the answer scripted for `route`, and `call` is the client method that must reject
    // it. The client is passed as a parameter and nothing is captured, because a coroutine
    // lambda's captures live in the lambda object and not in the coroutine's own frame.
    struct Case {
        const char* name;
        QString route;
        QJsonValue body;
        std::function<QCoro::Task<void>(MobileApiClient&)> call;
    };
    auto links = [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.getLinks(QString()); };
    auto tags = [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.getTags(QString()); };
    // Digits in text do not pass for a number: `"count": "3"` fails as surely as "x" would. The
    // container has to match as well, and it differs by endpoint: a link by id is read from a list
    // under `data`, its status from an object, so each is given the other's shape.
    const QList<Case> cases{
        {"data an object", key("GET", "/links"), QJsonObject{{"data", QJsonObject{}}}, links},
        {"meta a string", key("GET", "/links"), QJsonObject{{"data", QJsonArray{}}, {"meta", "x"}}, links},
        {"meta count a text", key("GET", "/tags"), QJsonObject{{"meta", QJsonObject{{"count", "3"}}}}, tags},
        {"next_cursor a number", key("GET", "/tags"), QJsonObject{{"meta", QJsonObject{{"next_cursor", 7}}}},
         tags},
        {"body a list", key("GET", "/links"), QJsonArray{}, links},
        {"upserted as text", key("POST", "/links/batch"), QJsonObject{{"upserted", "3"}},
         [](MobileApiClient& c) -> QCoro::Task<void> {
             const QList<OrderedJsonObject> none;
             co_await c.batchUpsertLinks(none, QString());
         }},
        {"tag upserted as text in data", key("POST", "/tags/batch"),
         QJsonObject{{"data", QJsonObject{{"upserted", "1"}}}},
         [](MobileApiClient& c) -> QCoro::Task<void> {
             const QList<OrderedJsonObject> none;
             co_await c.batchUpsertTags(none, QString());
         }},
        {"requested as text", key("POST", "/links/soft-delete-batch"), QJsonObject{{"requested", "1"}},
         [](MobileApiClient& c) -> QCoro::Task<void> {
             const QStringList ids{"a"};
             co_await c.batchSoftDeleteLinks(ids, QString());
         }},
        {"user state upserted as text", key("POST", "/link-user-state/batch"), QJsonObject{{"upserted", "1"}},
         [](MobileApiClient& c) -> QCoro::Task<void> {
             const QList<OrderedJsonObject> none;
             co_await c.batchUpsertLinkUserState(none, QString());
         }},
        {"device id a number", key("GET", "/devices"),
         QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 5}}}}},
         [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.getDevices(); }},
        {"stored device not an object", key("POST", "/devices"), QJsonObject{{"data", QJsonArray{}}},
         [](MobileApiClient& c) -> QCoro::Task<void> {
             const OrderedJsonObject device;
             co_await c.upsertDevice(device);
         }},
        {"deleted id a number", key("GET", "/links"),
         QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}}}},
         [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.getDeletedLinkIds(QString()); }},
        {"link by id data an object", key("GET", "/links/{id}"), QJsonObject{{"data", QJsonObject{}}},
         [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.getLinkById("a"); }},
        {"status data a list", key("GET", "/links/{id}/status"), QJsonObject{{"data", QJsonArray{}}},
         [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.getLinkStatus("a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerOnce(c.route, c.body);
        EXPECT_THROW(runTask(c.call(*client)), MalformedDataException);
        // Nothing left over means the scripted answer really was used, so the exception came from
        // decoding it and not from something before the request. It also keeps one case's answer
        // from reaching the next case on the same route.
        EXPECT_EQ(api.pendingFaultCount(c.route), 0);
    }
}

TEST_F(SyncResourceEndpointsTest, EmptyBodyFailsWithThePath) {
    api.scriptFaults(key("GET", "/devices"), {FakeFault::emptyBody()});
    // Caught by hand because the message and the status are checked too. The status is 200: the
    // HTTP exchange succeeded, and the missing body alone makes it a failure.
    try {
        runTask(client->getDevices());
        FAIL() << "no failure";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.message(), "Empty response body from /devices");
        EXPECT_EQ(e.statusCode(), 200);
    }
}

// The count is capped at 1001, which means "more than a thousand". With 500 rows a page, two pages
// hold exactly 1000, which is not yet over the limit, so a third is read; the result is then 1001
// and not the 1500 rows read, and the remaining 100 are never asked for.
TEST_F(SyncResourceEndpointsTest, CountStopsOnceMoreThanAThousandChanged) {
    const auto since = api.now().addSecs(-1);
    api.seedManyLinks("user-1", personal, 1600);
    EXPECT_EQ(runTask(client->countLinksUpdatedAfterCapped(since, personal)), 1001);
    EXPECT_EQ(api.callCount(key("GET", "/links")), 3);
    // Unlike the link list, the count sends no `locale`.
    EXPECT_FALSE(api.lastRequestTo(key("GET", "/links"))->queryValue("locale"));

    api.resetTransport();
    // The stored links are cleared apart from the transport, so that only the 800 new ones are
    // left to count. Below the cap the exact number comes back.
    api.state().links.clear();
    api.seedManyLinks("user-1", personal, 800);
    EXPECT_EQ(runTask(client->countLinksUpdatedAfterCapped(since, personal)), 800);
    EXPECT_EQ(api.callCount(key("GET", "/links")), 2);
}

// By id, an empty list means not found and the first of several rows wins. For the status, a null
// `data` means not found, whereas a list there is malformed data, as the strict type cases show.
TEST_F(SyncResourceEndpointsTest, SingleLinkReads) {
    answerOnce(key("GET", "/links/{id}"), QJsonObject{{"data", QJsonArray{}}});
    EXPECT_THROW(runTask(client->getLinkById("x")), MobileApiNotFoundException);
    answerOnce(key("GET", "/links/{id}"),
               QJsonObject{{"data", QJsonArray{linkRow("first"), linkRow("second")}}});
    EXPECT_EQ(runTask(client->getLinkById("x")).id(), "first");
    answerOnce(key("GET", "/links/{id}/status"), QJsonObject{{"data", QJsonValue()}});
    EXPECT_THROW(runTask(client->getLinkStatus("x")), MobileApiNotFoundException);
    // No answer is scripted for this read, so it comes from the seeded link.
    api.seedLink(linkRow("l1"));
    EXPECT_EQ(runTask(client->getLinkStatus("l1")).id(), "l1");
}

// An empty locale is sent as "en", not left out. The category has no English translation, so its
// plain `name` comes back, while "de" picks the translated one.
TEST_F(SyncResourceEndpointsTest, GlobalCategoriesDefaultToEnglish) {
    api.seedGlobalCategory(QJsonObject{{"id", "g1"},
                                       {"canonical_key", "news"},
                                       {"name", "News"},
                                       {"translations", QJsonObject{{"de", "Nachrichten"}}}});
    EXPECT_EQ(runTask(client->getGlobalCategories(QString())).data().first().name(), "News");
    EXPECT_EQ(api.lastRequestTo(key("GET", "/global-categories"))->queryValueOr("locale"), "en");
    EXPECT_EQ(runTask(client->getGlobalCategories("de")).data().first().name(), "Nachrichten");
}

TEST_F(SyncResourceEndpointsTest, BatchWritesAreRetriedButDevicesAreSentOnce) {
    // Two 503 answers and then the fake's normal one make three requests; the caller sees only the
    // success.
    api.scriptStatuses(key("POST", "/links/batch"), {503, 503});
    EXPECT_EQ(drive(client->batchUpsertLinks({}, personal)).upserted(), 0);
    EXPECT_EQ(api.callCount(key("POST", "/links/batch")), 3);

    api.scriptStatuses(key("POST", "/devices"), {503});
    OrderedJsonObject device;
    device.insert("id", "d1");
    // A single 503 is enough to fail here. One request in the log proves that the device write was
    // not repeated.
    EXPECT_THROW(drive(client->upsertDevice(device)), QuillmereApiException);
    EXPECT_EQ(api.callCount(key("POST", "/devices")), 1);
}

// The probe looks for a workspace id that is not one of the user's teams. Links offer only the
// team's id and categories fail with 409, so the answer has to come from the seeded tag. In the
// second round links are empty and both other paths fail, which gives no id instead of an
// exception.
TEST_F(SyncResourceEndpointsTest, ProbeSkipsTeamWorkspacesAndFailingPaths) {
    const QString team = api.addTeam("user-1", "Team");
    api.seedLink(QJsonObject{{"id", "t1"}, {"user_id", "user-1"}, {"workspace_id", team}});
    api.seedTag(
        QJsonObject{{"id", "tag1"}, {"user_id", "user-1"}, {"name", "x"}, {"workspace_id", personal}});
    answerOnce(key("GET", "/links"), QJsonObject{{"data", QJsonArray{QJsonObject{{"workspace_id", team}}}}});
    api.scriptStatuses(key("GET", "/categories"), {409});
    EXPECT_EQ(runTask(client->probePersonalWorkspaceId()), std::optional<QString>(personal));
    answerOnce(key("GET", "/links"), QJsonObject{{"data", QJsonArray{}}});
    api.scriptStatuses(key("GET", "/categories"), {409});
    api.scriptStatuses(key("GET", "/tags"), {409});
    EXPECT_EQ(runTask(client->probePersonalWorkspaceId()), std::nullopt);
}

// Without the team list a team's id cannot be told from the personal one, and the seeded team link
// would pass for personal. So the probe gives up before it reads any links, which the count of 0
// confirms.
TEST_F(SyncResourceEndpointsTest, ProbeGivesNothingWhenTheTeamListFails) {
    const QString team = api.addTeam("user-1", "Team");
    api.seedLink(QJsonObject{{"id", "t1"}, {"user_id", "user-1"}, {"workspace_id", team}});
    api.scriptStatuses(key("GET", "/teams"), {404});
    EXPECT_EQ(runTask(client->probePersonalWorkspaceId()), std::nullopt);
    EXPECT_EQ(api.callCount(key("GET", "/links")), 0);
}

} // namespace
