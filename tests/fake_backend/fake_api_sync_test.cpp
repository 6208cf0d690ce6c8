/*
 * Checks over HTTP how the fake backend pages, filters, upserts and soft-deletes links, guards
 * workspaces and answers delta and health requests. A test seeds rows or sets modes directly on
 * api, sends a request through the fixture, then compares the JSON answer, and for writes often
 * the state read back from api, with what it expects. The caller is user-1, so rows and teams of
 * other users stand for what it must not see or take over. Tests that expect an exact stamp set
 * the fake's clock before they push.
 */
#include "api_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qmtest;
using namespace std::chrono_literals;

namespace {

// Adds a reader that follows cursors to the end. It reports with EXPECT because gtest's ASSERT
// macros return without a value, which a function returning a list cannot do.
class FakeApiSyncTest : public ApiFixture {
protected:
    // Every id of GET /links, following cursors; the number of requests it took.
    QStringList readAllLinks(const QString& extraQuery, int limit, int* requests) {
        QStringList ids;
        QString cursor;
        *requests = 0;
        while (true) {
            QUrlQuery query;
            query.addQueryItem("limit", QString::number(limit));
            if (!cursor.isEmpty())
                query.addQueryItem("cursor", cursor);
            // extraQuery is joined as it stands, so it must begin with & and be percent-encoded
            // already.
            const auto page = get("/links?" + query.toString(QUrl::FullyEncoded) + extraQuery);
            ++*requests;
            EXPECT_EQ(page.status, 200);
            for (const QJsonValue& row : page.json()["data"].toArray())
                ids.append(row["id"].toString());
            const QJsonValue meta = page.json()["meta"];
            EXPECT_EQ(meta["count"].toInt(), page.json()["data"].toArray().size());
            // The last page has to say so twice, with has_more false and a null next_cursor, so a
            // client that goes by either one stops at the same place.
            if (!meta["has_more"].toBool()) {
                EXPECT_TRUE(meta["next_cursor"].isNull());
                return ids;
            }
            cursor = meta["next_cursor"].toString();
            // Keeps a server that goes on answering has_more from looping the test for ever: the
            // 51st request is the last.
            if (*requests > 50)
                return ids;
        }
    }
};

// If the two ids were equal, code that sent the user id as the workspace id would pass unnoticed.
TEST_F(FakeApiSyncTest, PersonalWorkspaceIdDiffersFromUserId) {
    EXPECT_FALSE(personal.isEmpty());
    EXPECT_NE(personal, "user-1");
    EXPECT_TRUE(api.canAccess("user-1", personal));
}

TEST_F(FakeApiSyncTest, PagingWithCursorsVisitsEveryRowOnceInServerOrder) {
    // Three rows share one timestamp so the id breaks the tie across a page boundary.
    const QDateTime base(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);
    // Seeded in neither time nor id order, so the expected list has to come from the server's sort
    // by updated_at and then id: minute 1 gives a, b, d, and minutes 2 to 5 give c, e, f, g.
    const struct {
        const char* id;
        int minute;
    } rows[] = {{"e", 3}, {"b", 1}, {"d", 1}, {"a", 1}, {"c", 2}, {"f", 4}, {"g", 5}};
    for (const auto& row : rows)
        api.seedLink({{"id", row.id},
                      {"user_id", "user-1"},
                      {"url", QString("https://x.test/") + row.id},
                      {"updated_at", FakeHttpServer::isoTime(base.addSecs(row.minute * 60))}});
    api.seedLink({{"id", "other"}, {"user_id", "user-2"}, {"url", "https://x.test/o"}});

    int requests = 0;
    // Two rows a page give a b, d c, e f and g: four requests. The tie at minute 1 is cut between
    // b and d, so a cursor holding the time alone would lose d or repeat rows. The link of user-2
    // must not appear.
    EXPECT_EQ(readAllLinks({}, 2, &requests), (QStringList{"a", "b", "d", "c", "e", "f", "g"}));
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(readAllLinks({}, 500, &requests).size(), 7);
    EXPECT_EQ(requests, 1);

    // The first three rows all lie at minute 1, so max_updated_at is 10:01, the newest of this
    // page, and not the 10:05 of the whole list.
    const auto page = get("/links?limit=3");
    EXPECT_EQ(page.json()["meta"]["max_updated_at"].toString(), FakeHttpServer::isoTime(base.addSecs(60)));
    EXPECT_EQ(page.json()["server_time"].toString(), api.nowIso());
}

// Rows one millisecond before, at and after the bound show that the comparison keeps milliseconds
// and leaves out an equal time.
TEST_F(FakeApiSyncTest, UpdatedAfterIsStrictlyGreater) {
    const QDateTime t(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);
    api.seedLink(
        {{"id", "before"}, {"user_id", "user-1"}, {"updated_at", FakeHttpServer::isoTime(t.addMSecs(-1))}});
    api.seedLink({{"id", "equal"}, {"user_id", "user-1"}, {"updated_at", FakeHttpServer::isoTime(t)}});
    api.seedLink(
        {{"id", "after"}, {"user_id", "user-1"}, {"updated_at", FakeHttpServer::isoTime(t.addMSecs(1))}});
    int requests = 0;
    QUrlQuery query;
    query.addQueryItem("updated_after", FakeHttpServer::isoTime(t));
    EXPECT_EQ(readAllLinks("&" + query.toString(QUrl::FullyEncoded), 500, &requests), QStringList{"after"});
    // The same instant written with an offset.
    EXPECT_EQ(readAllLinks("&updated_after=2026-01-15T11:00:00%2B01:00", 500, &requests),
              QStringList{"after"});
}

TEST_F(FakeApiSyncTest, BadPagingArgumentsAreRefused) {
    // Other tests page with 500, so 501 is the first limit refused. An unusable limit or time
    // gives 422, while an unreadable cursor, here %% once decoded, gives 400.
    EXPECT_EQ(get("/links?limit=501").status, 422);
    EXPECT_EQ(get("/links?limit=0").status, 422);
    EXPECT_EQ(get("/links?cursor=%25%25").status, 400);
    EXPECT_EQ(get("/links?updated_after=yesterday").status, 422);
}

TEST_F(FakeApiSyncTest, WorkspaceScopeFollowsMembership) {
    const QString owner = "owner-1";
    api.addUser(owner);
    const QString team = api.addTeam(owner, "Team");
    api.seedLink({{"id", "t1"}, {"user_id", owner}, {"workspace_id", team}});
    // user-1 has not joined the team yet and still gets workspace_access_revoked, so the code does
    // not tell a lost membership from one that never was.
    EXPECT_EQ(get("/links?workspace_id=" + team).status, 403);
    EXPECT_EQ(get("/links?workspace_id=" + team).json()["error"]["code"].toString(),
              "workspace_access_revoked");

    api.addMember(team, "user-1");
    const auto page = get("/links?workspace_id=" + team);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.json()["data"][0]["id"].toString(), "t1");

    api.removeMember(team, "user-1");
    // The push holds no records, so the 403 has to come from the membership check and not from a
    // row.
    EXPECT_EQ(post("/links/batch?workspace_id=" + team, {{"records", QJsonArray()}}).status, 403);
}

// The owner of a pushed row is the server's to say: an existing row keeps its owner, a new one is the
// caller's, whatever "user_id" the client sends.
TEST_F(FakeApiSyncTest, APushedRowsOwnerIsNeverTheOneTheClientSends) {
    const QString owner = "owner-1";
    api.addUser(owner);
    const QString team = api.addTeam(owner, "Team");
    api.addMember(team, "user-1");
    api.seedLink({{"id", "theirs"}, {"user_id", owner}, {"workspace_id", team}, {"url", "https://t.test"}});
    api.seedTag({{"id", "their-tag"}, {"user_id", owner}, {"workspace_id", team}, {"name", "t"}});
    // Both rows name the wrong owner: "theirs" claims the caller for a row of owner-1, and "mine"
    // claims owner-1 for a new row.
    const QJsonArray links{QJsonObject{{"id", "theirs"}, {"user_id", "user-1"}, {"title", "Edited"}},
                           QJsonObject{{"id", "mine"}, {"user_id", owner}, {"url", "https://m.test"}}};
    ASSERT_EQ(post("/links/batch?workspace_id=" + team, {{"records", links}}).status, 200);
    EXPECT_EQ(api.state().links.value("theirs").value("user_id").toString(), owner);
    // The new title proves that the row was written, so its unchanged owner is not just the effect
    // of a skipped record.
    EXPECT_EQ(api.state().links.value("theirs").value("title").toString(), "Edited");
    EXPECT_EQ(api.state().links.value("mine").value("user_id").toString(), "user-1");

    const QJsonArray tags{QJsonObject{{"id", "their-tag"}, {"user_id", "user-1"}, {"name", "t2"}},
                          QJsonObject{{"id", "my-tag"}, {"user_id", owner}, {"name", "m"}}};
    ASSERT_EQ(post("/tags/batch?workspace_id=" + team, {{"records", tags}}).status, 200);
    EXPECT_EQ(api.state().tags.value("their-tag").value("user_id").toString(), owner);
    EXPECT_EQ(api.state().tags.value("my-tag").value("user_id").toString(), "user-1");
}

TEST_F(FakeApiSyncTest, BatchUpsertStampsServerTimeAndReportsCollisions) {
    // A fixed clock makes the expected stamp exact; the 2020 time sent with n1 must lose to it.
    api.setNow(QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC));
    api.seedLink({{"id", "old"}, {"user_id", "user-1"}, {"content_hash", "h1"}});
    const QJsonObject body{
        {"records",
         QJsonArray{
             QJsonObject{{"id", "n1"},
                         {"user_id", "user-1"},
                         {"url", "https://n1.test"},
                         {"content_hash", "h2"},
                         {"updated_at", "2020-01-01T00:00:00.000Z"},
                         {"version", 4}},
             QJsonObject{
                 {"id", "n2"}, {"user_id", "user-1"}, {"url", "https://n2.test"}, {"content_hash", "h1"}},
         }}};
    const auto result = post("/links/batch", body);
    ASSERT_EQ(result.status, 200);
    // n2 carries the hash h1 that "old" already holds, so it is dropped and reported with both
    // ids. The request still answers 200, and upserted counts n1 alone.
    EXPECT_EQ(result.json()["upserted"].toInt(), 1);
    EXPECT_EQ(result.json()["content_hash_collisions"][0]["dropped_id"].toString(), "n2");
    EXPECT_EQ(result.json()["content_hash_collisions"][0]["existing_id"].toString(), "old");
    EXPECT_EQ(api.link("n1").value("updated_at").toString(), "2026-02-01T09:00:00.000Z");
    EXPECT_EQ(api.link("n1").value("workspace_id").toString(), personal);
    EXPECT_EQ(api.link("n1").value("version").toInt(), 4);
    EXPECT_TRUE(api.link("n2").isEmpty());

    // With Bump the stored version goes from 4 to 5 although the client sends 4 again. Wrapping
    // puts the answer under "data", so upserted is read one level deeper.
    api.setVersionPolicy(FakeApiBackend::VersionPolicy::Bump);
    api.setBatchAnswerWrapped(true);
    const auto again =
        post("/links/batch", {{"records", QJsonArray{QJsonObject{{"id", "n1"}, {"version", 4}}}}});
    EXPECT_EQ(again.json()["data"]["upserted"].toInt(), 1);
    EXPECT_EQ(api.link("n1").value("version").toInt(), 5);
    // The second push named no url, so a push merges its fields into the stored row instead of
    // replacing it.
    EXPECT_EQ(api.link("n1").value("url").toString(), "https://n1.test");
}

// The allowed row comes first, so a server that stored rows while still checking them would leave
// "ok" behind and fail the last expectation.
TEST_F(FakeApiSyncTest, BlockedUrlRefusesTheWholeBatch) {
    api.blockUrl("https://bad.test/");
    const auto result = post(
        "/links/batch", {{"records", QJsonArray{QJsonObject{{"id", "ok"}, {"url", "https://ok.test/"}},
                                                QJsonObject{{"id", "bad"}, {"url", "https://bad.test/"}}}}});
    EXPECT_EQ(result.status, 422);
    EXPECT_EQ(result.json()["error"]["code"].toString(), "url_blocked");
    EXPECT_EQ(result.json()["error"]["blocked"][0]["url"].toString(), "https://bad.test/");
    EXPECT_TRUE(api.link("ok").isEmpty());
}

TEST_F(FakeApiSyncTest, SoftDeleteBatchModes) {
    struct Case {
        FakeApiBackend::SoftDeleteMode mode;
        int partial;
        int status;
        QJsonObject answer;
        int deletedRows;
    };
    // Three ids are sent and one does not exist, so a full run reports 3 requested and 2 deleted.
    // EmptyObject deletes both rows but answers without counts, and ServerError deletes nothing.
    const Case cases[] = {
        {FakeApiBackend::SoftDeleteMode::Confirm, 0, 200, {{"requested", 3}, {"soft_deleted", 2}}, 2},
        {FakeApiBackend::SoftDeleteMode::Partial, 1, 200, {{"requested", 3}, {"soft_deleted", 1}}, 1},
        {FakeApiBackend::SoftDeleteMode::EmptyObject, 0, 200, {}, 2},
        {FakeApiBackend::SoftDeleteMode::ServerError, 0, 500, {}, 0},
    };
    for (const Case& c : cases) {
        api.reset();
        api.seedLink({{"id", "a"}, {"user_id", "user-1"}});
        api.seedLink({{"id", "b"}, {"user_id", "user-1"}});
        api.setSoftDeleteMode(c.mode, c.partial);
        const auto result = post("/links/soft-delete-batch", {{"ids", QJsonArray{"a", "b", "missing"}}});
        EXPECT_EQ(result.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(result.json().toObject(), c.answer);
        }
        int deleted = 0;
        // Counts the deleted rows without saying which, so Partial may pick either one.
        for (const char* id : {"a", "b"})
            deleted += api.link(id).value("is_deleted").toBool() ? 1 : 0;
        EXPECT_EQ(deleted, c.deletedRows);
    }
    // Deleted rows leave the list and appear in the deleted-id list.
    const auto ids = get("/links?is_deleted=true").json()["data"].toArray();
    // These checks lean on the last case of the loop: ServerError left both "a" and "b" alive.
    // Deleting "a" then puts one row in each list. A case added at the end that deletes rows would
    // break them.
    EXPECT_EQ(ids.size(), 0);
    api.serverDeleteLink("a");
    EXPECT_EQ(get("/links?is_deleted=true").json()["data"][0]["id"].toString(), "a");
    EXPECT_EQ(get("/links").json()["data"].toArray().size(), 1);
}

TEST_F(FakeApiSyncTest, DeltaListsChangesDeletionsAndSwitches) {
    const QDateTime t(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);
    api.seedLink({{"id", "old"}, {"user_id", "user-1"}, {"updated_at", FakeHttpServer::isoTime(t)}});
    // The clock moves past t before the other rows are seeded without a time of their own. "old"
    // sits exactly on the bound and stays out of the delta.
    api.setNow(t.addSecs(60));
    api.seedLink({{"id", "new"}, {"user_id", "user-1"}});
    api.seedTag({{"id", "tag"}, {"user_id", "user-1"}, {"name", "News"}});
    api.seedLink({{"id", "gone"}, {"user_id", "user-1"}});
    api.serverDeleteLink("gone");
    api.seedLocaleText("new", "de", {{"title", "Neu"}});

    const QString query = "/sync/delta?workspace_id=" + personal +
                          "&updated_after=" + QUrl::toPercentEncoding(FakeHttpServer::isoTime(t)) +
                          "&locale=de";
    const auto delta = get(query);
    ASSERT_EQ(delta.status, 200);
    const QJsonValue body = delta.json();
    // "gone" was changed after t as well, but a deleted link is listed by id under "deleted" and
    // not among the links.
    EXPECT_EQ(body["links"].toArray().size(), 1);
    EXPECT_EQ(body["links"][0]["id"].toString(), "new");
    EXPECT_EQ(body["tags"][0]["name"].toString(), "News");
    EXPECT_EQ(body["deleted"]["links"].toArray(), QJsonArray{"gone"});
    EXPECT_EQ(body["link_locale_text"][0]["title"].toString(), "Neu");
    EXPECT_EQ(body["truncated"]["links"], QJsonValue(false));
    EXPECT_EQ(body["truncated"].toObject().size(), 7);
    EXPECT_EQ(body["server_time"].toString(), api.nowIso());

    api.forceDeltaTruncation({"tags"});
    EXPECT_EQ(get(query).json()["truncated"]["tags"], QJsonValue(true));
    // The flag turns into a string here, which lets a client be tested against a "truncated" value
    // that is not a boolean. Each later mode replaces the one before for the same query.
    api.setDeltaMode(FakeApiBackend::DeltaMode::NonBooleanFlag);
    EXPECT_TRUE(get(query).json()["truncated"]["links"].isString());
    api.setDeltaMode(FakeApiBackend::DeltaMode::NotFound);
    EXPECT_EQ(get(query).status, 404);
    api.setDeltaMode(FakeApiBackend::DeltaMode::ServerError);
    EXPECT_EQ(get(query).status, 500);
}

TEST_F(FakeApiSyncTest, CountPathCanSeeMoreThanAThousandChangedLinks) {
    api.seedManyLinks("user-1", {}, 1001);
    int requests = 0;
    // 1001 rows come as 500, 500 and 1, hence three requests.
    EXPECT_EQ(readAllLinks({}, 500, &requests).size(), 1001);
    EXPECT_EQ(requests, 3);
}

TEST_F(FakeApiSyncTest, HealthAnswersWithoutToken) {
    // Uses fetch without headers, so no token goes along. The scripted 503 then shows that the
    // health route can be made to fail like others.
    const auto health = fetch("GET", api.url("/api/v1/health"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json()["version"].toString(), "1.0.0");
    api.scriptStatuses(FakeApiBackend::healthKey(), {503});
    EXPECT_EQ(fetch("GET", api.url("/api/v1/health")).status, 503);
}

} // namespace
