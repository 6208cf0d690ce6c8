/*
 * Runs single links through the processing service against a fake backend, then checks the request
 * that went out and the row that was left in the store. A test seeds a row, sets the server's
 * answer or fault, processes the link and reads the row again. The start of the stored error text
 * tells whether the queue gets the link again: "retry:" or "noretry:". Consent, the private-link
 * setting and the locked titles are fixture state, set before the call that should see them.
 */
#include "processing/processing_fixture.h"

#include "core/utils/app_paths.h"
#include "domain/entities/user_entity.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace qm;
using namespace std::chrono_literals;
using proctest::kProcessRoute;
using proctest::SeedLink;
using qmtest::FakeFault;

namespace {

class ContentProcessingTest : public proctest::ProcessingFixture {};

TEST_F(ContentProcessingTest, JsonRequestEnrichesTheRowField) {
    seed({});
    ASSERT_TRUE(process(QStringLiteral("link-1")));

    // Stops the test when nothing was sent, since taking the first element of an empty list is not
    // allowed.
    ASSERT_EQ(processRequests().size(), 1);
    const QJsonObject sent = processRequests().first();
    EXPECT_EQ(sent.value("link_id").toString(), QStringLiteral("link-1"));
    EXPECT_EQ(sent.value("user_id").toString(), QString(kGuestUserId));
    EXPECT_EQ(sent.value("url").toString(), QStringLiteral("https://example.com/article"));
    EXPECT_EQ(sent.value("call_type").toString(), QStringLiteral("website"));
    EXPECT_EQ(sent.value("app_language").toString(), QStringLiteral("de"));
    // The field is left out, not sent as false, when the title is not locked.
    EXPECT_FALSE(sent.contains("title_locked"));
    // The list above holds parsed bodies; the raw request is needed for its header.
    const auto request = server.lastRequestTo(kProcessRoute);
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->header("Content-Type").startsWith("application/json"));

    const auto stored = row(QStringLiteral("link-1"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
    EXPECT_FALSE(stored->aiProcessingError.has_value());
    EXPECT_EQ(stored->title, QStringLiteral("Original title"));
    EXPECT_EQ(stored->description, QStringLiteral("A page about something."));
    EXPECT_EQ(stored->contentSummary, QStringLiteral("Summary."));
    EXPECT_EQ(stored->aiTags, QStringLiteral("news"));
    EXPECT_EQ(stored->aiModelUsed, QStringLiteral("fake-model"));
    EXPECT_EQ(stored->contentLanguage, QStringLiteral("en"));
    EXPECT_TRUE(stored->aiProcessedAt.has_value());
    // The suggested tag was created for the guest and linked to the link.
    ASSERT_EQ(tags.storedTags().size(), 1);
    EXPECT_EQ(tags.storedTags().first().tag.name(), QStringLiteral("news"));
}

TEST_F(ContentProcessingTest, LocalFileGoesAsMultipartWithDataAndFile) {
    // The row stores its path relative to the documents directory: "documents/notes.pdf" stands
    // for the file notes.pdf in this subfolder.
    const QString media = AppPaths::documentsDir() + QStringLiteral("/documents");
    ASSERT_TRUE(QDir().mkpath(media));
    QFile file(media + QStringLiteral("/notes.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 fake body");
    // Closing flushes the bytes to disk, so the service reads the whole file.
    file.close();
    SeedLink link;
    // Without a URL the file is the only content the row has to send.
    link.url.reset();
    link.sourceType = QStringLiteral("document_pdf");
    link.localMediaPath = QStringLiteral("documents/notes.pdf");
    seed(link);

    ASSERT_TRUE(process(QStringLiteral("link-1")));
    const auto request = server.lastRequestTo(kProcessRoute);
    ASSERT_TRUE(request.has_value());
    const QList<qmtest::FakeMultipartPart> parts = request->multipartParts();
    // Guards the indexed access below; the order is fixed, JSON first and the file second.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, QStringLiteral("data"));
    const QJsonObject data = QJsonDocument::fromJson(parts[0].data).object();
    EXPECT_EQ(data.value("call_type").toString(), QStringLiteral("document_pdf"));
    // The local path is not sent; the server gets only the bare file name, in the second part.
    EXPECT_FALSE(data.contains("local_media_path"));
    EXPECT_EQ(parts[1].name, QStringLiteral("file"));
    EXPECT_EQ(parts[1].filename, QStringLiteral("notes.pdf"));
    EXPECT_EQ(parts[1].data, QByteArray("%PDF-1.4 fake body"));
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("completed"));
}

TEST_F(ContentProcessingTest, UnreadableAnswersAreStoredAsPermanentFailures) {
    struct Case {
        const char* name;
        FakeFault fault;
    };
    // The last answer is well-formed JSON that even says "completed", but without its ids it is as
    // unusable as the other two.
    const Case cases[] = {
        {"JSON list", FakeFault::jsonList()},
        {"not JSON", FakeFault::nonJson()},
        {"object without ids",
         FakeFault::respond(qmtest::FakeHttpResponse::json(QJsonObject{{"state", "completed"}}))},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case gets a row of its own, link-1 to link-3, so a failure stored by one cannot
        // affect the next.
        const QString id = seedAs(QStringLiteral("link-%1").arg(++n));
        server.scriptFaults(kProcessRoute, {c.fault});
        EXPECT_FALSE(process(id)) << c.name;
        const auto stored = row(id);
        EXPECT_EQ(stored->aiProcessingState, QStringLiteral("failed")) << c.name;
        EXPECT_EQ(stored->aiProcessingError, QStringLiteral("noretry:backend:Invalid response format"))
            << c.name;
        // The row keeps its content; the failure is recorded only in the state and the error.
        EXPECT_EQ(stored->title, QStringLiteral("Original title")) << c.name;
    }
    // Failed rows with a "noretry:" error are not handed out again, so none of the three is
    // pending.
    EXPECT_TRUE(qmtest::runTask(store->getPendingProcessingIds(kGuestUserId)).isEmpty());
}

TEST_F(ContentProcessingTest, HttpStatusesDecideWhetherTheQueueRetries) {
    struct Case {
        int status;
        QString errorPrefix;
        bool retried;
    };
    // The client errors 400 and 404 are final, while a rate limit or a server error may pass and
    // is worth another try.
    const Case cases[] = {
        {400, QStringLiteral("noretry:http:400:"), false},
        {404, QStringLiteral("noretry:http:404:"), false},
        {429, QStringLiteral("retry:rate_limited:429"), true},
        {500, QStringLiteral("retry:server:500"), true},
        {503, QStringLiteral("retry:server:503"), true},
    };
    for (const Case& c : cases) {
        const QString id = seedAs(QStringLiteral("link-%1").arg(c.status));
        server.scriptStatuses(kProcessRoute, {c.status});
        EXPECT_FALSE(process(id)) << c.status;
        const auto stored = row(id);
        EXPECT_EQ(stored->aiProcessingState, QStringLiteral("failed")) << c.status;
        ASSERT_TRUE(stored->aiProcessingError.has_value()) << c.status;
        // Only the start is compared: it holds the retry decision, the kind of error and the
        // status.
        EXPECT_TRUE(stored->aiProcessingError->startsWith(c.errorPrefix))
            << stored->aiProcessingError->toStdString();
        const QStringList pending = qmtest::runTask(store->getPendingProcessingIds(kGuestUserId));
        // Looks for this id and not for an empty list, because retryable rows from earlier rounds
        // stay pending: in the 503 round link-429 and link-500 are still there.
        EXPECT_EQ(pending.contains(id), c.retried) << c.status;
    }
    // A processing call is sent once whatever the answer.
    EXPECT_EQ(processCalls(), 5);
}

TEST_F(ContentProcessingTest, AKeyTheServerRefusesFailsTheRowWithoutRetry) {
    seed({});
    server.setProcessApiKey(QStringLiteral("another-key"));
    EXPECT_FALSE(process(QStringLiteral("link-1")));
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("failed"));
    ASSERT_TRUE(stored->aiProcessingError.has_value());
    EXPECT_TRUE(stored->aiProcessingError->startsWith(QStringLiteral("noretry:http:401:")))
        << stored->aiProcessingError->toStdString();
    EXPECT_TRUE(qmtest::runTask(store->getPendingProcessingIds(kGuestUserId)).isEmpty());
    // The refused call is counted here but does not appear in processRequests, so the two must not
    // be used in place of each other.
    EXPECT_EQ(processCalls(), 1);
    EXPECT_TRUE(processRequests().isEmpty());
}

TEST_F(ContentProcessingTest, ConnectionFailureIsRetryable) {
    seed({});
    // Closed after seeding, so the call finds no server. There is no HTTP status to judge by, and
    // the error is classed as a network one.
    server.close();
    EXPECT_FALSE(process(QStringLiteral("link-1")));
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("failed"));
    EXPECT_TRUE(stored->aiProcessingError->startsWith(QStringLiteral("retry:network:")))
        << stored->aiProcessingError->toStdString();
}

// A timeout while waiting for the answer is not a failure, since the backend may still be working
// on the link. The call reports true and the row stays in "processing" without an error.
TEST_F(ContentProcessingTest, ReceiveTimeoutHandsTheRowOver) {
    struct Case {
        QString state;
    };
    const Case cases[] = {{QStringLiteral("pending")}, {QStringLiteral("pending_reprocess")}};
    // Measured on the fake clock, so the five seconds pass in one advance below.
    client->setProcessReceiveTimeout(5s);
    int n = 0;
    for (const Case& c : cases) {
        SeedLink link;
        link.state = c.state;
        const QString id = seedAs(QStringLiteral("link-%1").arg(++n), link);
        server.scriptFaults(kProcessRoute, {FakeFault::hang()});
        // Earlier rounds have already added to the count, so arrival is seen as a rise over this
        // value.
        const int before = processCalls();
        std::optional<bool> result;
        // The lambda needs a name that outlives the call: a suspended coroutine still reaches its
        // captures through the lambda object, and a temporary would be gone when it resumes.
        auto run = [&]() -> QCoro::Task<void> { result = co_await service().processEntry(id); };
        run();
        // The clock may move only once the request has reached the server; otherwise the test
        // would not be timing the wait for an answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return processCalls() > before; }));
        clock.advance(5s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
        EXPECT_TRUE(*result) << c.state.toStdString();
        const auto stored = row(id);
        EXPECT_EQ(stored->aiProcessingState, QStringLiteral("processing")) << c.state.toStdString();
        EXPECT_FALSE(stored->aiProcessingError.has_value());
        EXPECT_TRUE(log.contains(QStringLiteral("◀ processEntry HANDOVER (receive timeout): ") + id));
        // Lets go of the hanging request, so the next round starts without it.
        server.dropHeld();
    }
}

TEST_F(ContentProcessingTest, NothingIsSentWithoutConsent) {
    seed({});
    consent = false;
    EXPECT_FALSE(process(QStringLiteral("link-1")));
    EXPECT_EQ(server.totalRequestCount(), 0);
    // The row is left as it was, neither failed nor skipped, so it can still be processed once
    // consent is given.
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("pending"));
}

TEST_F(ContentProcessingTest, PrivateLinkIsSentOnlyWithTheSetting) {
    SeedLink link;
    link.isPrivate = true;
    seed(link);
    // True although nothing was sent: skipping a private link counts as handled, and the state
    // "none" records it.
    EXPECT_TRUE(process(QStringLiteral("link-1")));
    EXPECT_EQ(server.totalRequestCount(), 0);
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("none"));

    SeedLink allowed;
    // A second row is used because the first has already left the pending state.
    allowed.id = QStringLiteral("link-2");
    allowed.isPrivate = true;
    seed(allowed);
    processPrivate = true;
    EXPECT_TRUE(process(QStringLiteral("link-2")));
    EXPECT_EQ(processCalls(), 1);
    EXPECT_EQ(row(QStringLiteral("link-2"))->aiProcessingState, QStringLiteral("completed"));
}

TEST_F(ContentProcessingTest, UserEditsDuringProcessingSurvive) {
    seed({});
    QJsonObject answer{{"link_id", "link-1"},           {"transaction_id", "tx"},
                       {"suggested_title", "AI title"}, {"content_description", "Described."},
                       {"state", "completed"},          {"ai_model_used", "m"}};
    server.setProcessAnswer(answer);
    // The delay leaves time to edit the row between the request and its answer.
    server.scriptFaults(kProcessRoute, {FakeFault::delayed(150ms)});
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await service().processEntry(QStringLiteral("link-1"));
    };
    run();
    // The edit must come after the request has gone out; made earlier, it would not test a change
    // during processing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processCalls() == 1; }));

    // The user renames and stars the link while the backend works.
    LinksCompanion edit;
    // Only the id and the two edited fields are set, as an edit by the user would do.
    edit.id = QStringLiteral("link-1");
    edit.title = QStringLiteral("My own title");
    edit.isFavorite = true;
    ASSERT_TRUE(qmtest::runTask(db->linksDao().updateLink(edit)));

    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    const auto stored = row(QStringLiteral("link-1"));
    // The user's title wins over the suggested "AI title", while the description, which the user
    // did not touch, is still filled from the answer.
    EXPECT_EQ(stored->title, QStringLiteral("My own title"));
    EXPECT_TRUE(stored->isFavorite);
    EXPECT_EQ(stored->description, QStringLiteral("Described."));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
}

TEST_F(ContentProcessingTest, SuggestedTitleIsTakenUnlessBlankOrLocked) {
    struct Case {
        const char* name;
        // A JSON value and not a string, so that one case can send an explicit null.
        QJsonValue suggestion;
        bool locked;
        QString expected;
    };
    const Case cases[] = {
        {"suggestion", QStringLiteral("AI title"), false, QStringLiteral("AI title")},
        {"blank", QStringLiteral("   "), false, QStringLiteral("Original title")},
        {"empty", QStringLiteral(""), false, QStringLiteral("Original title")},
        {"none", QJsonValue(QJsonValue::Null), false, QStringLiteral("Original title")},
        {"locked", QStringLiteral("AI title"), true, QStringLiteral("Original title")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString id = seedAs(QStringLiteral("link-%1").arg(++n));
        // Set before processing, because the lock has to show in the request as well as in the
        // stored title.
        if (c.locked)
            lockedTitles.insert(id);
        // The answer carries the id of this round's row, so it is set anew for each case.
        server.setProcessAnswer(QJsonObject{{"link_id", id},
                                            {"transaction_id", "tx"},
                                            {"suggested_title", c.suggestion},
                                            {"state", "completed"}});
        ASSERT_TRUE(process(id)) << c.name;
        EXPECT_EQ(row(id)->title, c.expected) << c.name;
        // An unlocked request has no such field, and a missing JSON value reads as false, so one
        // comparison covers both cases.
        EXPECT_EQ(processRequests().last().value("title_locked").toBool(), c.locked) << c.name;
    }
}

TEST_F(ContentProcessingTest, PrivateSkipAnswerStoresNone) {
    seed({});
    server.setProcessAnswer(QJsonObject{{"link_id", "link-1"},
                                        {"transaction_id", "tx"},
                                        {"state", "failed"},
                                        {"state_message", "private_link_no_processing"}});
    // The answer says "failed", but this message marks a deliberate skip: the call succeeds and
    // the state becomes "none", as for a private link skipped locally.
    EXPECT_TRUE(process(QStringLiteral("link-1")));
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("none"));
}

TEST_F(ContentProcessingTest, BackendFailureStateIsClassified) {
    seed({});
    server.setProcessAnswer(QJsonObject{{"link_id", "link-1"},
                                        {"transaction_id", "tx"},
                                        {"state", "failed"},
                                        {"state_message", "Validation error: bad url"}});
    EXPECT_FALSE(process(QStringLiteral("link-1")));
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("failed"));
    // The same "failed" state with another message is a real failure; the backend's text is kept
    // whole after the "noretry:backend:" prefix.
    EXPECT_EQ(stored->aiProcessingError, QStringLiteral("noretry:backend:Validation error: bad url"));
}

} // namespace
