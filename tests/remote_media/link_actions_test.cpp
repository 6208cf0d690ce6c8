/*
 * Tests how links are copied, moved, translated, spoken and imported through the mobile API
 * client, and how a pairing is verified, against a fake backend that records requests and can be
 * told what to answer. A test seeds or scripts the backend first, drives a coroutine to its end,
 * then checks both the result and the exact body that was sent. Some calls go through the remote
 * sources and others straight to the client, where only the request itself matters. The last test
 * needs no backend and reads an import answer directly from JSON.
 */
#include "remote_media_fixture.h"

#include "core/errors/mobile_api_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/network/http_failure.h"
#include "core/network/mobile_links_import_response.h"
#include "data/remote/link_actions_import_remote_source.h"
#include "data/remote/link_actions_remote_source.h"

#include <QJsonArray>

#include <functional>

using namespace qm;
using namespace qmtest;

namespace {

// Adds to the remote media fixture one team workspace and one link in the personal workspace, the
// starting point for the copies, moves and translations below.
class LinkActionsTest : public RemoteMediaFixture {
protected:
    // The base set-up has to run first, because the lines after it already use the backend and the
    // personal workspace id.
    void SetUp() override {
        RemoteMediaFixture::SetUp();
        team = api.addTeam("user-1", "Team", "team-1");
        // Two of these values decide later tests: the content hash is what a second link must
        // share to count as a duplicate, and the language "en" is what makes a translation into
        // "en" fail.
        api.seedLink(QJsonObject{{"id", "link-1"},
                                 {"user_id", "user-1"},
                                 {"workspace_id", personal},
                                 {"url", "https://example.test/a"},
                                 {"title", "A"},
                                 {"content_hash", "hash-a"},
                                 {"content_language", "en"}});
    }
    QJsonObject linkJson(const QString& id) const {
        return QJsonObject{{"id", id}, {"user_id", "user-1"}, {"url", "https://example.test/" + id}};
    }

    // Stays empty until actions() is first called, so the client is read when a test needs it and
    // not while the fixture object is being constructed. Later calls in the same test reuse the
    // same source.
    std::optional<MobileLinkActionsRemoteSource> m_actions;
    MobileLinkActionsRemoteSource& actions() {
        if (!m_actions)
            m_actions.emplace(client);
        return *m_actions;
    }
    QString team;
};

// The copy must come back as a new record with its own id in the target workspace. The body is
// compared as text, so the key order counts as well as the values.
TEST_F(LinkActionsTest, CopySendsTheTargetAndGivesTheNewRecord) {
    const MobileLinkRecord copy = drive(actions().copyLink("link-1", std::nullopt, true, team));
    EXPECT_NE(copy.id(), "link-1");
    EXPECT_EQ(copy.workspaceId(), team);
    EXPECT_EQ(lastBody(key("POST", "/links/{id}/copy")),
              R"({"target_workspace_id":"team-1","preserve_private":true})");
}

// The move endpoint may put its record in "data" either as an object or as a list. Of a list the
// first entry is taken: with "first" and "second" the result is "first". An empty list, null or a
// plain text holds no record and ends as a not-found exception, even though the request itself was
// answered.
TEST_F(LinkActionsTest, TransferAnswersWithObjectOrListInData) {
    struct Case {
        const char* name;
        QJsonValue data;
        std::optional<QString> id; // none: not found
    };
    const Case cases[] = {
        {"object", linkJson("moved"), QStringLiteral("moved")},
        {"list of one", QJsonArray{linkJson("first"), linkJson("second")}, QStringLiteral("first")},
        {"empty list", QJsonArray{}, std::nullopt},
        {"null", QJsonValue(QJsonValue::Null), std::nullopt},
        {"text", QStringLiteral("done"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted answer serves a single request, so every case sets its own before it calls
        // moveLink.
        answerOnce(key("POST", "/links/{id}/move"), QJsonObject{{"data", c.data}});
        if (c.id) {
            EXPECT_EQ(drive(actions().moveLink("link-1", std::nullopt, false, team)).id(), *c.id);
        } else {
            EXPECT_THROW(drive(actions().moveLink("link-1", std::nullopt, false, team)),
                         MobileApiNotFoundException);
        }
    }
}

// The team already holds link-2 with the same url and content hash as link-1, so copying link-1
// there is a conflict. The exception has to carry the id of the link already present, which lets a
// caller point to it.
TEST_F(LinkActionsTest, ALinkAlreadyInTheWorkspaceIsAnApiError) {
    api.seedLink(QJsonObject{{"id", "link-2"},
                             {"user_id", "user-1"},
                             {"workspace_id", team},
                             {"url", "https://example.test/a"},
                             {"content_hash", "hash-a"}});
    try {
        drive(actions().copyLink("link-1", std::nullopt, false, team));
        // Reached only when the call did not throw; without it a copy that wrongly succeeded would
        // pass the test unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.statusCode(), 409);
        EXPECT_EQ(e.code(), "link_already_in_workspace");
        EXPECT_EQ(e.existingLinkId(), "link-2");
    }
}

// None of these may be repeated: a lost answer must not copy, move, import or speak twice.
TEST_F(LinkActionsTest, ActionsAreSentOnceEvenOnA503) {
    struct Case {
        const char* name;
        QString routeKey;
        std::function<QCoro::Task<void>()> call;
    };
    // A local copy that the lambdas can capture by value. A coroutine lambda reads its captures
    // from the closure object, so that object must outlive the running task; the cases array keeps
    // each closure alive until drive returns.
    auto api_ = client;
    const Case cases[] = {
        {"copy", key("POST", "/links/{id}/copy"),
         [api_]() -> QCoro::Task<void> { co_await api_->copyLink("link-1", "team-1", false, {}); }},
        {"move", key("POST", "/links/{id}/move"),
         [api_]() -> QCoro::Task<void> { co_await api_->moveLink("link-1", "team-1", false, {}); }},
        {"speech", key("POST", "/links/{id}/speech"),
         [api_]() -> QCoro::Task<void> { co_await api_->postLinkSpeech("link-1", "en", "original", {}); }},
        {"import", key("POST", "/links/import"),
         [api_]() -> QCoro::Task<void> {
             co_await api_->postLinksImport(std::nullopt, std::nullopt, QStringLiteral("https://x.test"),
                                            false);
         }},
        {"translation", key("POST", "/links/{id}/translation"),
         [api_]() -> QCoro::Task<void> { co_await api_->postLinkTranslation("link-1", "de"); }},
        {"pairing", key("POST", "/pairing/verify"),
         [api_]() -> QCoro::Task<void> { co_await api_->postPairingVerify("session-1", "123456"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three failures followed by a success: a client that retried would raise the call count
        // and could even end without an error, so both the caught 503 and the count of one show
        // that nothing was repeated.
        api.scriptStatuses(c.routeKey, {503, 503, 503, 200});
        try {
            drive(c.call());
            ADD_FAILURE() << "no error";
        } catch (const QuillmereApiException& e) {
            EXPECT_EQ(e.statusCode(), 503);
        }
        EXPECT_EQ(api.callCount(c.routeKey), 1);
        // Drops the answers left in the script, three of the four when the request was sent once.
        api.clearFaults(c.routeKey);
    }
}

// The seeded link is in English, so "de" gives a translated title while "en" asks for the language
// it already has and fails with the code same_language.
TEST_F(LinkActionsTest, TranslationGivesTheAnswerMapOrTheSameLanguageError) {
    const QJsonObject answer = drive(actions().requestTranslation("link-1", "de"));
    EXPECT_EQ(answer.value("title").toString(), "[de] A");
    EXPECT_EQ(answer.value("source_language").toString(), "en");
    EXPECT_EQ(lastBody(key("POST", "/links/{id}/translation")), R"({"locale":"de"})");

    try {
        drive(actions().requestTranslation("link-1", "en"));
        ADD_FAILURE() << "no error";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.code(), "same_language");
    }
}

// Clearing the language must send an explicit null; a body without the key would not tell the
// server to remove the stored value. The last check reads the backend's link to see that "fr" is
// gone.
TEST_F(LinkActionsTest, ContentLanguageSendsTheCodeOrNull) {
    drive(actions().setContentLanguage("link-1", QStringLiteral("fr")));
    EXPECT_EQ(lastBody(key("POST", "/links/{id}/language")), R"({"content_language":"fr"})");
    drive(actions().setContentLanguage("link-1", std::nullopt));
    EXPECT_EQ(lastBody(key("POST", "/links/{id}/language")), R"({"content_language":null})");
    EXPECT_TRUE(api.link("link-1").value("content_language").isNull());
}

TEST_F(LinkActionsTest, SpeechGivesTheAnswerMap) {
    const QJsonObject answer = drive(client->postLinkSpeech("link-1", "de", "translation", {}));
    EXPECT_TRUE(answer.value("signed_url").toString().contains("/signed/"));
    EXPECT_EQ(lastBody(key("POST", "/links/{id}/speech")), R"({"locale":"de","source":"translation"})");
}

// Cancels a request that is already on its way. The failure must arrive as an HttpFailure of kind
// cancel, not as an API error.
TEST_F(LinkActionsTest, ACancelledSpeechRequestFailsWithTheCancellation) {
    const QString route = key("POST", "/links/{id}/speech");
    api.scriptFaults(route, {FakeFault::hang()});
    CancelToken token;
    // The task starts running at once, before anything waits for it, so the request can reach the
    // server while the test still holds the token.
    auto task = client->postLinkSpeech("link-1", "de", "original", token);
    // Runs the event loop until the backend holds the request; cancelling sooner could stop it
    // before it was sent, and the call count below would not be one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.heldCount() == 1; }, 10000));
    token.cancel();
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "no error";
    } catch (const HttpFailure& e) {
        EXPECT_EQ(e.kind(), HttpClientException::Kind::cancel);
    }
    EXPECT_EQ(api.callCount(route), 1);
}

TEST_F(LinkActionsTest, PairingVerifySendsSessionAndCode) {
    drive(client->postPairingVerify("session-1", "123456"));
    EXPECT_EQ(lastBody(key("POST", "/pairing/verify")),
              R"({"pairing_session_id":"session-1","code":"123456"})");
    ASSERT_EQ(api.state().pairingVerifications.size(), 1);
}

// Absent options leave their keys out of the body instead of sending null, while process_private
// is sent even when it is false.
TEST_F(LinkActionsTest, ImportWithOnlyASourceUrlSendsNoWorkspaceOrExport) {
    MobileLinksImportRemoteSource importer(client);
    const LinksImportSummary summary = drive(
        importer.importLinks(std::nullopt, false, QStringLiteral("https://example.test/new"), std::nullopt));
    EXPECT_EQ(lastBody(key("POST", "/links/import")),
              R"({"source_url":"https://example.test/new","process_private":false})");
    EXPECT_EQ(summary.imported(), 1);
    EXPECT_EQ(summary.skipped(), 0);
}

TEST_F(LinkActionsTest, ImportSendsTheExportDocumentInItsOwnKeyOrder) {
    OrderedJsonObject document;
    // An ordered object is needed here because QJsonObject sorts its keys and would put "links"
    // before "schema_version".
    document.insert("schema_version", "1");
    document.insert("links", QJsonArray{QJsonObject{{"url", "https://example.test/a"}},
                                        QJsonObject{{"url", "https://example.test/b"}}});
    MobileLinksImportRemoteSource importer(client);
    const LinksImportSummary summary = drive(importer.importLinks(document, true, std::nullopt, team));
    EXPECT_EQ(
        lastBody(key("POST", "/links/import")),
        R"({"workspace_id":"team-1","export":{"schema_version":"1","links":[{"url":"https://example.test/a"},)"
        R"({"url":"https://example.test/b"}]},"process_private":true})");
    EXPECT_EQ(summary.imported(), 2);
}

// Counts may be missing or null and then read as zero, and fractions are rounded, so 2.6 becomes
// 3. A value of the wrong type fails the whole import instead of being skipped.
TEST_F(LinkActionsTest, ImportAnswersAreReadStrictly) {
    MobileLinksImportRemoteSource importer(client);
    auto run = [&] {
        return drive(
            importer.importLinks(std::nullopt, false, QStringLiteral("https://x.test"), std::nullopt));
    };
    api.setImportAnswer(QJsonObject{});
    const auto zeros = run().fields();
    EXPECT_EQ(std::tuple(zeros.imported, zeros.skipped, zeros.gotContent, zeros.aiProcessed),
              std::tuple(0, 0, 0, 0));

    api.setImportAnswer(
        QJsonObject{{"imported", 2.6}, {"skipped", 1}, {"got_content", QJsonValue()}, {"ai_processed", 4}});
    const auto rounded = run().fields();
    EXPECT_EQ(std::tuple(rounded.imported, rounded.skipped, rounded.gotContent, rounded.aiProcessed),
              std::tuple(3, 1, 0, 4));

    // A count given as text, items that are not a list, and an item whose url is a number.
    const QJsonObject broken[] = {
        {{"imported", "2"}},
        {{"items", QJsonObject{}}},
        {{"items", QJsonArray{QJsonObject{{"url", 5}}}}},
    };
    for (const QJsonObject& answer : broken) {
        SCOPED_TRACE(QJsonDocument(answer).toJson().toStdString());
        api.setImportAnswer(answer);
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const MalformedDataException& e) {
            // Just the first broken answer has its message checked; for the other two the
            // exception type is enough.
            if (answer.contains("imported")) {
                EXPECT_EQ(e.message(), "Expected int-compatible JSON value, got 2");
            }
        }
    }
}

// Of the three entries the number 7 is dropped, which leaves two items. Flags are read more
// loosely than counts: the text "true" and the number 1 both mean true. The empty object still
// counts as an item, with empty texts for its missing url and status.
TEST(MobileLinksImportResponseTest, ReadsItemsAndSkipsNonObjects) {
    const auto response = MobileLinksImportResponse::fromJson(
        QJsonObject{{"imported", 1},
                    {"items", QJsonArray{7,
                                         QJsonObject{{"url", "https://a.test"},
                                                     {"status", "imported"},
                                                     {"link_id", "l1"},
                                                     {"content_hash", QJsonValue()},
                                                     {"got_content", "true"},
                                                     {"ai_processed", 1}},
                                         QJsonObject{}}}});
    ASSERT_EQ(response.items().size(), 2);
    const MobileLinksImportItem& item = response.items()[0];
    EXPECT_EQ(item.url, "https://a.test");
    EXPECT_EQ(item.linkId, "l1");
    EXPECT_EQ(item.contentHash, std::nullopt);
    EXPECT_TRUE(item.gotContent);
    EXPECT_TRUE(item.aiProcessed);
    EXPECT_EQ(response.items()[1].url, "");
    EXPECT_EQ(response.items()[1].status, "");
}

} // namespace
