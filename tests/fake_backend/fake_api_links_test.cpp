/*
 * Exercises links and the data around them: copies, translations, imports, tags, read state,
 * categories, extension routes, batch writes and seed documents. Most tests start from one private
 * English link owned by user-1 and a team that user-1 owns, then send a request and compare the
 * answer with the rows read directly from `api`. The tests of seed loading and of token lifetime
 * build a backend of their own, since a seed also sets the clock, users or token rules.
 */
#include "api_fixture.h"

#include "fakes/backend/fake_auth_registry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qmtest;

namespace {

// Later tests lean on the values seeded here: "en" makes a translation into English refusable,
// is_private shows whether a copy keeps the flag, and the URL is the one an import must recognise.
class FakeApiLinksTest : public ApiFixture {
protected:
    QString team;
    void SetUp() override {
        // Has to run first: an override replaces the base SetUp, and the team and link below need
        // the user it creates.
        ApiFixture::SetUp();
        team = api.addTeam("user-1", "Team");
        api.seedLink({{"id", "l1"},
                      {"user_id", "user-1"},
                      {"url", "https://a.test/"},
                      {"content_hash", "h"},
                      {"title", "A"},
                      {"content_language", "en"},
                      {"is_private", true}});
    }
};

TEST_F(FakeApiLinksTest, CopyAndMoveRespectTheTargetWorkspace) {
    // The original stays where it is, so the copy must get an id of its own, and preserve_private
    // carries the private flag over.
    const auto copy = post("/links/l1/copy", {{"target_workspace_id", team}, {"preserve_private", true}});
    ASSERT_EQ(copy.status, 200);
    EXPECT_NE(copy.json()["data"]["id"].toString(), "l1");
    EXPECT_EQ(copy.json()["data"]["workspace_id"].toString(), team);
    EXPECT_TRUE(copy.json()["data"]["is_private"].toBool());

    // The copy made above already sits in the team, so a second one is refused, even though
    // preserve_private differs this time.
    const auto again = post("/links/l1/copy", {{"target_workspace_id", team}, {"preserve_private", false}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.json()["error"]["code"].toString(), "link_already_in_workspace");
    // A workspace that does not exist for the caller gives the same code as one whose access was
    // withdrawn.
    EXPECT_EQ(
        post("/links/l1/move", {{"target_workspace_id", "elsewhere"}}).json()["error"]["code"].toString(),
        "workspace_access_revoked");
}

TEST_F(FakeApiLinksTest, TranslationLanguageAndSpeech) {
    // The seeded link is already in English, so there is nothing to translate.
    EXPECT_EQ(post("/links/l1/translation", {{"locale", "en"}}).json()["error"]["code"].toString(),
              "same_language");
    const auto translated = post("/links/l1/translation", {{"locale", "de"}});
    EXPECT_EQ(translated.json()["locale"].toString(), "de");
    EXPECT_TRUE(translated.json().toObject().contains("source_language"));
    // The new text now travels with the link pages of that locale.
    EXPECT_EQ(get("/links?limit=500&locale=de").json()["link_locale_text"][0]["link_id"].toString(), "l1");

    // A link without a version counts as version 1, so the change below would then have to make it
    // 2.
    const int versionBefore = api.link("l1").value("version").toInt(1);
    EXPECT_EQ(post("/links/l1/language", {{"content_language", QJsonValue(QJsonValue::Null)}}).status, 200);
    // The key must still be there and hold null: isNull() is false for a key that is missing from
    // the object.
    EXPECT_TRUE(api.link("l1").value("content_language").isNull());
    // A change made on the server raises the version, so that clients can tell it from what they last saw.
    EXPECT_EQ(api.link("l1").value("version").toInt(), versionBefore + 1);

    // The answer holds a complete URL that is fetched without auth headers, as a player would do
    // it.
    const auto speech = post("/links/l1/speech", {{"locale", "de"}, {"source", "translation"}});
    const auto audio = fetch("GET", QUrl(speech.json()["signed_url"].toString()));
    EXPECT_EQ(audio.status, 200);
    EXPECT_FALSE(audio.body.isEmpty());
}

TEST_F(FakeApiLinksTest, ImportSkipsKnownUrls) {
    const QJsonObject exportDocument{{"links", QJsonArray{QJsonObject{{"url", "https://a.test/"}},
                                                          QJsonObject{{"url", "https://b.test/"}}}}};
    // The first URL belongs to l1 and is skipped, the second is new. Both appear in "items", so 1
    // + 1 = 2, and the user ends up with two links.
    const auto result = post("/links/import", {{"export", exportDocument}, {"process_private", false}});
    EXPECT_EQ(result.json()["imported"].toInt(), 1);
    EXPECT_EQ(result.json()["skipped"].toInt(), 1);
    EXPECT_EQ(result.json()["items"].toArray().size(), 2);
    EXPECT_EQ(get("/links").json()["data"].toArray().size(), 2);
}

TEST_F(FakeApiLinksTest, TagNamesAreUniquePerWorkspaceIgnoringCase) {
    api.seedTag({{"id", "t1"}, {"user_id", "user-1"}, {"name", "News"}});
    // "news" clashes with the stored "News" and is left out without failing the batch, so "Tech"
    // still gets in and the count is 1.
    const auto result =
        post("/tags/batch", {{"records", QJsonArray{QJsonObject{{"id", "t2"}, {"name", "news"}},
                                                    QJsonObject{{"id", "t3"}, {"name", "Tech"}}}}});
    EXPECT_EQ(result.json()["upserted"].toInt(), 1);
    EXPECT_TRUE(api.tag("t2").isEmpty());
    // Neither the request nor the record names a workspace, so the tag lands in the caller's
    // personal one.
    EXPECT_EQ(api.tag("t3").value("workspace_id").toString(), personal);
    // In another workspace the same name is free.
    EXPECT_EQ(post("/tags/batch?workspace_id=" + team,
                   {{"records", QJsonArray{QJsonObject{{"id", "t4"}, {"name", "NEWS"}}}}})
                  .json()["upserted"]
                  .toInt(),
              1);
}

TEST_F(FakeApiLinksTest, LinkUserStateIsPersonalAndStampedByTheServer) {
    // Fixes the clock so that the stamp on the stored record can be compared as text.
    api.setNow(QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC));
    // The record carries no updated_at: the server sets it, while the version 2 sent by the client
    // is kept.
    const auto stored =
        post("/link-user-state/batch",
             {{"records", QJsonArray{QJsonObject{{"link_id", "l1"}, {"is_read", true}, {"version", 2}}}}});
    EXPECT_EQ(stored.json()["upserted"].toInt(), 1);
    // The cutoff is one day before the fixed time, so the record just stored passes the filter.
    const auto mine = get("/link-user-state?updated_after=2026-03-31T00:00:00.000Z");
    EXPECT_EQ(mine.json()["records"][0]["updated_at"].toString(), "2026-04-01T00:00:00.000Z");
    EXPECT_EQ(mine.json()["records"][0]["version"].toInt(), 2);
    // The read flag is stored apart from the link, yet the link listing shows it to its owner.
    EXPECT_TRUE(get("/links").json()["data"][0]["is_read"].toBool());
    // Another member of the same workspace has no read state.
    api.addMember(team, "user-2");
    EXPECT_TRUE(
        fetch("GET", mobile("/link-user-state"), authOf("user-2")).json()["records"].toArray().isEmpty());
}

TEST_F(FakeApiLinksTest, GlobalCategoriesAreNamedInTheLocale) {
    api.seedGlobalCategory({{"id", "g1"},
                            {"canonical_key", "technology"},
                            {"name", "Technology"},
                            {"translations", QJsonObject{{"de", "Technik"}}}});
    // The name comes from "translations" when it has the requested locale; without a locale the
    // fake answers as "en" with the plain name.
    EXPECT_EQ(get("/global-categories?locale=de").json()["data"][0]["name"].toString(), "Technik");
    EXPECT_EQ(get("/global-categories").json()["data"][0]["name"].toString(), "Technology");
    EXPECT_EQ(get("/global-categories").json()["meta"]["locale"].toString(), "en");
}

TEST_F(FakeApiLinksTest, ExtensionRoutesShareTheState) {
    api.seedTag({{"id", "t1"}, {"user_id", "user-1"}, {"name", "news"}});
    // This link refers to the tag by its name in ai_tags, not by its id, and that is what
    // link_count counts below.
    api.seedLink(
        {{"id", "l2"}, {"user_id", "user-1"}, {"url", "https://c.test/"}, {"ai_tags", QJsonArray{"news"}}});
    const auto links = fetch("GET", api.url("/api/v1/ext/links?limit=1"), auth);
    ASSERT_EQ(links.status, 200);
    EXPECT_EQ(links.json()["data"].toArray().size(), 1);
    // Two links exist and one was returned, so a cursor is handed out for the rest.
    EXPECT_EQ(links.json()["meta"]["next_cursor"].toString(), "1");
    // Of the two links only l1 was seeded as private, so the filter leaves one even with a limit
    // of 5.
    EXPECT_EQ(fetch("GET", api.url("/api/v1/ext/links?limit=5&is_private=true"), auth)
                  .json()["data"]
                  .toArray()
                  .size(),
              1);
    EXPECT_EQ(fetch("GET", api.url("/api/v1/ext/tags"), auth).json()["data"][0]["link_count"].toInt(), 1);
    EXPECT_EQ(fetch("GET", api.url("/api/v1/ext/links")).status, 401);
}

TEST_F(FakeApiLinksTest, SeedDocumentLoadsUsersTeamsAndRows) {
    // A second backend keeps the seed apart from the fixture's rows. It never listens, since
    // loading and reading need no server.
    FakeApiBackend seeded;
    QString error;
    ASSERT_TRUE(seeded.loadSeed(
        QJsonObject{{"now", "2026-05-01T10:00:00Z"},
                    {"users", QJsonArray{QJsonObject{
                                  {"id", "u"}, {"workspace_id", "ws-u"}, {"tokens", QJsonArray{"tk"}}}}},
                    {"teams", QJsonArray{QJsonObject{{"id", "tm"}, {"name", "T"}, {"owner_id", "u"}}}},
                    {"links", QJsonArray{QJsonObject{{"id", "x"}, {"user_id", "u"}}}}},
        &error))
        << error.toStdString();
    EXPECT_EQ(seeded.auth().userForToken("tk"), QString("u"));
    EXPECT_EQ(seeded.personalWorkspaceId("u"), "ws-u");
    // The seeded link names just its user, so it takes that user's workspace.
    EXPECT_EQ(seeded.link("x").value("workspace_id").toString(), "ws-u");
    // The link's stamp comes from the seed's "now", written out with milliseconds.
    EXPECT_EQ(seeded.link("x").value("updated_at").toString(), "2026-05-01T10:00:00.000Z");
    // The seed lists no members for the team; being its owner is enough for access.
    EXPECT_TRUE(seeded.canAccess("u", "tm"));
    // A time that cannot be parsed makes the whole load report failure.
    EXPECT_FALSE(seeded.loadSeed(QJsonObject{{"now", "soon"}}, &error));
}

} // namespace

namespace {

// A batch upsert writes into the workspace the caller may write; an id is no way into another one.
TEST_F(FakeApiLinksTest, BatchUpsertsNeverOverwriteRowsOfAWorkspaceTheCallerMayNotWrite) {
    api.seedLink({{"id", "team-link"}, {"user_id", "user-1"}, {"workspace_id", team}, {"title", "Ours"}});
    api.seedTag({{"id", "team-tag"}, {"user_id", "user-1"}, {"workspace_id", team}, {"name", "ours"}});
    // A valid user who is not in the team, so what holds the writes back is the workspace and not
    // the token.
    const auto stranger = authOf("user-2");
    auto headers = stranger;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Wraps one record in the batch format; the path may carry a query, which the last call uses
    // to name the team.
    const auto upsert = [&](const QString& path, const QJsonObject& record) {
        return fetch(
            "POST", mobile(path), headers,
            QJsonDocument(QJsonObject{{"records", QJsonArray{record}}}).toJson(QJsonDocument::Compact));
    };
    const auto links =
        upsert("/links/batch", {{"id", "team-link"}, {"title", "Hijacked"}, {"url", "https://x.test/"}});
    ASSERT_EQ(links.status, 200);
    // The batch still answers 200 when a record is passed over, so the test relies on the count
    // and on the stored row instead of the status.
    EXPECT_EQ(links.json()["upserted"].toInt(), 0);
    EXPECT_EQ(api.link("team-link").value("workspace_id").toString(), team);
    EXPECT_EQ(api.link("team-link").value("title").toString(), "Ours");
    const auto tags = upsert("/tags/batch", {{"id", "team-tag"}, {"name", "hijacked"}});
    ASSERT_EQ(tags.status, 200);
    EXPECT_EQ(tags.json()["upserted"].toInt(), 0);
    EXPECT_EQ(api.tag("team-tag").value("name").toString(), "ours");

    // A member writes it as before.
    api.addMember(team, "user-2");
    // The same headers now succeed, because membership is looked up per request. The team has to
    // be named in the query for the write to go there.
    EXPECT_EQ(upsert("/links/batch?workspace_id=" + team, {{"id", "team-link"}, {"title", "Edited"}})
                  .json()["upserted"]
                  .toInt(),
              1);
    EXPECT_EQ(api.link("team-link").value("title").toString(), "Edited");
}

// Tokens may expire: an expired one is refused like an unknown one, by the API and for the seed's tokens.
TEST(FakeApiTokens, TokensExpireAfterTheSeededLifetime) {
    FakeApiBackend api;
    ASSERT_TRUE(api.listen());
    // Set before loading, because the seeded token's lifetime starts from this clock; the token
    // issued below then starts at the same moment, 12:00:00.
    api.setNow(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    QString error;
    ASSERT_TRUE(api.loadSeed(
        QJsonObject{{"token_lifetime_seconds", 60},
                    {"users", QJsonArray{QJsonObject{{"id", "u1"}, {"tokens", QJsonArray{"seeded"}}}}}},
        &error))
        << error.toStdString();
    const QString issued = api.issueToken("u1");
    for (const QString& token : {QStringLiteral("seeded"), issued}) {
        const QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", FakeHttpServer::bearer(token)}};
        EXPECT_EQ(fetch("GET", api.url("/api/v1/mobile/teams"), headers).status, 200);
    }
    // Reaches 12:01:00, exactly the end of the 60 seconds, and that moment already counts as
    // expired.
    api.advance(std::chrono::seconds(60));
    for (const QString& token : {QStringLiteral("seeded"), issued}) {
        const QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", FakeHttpServer::bearer(token)}};
        EXPECT_EQ(fetch("GET", api.url("/api/v1/mobile/teams"), headers).status, 401);
    }
    // The lifetime must be a number; text makes the load fail.
    EXPECT_FALSE(api.loadSeed(QJsonObject{{"token_lifetime_seconds", "soon"}}, &error));
}

} // namespace
