// The application mode over the real processing queue: offline at start, online, queue paused when
// connectivity goes, restarted when it returns (syncing) and back online once the queue is idle.

#include "data/processing/processing_queue_service.h"
#include "processing/fake_interface_monitor.h"

#include "app/log_capture.h"
#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/providers/processing_queue_notifier.h"
#include "presentation/state/settings_auto_gates.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

class AppModeQueueTest : public ::testing::Test {
protected:
    AppModeQueueTest() {
        ConnectivityService::Options options;
        options.clock = &clock;
        options.monitor = std::make_shared<proctest::FakeInterfaceMonitor>();
        connectivity = std::make_unique<ConnectivityService>(
            [this]() -> QCoro::Task<bool> {
                const bool answer = healthy;
                co_return answer;
            },
            options);
        ProcessingQueueSteps steps;
        steps.pendingIds = [this]() -> QCoro::Task<QStringList> {
            const QStringList ids = pending; // QCoro moves from a returned lvalue
            co_return ids;
        };
        steps.processor = [this](QString id) -> QCoro::Task<bool> {
            co_await sleepFor(clock, 1s);
            processed.append(id);
            pending.removeAll(id);
            co_return true;
        };
        steps.staleReset = [this]() -> QCoro::Task<int> {
            ++staleResets;
            co_return 0;
        };
        steps.mayProcess = [this] { return consent; };
        queue = std::make_shared<ProcessingQueueService>(std::move(steps));
    }

    void settle() { QTest::qWait(0); }
    QList<AppMode> modes(const QSignalSpy& spy) const {
        QList<AppMode> out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).value<AppMode>();
        return out;
    }

    qmtest::LogCapture log;
    qmtest::FakeClock clock;
    bool healthy = false;
    bool consent = true;
    QStringList pending;
    QStringList processed;
    int staleResets = 0;
    std::unique_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ProcessingQueueService> queue;
};

TEST_F(AppModeQueueTest, OfflineOnlineSyncingOnlineWithPauseAndResume) {
    pending = {"a", "b", "c"};
    AppModeService mode(*connectivity, nullptr, queue);
    AppModeState state(mode);
    QSignalSpy spy(&mode, &AppModeService::modeChanged);
    settle();
    EXPECT_EQ(mode.currentMode(), AppMode::offline);
    EXPECT_FALSE(state.hasLiveMode());
    EXPECT_EQ(state.modeName(), QStringLiteral("offline"));
    EXPECT_TRUE(processed.isEmpty()) << "offline at start: the queue waits";

    // First time online through a change: online only, no run from the application mode.
    connectivity->reportTransport(true);
    EXPECT_EQ(mode.currentMode(), AppMode::online);
    EXPECT_EQ(staleResets, 0);
    EXPECT_EQ(queue->currentProgress().state, QueueState::idle);

    // A run is going when connectivity goes: the current link finishes, then the queue pauses.
    queue->startProcessing();
    connectivity->reportTransport(false);
    EXPECT_EQ(mode.currentMode(), AppMode::offline);
    clock.advance(1s);
    EXPECT_EQ(processed, QStringList{"a"});
    EXPECT_EQ(queue->currentProgress().state, QueueState::paused);
    clock.advance(5s);
    EXPECT_EQ(processed, QStringList{"a"});

    // Back online: syncing while the queue catches up, online once it is idle.
    connectivity->reportTransport(true);
    EXPECT_EQ(mode.currentMode(), AppMode::syncing);
    clock.advance(1s);
    clock.advance(1s);
    EXPECT_EQ(processed, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(mode.currentMode(), AppMode::online);
    EXPECT_EQ(modes(spy),
              (QList<AppMode>{AppMode::online, AppMode::offline, AppMode::syncing, AppMode::online}));
    EXPECT_TRUE(state.hasLiveMode());
    EXPECT_EQ(state.initialMode(), AppMode::offline);
    EXPECT_EQ(state.modeName(), QStringLiteral("online"));
    mode.dispose();
}

TEST_F(AppModeQueueTest, OnlineAtStartResetsStaleRowsBeforeTheFirstRun) {
    healthy = true;
    pending = {"a"};
    AppModeService mode(*connectivity, nullptr, queue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode.currentMode() == AppMode::online; }));
    EXPECT_EQ(staleResets, 1);
    clock.advance(1s);
    EXPECT_EQ(processed, QStringList{"a"});
    mode.dispose();
}

TEST_F(AppModeQueueTest, ReconnectRestartsTheQueueOnlyWithConsent) {
    int syncs = 0;
    ProcessingQueueNotifier notifier(
        *queue, *connectivity, [this] { return consent; }, [&] { ++syncs; });
    consent = false;
    pending = {"a"};
    connectivity->reportTransport(true);
    clock.advance(2s);
    EXPECT_TRUE(processed.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Connectivity restored but AI consent not granted")));

    consent = true;
    connectivity->reportTransport(false);
    connectivity->reportTransport(true);
    clock.advance(1s);
    EXPECT_EQ(processed, QStringList{"a"});
    EXPECT_FALSE(notifier.isProcessing());
    EXPECT_EQ(notifier.processedCount(), 1);
    EXPECT_EQ(syncs, 1) << "a run that processed links asks for a sync";
    notifier.dispose();
}

TEST_F(AppModeQueueTest, ConnectivityBackWhileALinkIsInFlightResumesTheQueueAndEndsOnline) {
    pending = {"a", "b", "c"};
    AppModeService mode(*connectivity, nullptr, queue);
    settle();
    connectivity->reportTransport(true);
    queue->startProcessing();

    // Connectivity drops and returns before the first link is done.
    connectivity->reportTransport(false);
    connectivity->reportTransport(true);
    EXPECT_EQ(mode.currentMode(), AppMode::syncing);
    clock.advance(1s);
    clock.advance(1s);
    clock.advance(1s);
    EXPECT_EQ(processed, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(queue->currentProgress().state, QueueState::idle);
    EXPECT_EQ(mode.currentMode(), AppMode::online);
    mode.dispose();
}

// With automatic processing off a reconnect starts nothing by itself, and the mode still ends online; a run
// the user started that a connection blip paused goes on when the connection returns, and a re-process asked
// for later runs.
TEST_F(AppModeQueueTest, WithAutomaticProcessingOffTheModeEndsOnlineAndTheUsersRunResumes) {
    bool automatic = false;
    auto gated = std::make_shared<GatedProcessingQueue>(queue, [&] { return automatic; });
    AppModeService mode(*connectivity, nullptr, gated);
    settle();
    connectivity->reportTransport(true);
    ASSERT_EQ(mode.currentMode(), AppMode::online);
    pending = {"a", "b", "c"};
    connectivity->reportTransport(false);
    connectivity->reportTransport(true);
    EXPECT_EQ(mode.currentMode(), AppMode::online) << "a refused start ends the catch-up";
    clock.advance(2s);
    EXPECT_TRUE(processed.isEmpty()) << "nothing starts by itself";

    // The user starts a run; the connection goes while the first link is on its way.
    queue->startProcessing();
    connectivity->reportTransport(false);
    clock.advance(1s);
    EXPECT_EQ(processed, QStringList{"a"});
    ASSERT_EQ(queue->currentProgress().state, QueueState::paused);
    connectivity->reportTransport(true);
    clock.advance(1s);
    clock.advance(1s);
    EXPECT_EQ(processed, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(queue->currentProgress().state, QueueState::idle);
    EXPECT_EQ(mode.currentMode(), AppMode::online);

    // Later the user asks for one link again.
    pending = {"d"};
    queue->requestReprocess(QStringLiteral("d"));
    clock.advance(1s);
    EXPECT_EQ(processed, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(mode.currentMode(), AppMode::online);
    mode.dispose();
}

} // namespace
