// A signed-in user's link: pushed before the request, handed over after a receive time-out and finished by
// the processing poll; and the push that never succeeds.

#include "processing/processing_fixture.h"

#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/processing_link_poll_merger.h"
#include "data/processing/title_edit_lock.h"
#include "domain/repositories/sync_repository.h"
#include "support/run_task.h"

#include <QTest>

using namespace qm;
using namespace std::chrono_literals;
using proctest::kProcessRoute;
using proctest::SeedLink;
using qmtest::FakeFault;

namespace {

// Runs the processing steps for a signed-in user's link against the fake backend, with the push to
// the server replaced by a scripted one. The fixture seeds the row and builds the service on first
// use, wired to that push and to a list of reported failures. Each test starts processEntry
// without waiting for it, then moves the fake clock through the time-out or the retry waits until
// a result is set. The first test goes on to run the poll merger on the same row, as the handover
// expects.
const QString kUser = QStringLiteral("user-signed-in");

// Answers pushes as the test sets it and counts them. The other operations do nothing, and
// watchSyncStatus returns null, so code under test must not rely on them.
class ScriptedPush final : public SyncRepository {
public:
    QCoro::Task<void> triggerDifferentialSync() override { co_return; }
    QCoro::Task<void> triggerFullSync() override { co_return; }
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString) override {
        ++pushes;
        const bool answer = succeeds;
        co_return answer;
    }
    std::shared_ptr<Watch<SyncStatusEntity>> watchSyncStatus() override { return nullptr; }
    QCoro::Task<void> migrateGuestData(QString) override { co_return; }
    QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() override { co_return {}; }
    QCoro::Task<void> resolveConflict(QString, QString) override { co_return; }

    bool succeeds = true;
    int pushes = 0;
};

class HandoverTest : public proctest::ProcessingFixture {
protected:
    void SetUp() override {
        ProcessingFixture::SetUp();
        // The signed-in user and the row's owner have to be the same for the link to count as this
        // user's own.
        signedInUser = kUser;
        SeedLink link;
        link.userId = kUser;
        seed(link);
    }

    // The environment is put together on the first call and the same service is returned
    // afterwards. It holds a pointer to the push, so a change to `succeeds` still takes effect
    // later.
    ContentProcessingService& signedInService() {
        if (!m_service) {
            ProcessingEnvironment env = environment();
            env.sync = &push;
            env.reportPushFailed = [this](QString linkId, QString userId) -> QCoro::Task<void> {
                // Recorded as link and user, for example link-1/user-signed-in.
                reported << linkId + u'/' + userId;
                co_return;
            };
            m_service = std::make_unique<ContentProcessingService>(*client, makeContentProcessingSteps(env));
        }
        return *m_service;
    }

    ScriptedPush push;
    QStringList reported;

private:
    // Declared last, so it is destroyed before the push it points to.
    std::unique_ptr<ContentProcessingService> m_service;
};

TEST_F(HandoverTest, ReceiveTimeoutHandsTheRowToThePollWhichFinishesIt) {
    client->setProcessReceiveTimeout(5s);
    server.scriptFaults(kProcessRoute, {FakeFault::hang()});
    // Empty until processEntry returns, which keeps "still running" apart from a result of false.
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await signedInService().processEntry(QStringLiteral("link-1"));
    };
    // The coroutine starts at once and runs on after the returned task is dropped. It writes to
    // locals by reference, so the test has to see it finish.
    run();
    // The clock may move only once the request has arrived; the time-out is meant to hit the wait
    // for an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processCalls() == 1; }));
    EXPECT_EQ(push.pushes, 1) << "the row reaches the server before the backend is asked";
    clock.advance(5s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    // A time-out counts as success here: the row stays in processing and is left to the poll.
    EXPECT_TRUE(*result);
    EXPECT_EQ(row(QStringLiteral("link-1"))->aiProcessingState, QStringLiteral("processing"));
    server.dropHeld();

    // The backend finished meanwhile; the poll brings its result.
    const QString token = server.addUserWithToken(kUser);
    // The server's copy is already completed, so the poll's first answer is final and it ends
    // without the clock being moved.
    server.seedLink(QJsonObject{{"id", "link-1"},
                                {"user_id", kUser},
                                {"workspace_id", server.personalWorkspaceId(kUser)},
                                {"url", "https://example.com/article"},
                                {"title", "Finished title"},
                                {"content_summary", "Finished summary"},
                                {"ai_processing_state", "completed"}});
    MobileApiClient::Options options;
    options.retryClock = &clock;
    MobileApiClient api(server.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr,
                        options);
    TitleEditLock lock;
    ProcessingLinkMergeGuard guard;
    ProcessingLinkPollMerger merger(api, *db, clock, lock, guard);
    qmtest::runTask(merger.pollRemoteAiStateIfNeeded(QStringLiteral("link-1"), kUser));
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
    EXPECT_EQ(stored->title, QStringLiteral("Finished title"));
    EXPECT_EQ(stored->contentSummary, QStringLiteral("Finished summary"));
}

TEST_F(HandoverTest, PushThatNeverSucceedsFailsRetryablyWithoutARequest) {
    push.succeeds = false;
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await signedInService().processEntry(QStringLiteral("link-1"));
    };
    run();
    // Waits of 200, 400 and 600 ms after the three tries.
    for (const auto wait : {200ms, 400ms, 600ms}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() > 0; }));
        EXPECT_FALSE(result.has_value());
        clock.advance(wait - 1ms);
        EXPECT_EQ(clock.pendingCount(), 1) << "still waiting";
        clock.advance(1ms);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(push.pushes, 3);
    // One report for the three tries, not one for each.
    EXPECT_EQ(reported, QStringList{QStringLiteral("link-1/") + kUser});
    EXPECT_EQ(processCalls(), 0);
    const auto stored = row(QStringLiteral("link-1"));
    EXPECT_EQ(stored->aiProcessingState, QStringLiteral("failed"));
    // The row keeps the reason for the failure, with the prefix that marks it as one to retry.
    EXPECT_EQ(stored->aiProcessingError, QStringLiteral("retry:remote_push_failed"));
}

} // namespace
