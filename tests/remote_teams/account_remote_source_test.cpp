/*
 * Tests the remote sources for account merging, the profile and the settings, which sit on top of
 * the API client, against a fake backend with two users. Merge tests cover how refusals become
 * exceptions and how a ticket is polled until it reaches a final status. The cached reads of
 * storage usage and settings run through the same checks from one table: how long a value stays
 * fresh, shared requests, failures and user switches. Caches and polls share the fixture's fake
 * clock, so a test moves time by hand with `advance`, or lets `drive` do it while a task waits.
 */
#include "remote_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/mobile_account_records.h"
#include "core/utils/app_logger.h"
#include "data/remote/mobile_account_link_remote_source_impl.h"
#include "data/remote/mobile_profile_remote_source_impl.h"
#include "data/remote/mobile_settings_remote_source_impl.h"
#include "data/remote/remote_error_summary.h"

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

class AccountRemoteSourceTest : public RemoteSourceTest {
protected:
    void SetUp() override {
        // Has to come first: the base creates `client`, which is dereferenced below, and signs in
        // user-a. As members of the derived class, the three sources are also destroyed before the
        // client, user and clock they were built with.
        RemoteSourceTest::SetUp();
        accountLink = std::make_unique<MobileAccountLinkRemoteSourceImpl>(*client, clock);
        profile = std::make_unique<MobileProfileRemoteSourceImpl>(*client, user, clock);
        settings = std::make_unique<MobileSettingsRemoteSourceImpl>(*client, user, clock);
    }

    std::unique_ptr<MobileAccountLinkRemoteSourceImpl> accountLink;
    std::unique_ptr<MobileProfileRemoteSourceImpl> profile;
    std::unique_ptr<MobileSettingsRemoteSourceImpl> settings;
};

// The merge refusal codes become their own exceptions, carrying the API error's message and the API error.
template <typename E> void expectRefusal(QCoro::Task<AccountMergeTicketCreated> task, const QString& code) {
    const E refusal = failureOf<E>(std::move(task));
    EXPECT_EQ(refusal.message(), QStringLiteral("Ticket refused: ") + code);
    // The cause is held as an exception pointer, and rethrowing it is the way to see its type. The
    // last handler turns any other type into a test failure.
    try {
        std::rethrow_exception(refusal.cause());
    } catch (const QuillmereApiException& api) {
        EXPECT_EQ(api.code(), code);
    } catch (...) {
        ADD_FAILURE() << "the cause is not the API error";
    }
}

TEST_F(AccountRemoteSourceTest, MergeRefusalsBecomeMergeExceptions) {
    EXPECT_FALSE(runTask(accountLink->createMergeTicket(QStringLiteral("google"))).ticketId().isEmpty());

    api.setTicketCreateError(QStringLiteral("merge_disabled"));
    expectRefusal<MergeDisabledException>(accountLink->createMergeTicket("google"), "merge_disabled");
    api.setTicketCreateError(QStringLiteral("merge_already_in_flight"));
    expectRefusal<MergeAlreadyInFlightException>(accountLink->createMergeTicket("google"),
                                                 "merge_already_in_flight");
    api.setTicketCreateError(QStringLiteral("recent_auth_required"));
    expectRefusal<RecentAuthRequiredException>(accountLink->createMergeTicket("apple"),
                                               "recent_auth_required");

    // A code without an exception of its own stays the plain API error, with the code still
    // readable.
    api.setTicketCreateError(QStringLiteral("something_else"));
    EXPECT_EQ(failureOf<QuillmereApiException>(accountLink->createMergeTicket("google")).code(),
              "something_else");
    // Clears the refusal, which otherwise stays set from call to call, so that the scripted 503 is
    // the only thing that can fail the next request.
    api.setTicketCreateError(std::nullopt);
    api.scriptFaults(FakeApiBackend::key("POST", "/account-link/tickets"), {FakeFault::status(503)});
    // Earlier tickets in this test are already in the log, so the check is for one more request
    // than before. A repeat after the 503 would show as two.
    const int before = calls("POST", QStringLiteral("/account-link/tickets"));
    const auto noCode = failureOf<QuillmereApiException>(accountLink->createMergeTicket("google"));
    EXPECT_EQ(noCode.statusCode(), 503);
    EXPECT_EQ(calls("POST", QStringLiteral("/account-link/tickets")), before + 1) << "sent once";

    EXPECT_EQ(failureOf<QuillmereApiException>(accountLink->cancelMergeTicket("missing")).statusCode(), 404);
}

TEST_F(AccountRemoteSourceTest, MergeExecutionPollsToItsEnd) {
    const QString ticket = runTask(accountLink->createMergeTicket(QStringLiteral("google"))).ticketId();
    // One answer per execute request. The second has no `status`, which must not end the polling;
    // only "merged" does.
    api.scriptTicketExecution(
        {QJsonObject{{"status", "running"}, {"phase", "links"}, {"done", 1}, {"total", 4}},
         QJsonObject{{"done", 2}, {"total", 4}},
         QJsonObject{{"status", "merged"}, {"done", 4}, {"total", 4}}});
    QStringList seen;
    const AccountMergeExecuteResult last =
        drive(accountLink->executeMergeTicketUntilFinal(ticket, [&](const AccountMergeExecuteResult& r) {
            // Each answer is noted as status/phase/done, with "-" for a missing phase. The
            // callback gets the final answer as well as the ones in between.
            seen << r.status() + u'/' + r.phase().value_or("-") + u'/' + QString::number(r.done());
        }));
    EXPECT_EQ(last.status(), "merged");
    EXPECT_EQ(seen, (QStringList{"running/links/1", "/-/2", "merged/-/4"})) << "no status counts as running";
    // Three answers have two waits between them and none after the last. `drive` moves the clock
    // in steps of 100 ms, so each number is the real delay rounded up to the next hundred.
    EXPECT_EQ(waits, (std::vector<qint64>{600, 1000}));

    // A cancelled ticket is final too, and so is "failed" with the server's message.
    runTask(accountLink->cancelMergeTicket(ticket));
    // An empty callback is accepted, and a final first answer ends the polling at once.
    EXPECT_EQ(drive(accountLink->executeMergeTicketUntilFinal(ticket, {})).status(), "cancelled");
}

TEST_F(AccountRemoteSourceTest, MergeExecutionStopsAtAServerErrorAndReportsOnlyASummary) {
    QList<AppLogger::Line> reported;
    // The sink is global and its lambda refers to a local list, so it must be taken out again
    // before the test returns. That happens ahead of the first ASSERT, which could leave the
    // function early.
    AppLogger::setCrashSink([&](const AppLogger::Line& line) { reported << line; });
    const QString ticket = runTask(accountLink->createMergeTicket(QStringLiteral("google"))).ticketId();
    api.scriptTicketExecution({QJsonObject{{"status", "running"}}});
    const QString longMessage(5000, u'x');
    // The first execute request passes through to the "running" answer; the second gets the 502 in
    // its place.
    api.scriptFaults(FakeApiBackend::key("POST", "/account-link/tickets/{id}/execute"),
                     {FakeFault::pass(),
                      FakeFault::respond(FakeHttpResponse::json(
                          502, QJsonObject{{"error", QJsonObject{{"code", "merge_backend_down"},
                                                                 {"message", longMessage},
                                                                 {"details", "secret-internal-trace"}}}}))});
    try {
        drive(accountLink->executeMergeTicketUntilFinal(ticket, {}));
        ADD_FAILURE() << "no failure";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.statusCode(), 502);
    }
    AppLogger::setCrashSink(nullptr);
    // Two requests and no pending timer: the 502 ended the polling, with no retry and no wait left
    // behind.
    EXPECT_EQ(calls("POST", QStringLiteral("/account-link/tickets/{id}/execute")), 2);
    EXPECT_EQ(clock.pendingCount(), 0);
    ASSERT_EQ(reported.size(), 1);
    // The report holds status, code and the start of the message. The 5000 characters are cut so
    // that the whole text stays under 300, and the server's `details` are left out.
    EXPECT_TRUE(reported[0].errorText.startsWith("QuillmereApiException(502) [merge_backend_down]: xxx"));
    EXPECT_LT(reported[0].errorText.size(), 300);
    EXPECT_FALSE(reported[0].errorText.contains("secret-internal-trace"));
}

// Merge results are decoded leniently, unlike the sync answers with their strict types. Missing
// fields become "", 0 or no value, the text "3" is read as 3, 4.7 is cut to 4 and the number 12
// becomes the text "12". An empty status is not final, which is why polling goes on after it.
TEST_F(AccountRemoteSourceTest, ExecuteResultDecoding) {
    const auto bare = MobileMergeExecuteResult::fromJson(QJsonObject{});
    EXPECT_EQ(bare.status, "");
    EXPECT_FALSE(bare.isFinal());
    EXPECT_EQ(bare.done, 0);
    EXPECT_EQ(bare.total, 0);
    EXPECT_FALSE(bare.phase.has_value());
    const auto odd = MobileMergeExecuteResult::fromJson(
        QJsonObject{{"status", "failed"}, {"done", "3"}, {"total", 4.7}, {"error_message", 12}});
    EXPECT_TRUE(odd.isFinal());
    EXPECT_EQ(odd.done, 3);
    EXPECT_EQ(odd.total, 4);
    EXPECT_EQ(odd.errorMessage, "12");
}

TEST_F(AccountRemoteSourceTest, ProfileUpdateAnswersTheRecordInWireOrder) {
    const QJsonObject updated = runTask(profile->updateProfile(QJsonObject{{"display_name", "Renamed"}}));
    EXPECT_EQ(updated.value("display_name").toString(), "Renamed");
    EXPECT_EQ(updated.value("user_id").toString(), "user-a");
    // `isNull` is false for a missing key, so this proves that `avatar_url` is present with a null
    // value. Only the name was sent, yet the whole record of eight fields comes back.
    EXPECT_TRUE(updated.value("avatar_url").isNull());
    EXPECT_EQ(updated.keys().size(), 8);
    const auto sent = api.lastRequestTo(FakeApiBackend::key("PATCH", "/profile"));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->method, "PATCH");
}

// The two cached reads work alike.
struct CachedRead {
    // `path` counts the requests, `freshFor` is the time a value may be reused, and each call of
    // `read` starts a new read through the source.
    const char* name;
    const char* path;
    std::chrono::seconds freshFor;
    std::function<QCoro::Task<QJsonObject>()> read;
};

class CachedReadTest : public AccountRemoteSourceTest {
protected:
    void SetUp() override {
        AccountRemoteSourceTest::SetUp();
        // The two users' settings differ in both fields, so an answer given to the wrong user
        // shows up in a comparison.
        api.state().settings.insert("user-a", QJsonObject{{"user_id", "user-a"}, {"theme_mode", "dark"}});
        api.state().settings.insert("user-b", QJsonObject{{"user_id", "user-b"}, {"theme_mode", "light"}});
        api.setStorageLimit(1000);
    }

    // The lambdas capture the fixture, so the table is good only within the running test.
    std::vector<CachedRead> reads() {
        return {{"storage usage", "/profile/storage-usage",
                 MobileProfileRemoteSourceImpl::kStorageUsageFreshFor,
                 [this] { return profile->getStorageUsage(); }},
                {"settings", "/settings", MobileSettingsRemoteSourceImpl::kSettingsFreshFor,
                 [this] { return settings->getSettings(); }}};
    }
};

TEST_F(CachedReadTest, FreshForItsWindowThenAskedAgain) {
    for (const CachedRead& r : reads()) {
        const int start = calls("GET", r.path);
        const QJsonObject first = runTask(r.read());
        EXPECT_FALSE(first.isEmpty()) << r.name;
        // One second before the end of the window the value is still reused. One second later its
        // age is exactly `freshFor`, and that already counts as stale.
        advance(r.freshFor - 1s);
        EXPECT_EQ(runTask(r.read()), first) << r.name;
        EXPECT_EQ(calls("GET", r.path), start + 1) << r.name << ": inside the window";
        advance(1s);
        runTask(r.read());
        EXPECT_EQ(calls("GET", r.path), start + 2) << r.name << ": after the window";
    }
}

TEST_F(CachedReadTest, ConcurrentReadsShareOneRequestAndFailuresAreNotCached) {
    for (const CachedRead& r : reads()) {
        const QString key = FakeApiBackend::key("GET", r.path);
        // The delay keeps the first request open while the second read starts. QCoro tasks run as
        // soon as they are called, so both reads are under way before either is waited for.
        api.scriptFaults(key, {FakeFault::delayed(40ms)});
        auto one = r.read();
        auto two = r.read();
        const QJsonObject a = runTask(std::move(one));
        const QJsonObject b = runTask(std::move(two));
        EXPECT_EQ(a, b) << r.name;
        EXPECT_EQ(api.callCount(key), 1) << r.name;

        // Makes the value stale, so the 409 reaches the caller and is not covered up by the old
        // value. The clock then stands still, and the next read still asks again: one shared
        // request, one failure and one new answer make three.
        advance(r.freshFor);
        api.scriptFaults(key, {FakeFault::envelope(409, QStringLiteral("conflict"))});
        EXPECT_EQ(failureOf<QuillmereApiException>(r.read()).code(), "conflict") << r.name;
        EXPECT_EQ(runTask(r.read()), a) << r.name << ": the next read asks again";
        EXPECT_EQ(api.callCount(key), 3) << r.name;
    }
}

TEST_F(CachedReadTest, NeverAnsweredToAnotherUser) {
    for (const CachedRead& r : reads()) {
        signIn(QStringLiteral("user-a"));
        const QString key = FakeApiBackend::key("GET", r.path);
        const QJsonObject forA = runTask(r.read());
        signIn(QStringLiteral("user-b"));
        runTask(r.read());
        EXPECT_EQ(api.callCount(key), 2) << r.name << ": the switch dropped A's value";

        // A late answer for B after switching back to A is neither returned nor kept.
        advance(r.freshFor);
        api.scriptFaults(key, {FakeFault::delayed(150ms)});
        auto lateForB = r.read();
        // Waits until B's request has reached the server. Switching sooner could change the user
        // before the request was made, and there would be no late answer to test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return api.callCount(key) == 3; }, 5000));
        signIn(QStringLiteral("user-a"));
        // Started while B's answer is still held back. A has to send a request of its own, the
        // fourth, and must not join the one that is open for B.
        auto forAAgain = r.read();
        EXPECT_EQ(runTask(std::move(forAAgain)), forA) << r.name;
        EXPECT_EQ(failureOf<NetworkException>(std::move(lateForB)).message(),
                  userChangedDuringRequestMessage());
        // By now B's late answer has been dealt with. A's value comes from the cache, so the count
        // stays at four.
        EXPECT_EQ(runTask(r.read()), forA) << r.name << ": B's answer did not replace A's";
        EXPECT_EQ(api.callCount(key), 4) << r.name;
        api.clearLog();
        advance(r.freshFor);
        api.resetTransport();
    }
}

TEST_F(CachedReadTest, SettingsWriteFillsTheCache) {
    const QJsonObject written = runTask(settings->upsertSettings(QJsonObject{{"theme_mode", "system"}}));
    EXPECT_EQ(written.value("theme_mode").toString(), "system");
    // The answer to the write is kept as the current settings, so this read sends no GET.
    EXPECT_EQ(runTask(settings->getSettings()), written);
    EXPECT_EQ(calls("GET", QStringLiteral("/settings")), 0) << "answered from the write";

    // A write whose answer arrives after a user switch is neither kept nor returned.
    api.scriptFaults(FakeApiBackend::key("PUT", "/settings"), {FakeFault::delayed(100ms)});
    auto late = settings->upsertSettings(QJsonObject{{"theme_mode", "dark"}});
    // The second PUT, counting the write above. It must be on its way before the user changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls("PUT", QStringLiteral("/settings")) == 2; }, 5000));
    signIn(QStringLiteral("user-b"));
    EXPECT_EQ(failureOf<NetworkException>(std::move(late)).message(), userChangedDuringRequestMessage());
    EXPECT_EQ(runTask(settings->getSettings()).value("user_id").toString(), "user-b");
}

TEST_F(CachedReadTest, SettingsDataMustBeAnObject) {
    api.scriptFaults(FakeApiBackend::key("GET", "/settings"),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{{"data", QJsonValue::Null}}))});
    EXPECT_THROW(runTask(settings->getSettings()), MalformedDataException);
    // The malformed answer was not cached: this read asks again and gets user-a's seeded settings.
    EXPECT_EQ(runTask(settings->getSettings()).value("theme_mode").toString(), "dark");
}

} // namespace
