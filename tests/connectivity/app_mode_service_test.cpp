/*
 * Follows the application mode through offline, syncing and online as connectivity and the
 * processing queue report changes. A real connectivity service runs on a fake clock and interface
 * monitor, and the tests switch it with reportTransport(). The fake queue and the catch-up
 * callback write into one shared list, so a test can check the order of steps across both. Most
 * tests call start() first, because the mode service already acts on the current connectivity
 * while it is being built.
 */
#include "connectivity_fixture.h"

#include "core/services/app_mode_service.h"
#include "core/services/processing_queue_control.h"

#include <QSignalSpy>

using namespace qm;

namespace {

// Records what the application mode asks of the queue, in order.
class FakeQueue final : public ProcessingQueueControl {
    Q_OBJECT
public:
    // Keeps a reference to the caller's list, which therefore has to outlive the queue.
    explicit FakeQueue(QStringList& calls) : m_calls(calls) {}
    QCoro::Task<void> recoverStaleEntries() override {
        m_calls << QStringLiteral("recover");
        co_return;
    }
    void startProcessing() override { m_calls << QStringLiteral("start"); }
    void pauseProcessing() override { m_calls << QStringLiteral("pause"); }
    // Plays the part of the real queue announcing a new state.
    void report(QueueState state) { Q_EMIT queueStateChanged(state); }

private:
    QStringList& m_calls;
};

class AppModeTest : public ::testing::Test {
protected:
    AppModeTest() {
        ConnectivityService::Options options;
        options.clock = &clock;
        options.monitor = monitor;
        connectivity = std::make_unique<ConnectivityService>(
            [this]() -> QCoro::Task<bool> {
                // The flag is read when the probe runs, not when the service is built, so a test
                // can clear it before calling start().
                const bool answer = healthy;
                co_return answer;
            },
            options);
    }

    // Kept out of the constructor so that a test can first choose whether the backend is healthy.
    AppModeService& start() {
        mode = std::make_unique<AppModeService>(
            *connectivity, [this] { calls << QStringLiteral("catch-up"); }, queue);
        spy = std::make_unique<QSignalSpy>(mode.get(), &AppModeService::modeChanged);
        return *mode;
    }

    // Unpacks the recorded signals into the list of modes in the order they were entered.
    QList<AppMode> modes() const {
        QList<AppMode> out;
        for (const QList<QVariant>& args : *spy)
            out << args.at(0).value<AppMode>();
        return out;
    }

    // Members are destroyed in reverse order: the spy and both services go first, while the clock,
    // the monitor and the call list they use are still alive. Moving these up or down can leave a
    // service with a dangling pointer.
    qmtest::FakeClock clock;
    std::shared_ptr<qmtest::FakeInterfaceMonitor> monitor = std::make_shared<qmtest::FakeInterfaceMonitor>();
    bool healthy = true;
    QStringList calls;
    // Takes a reference to the list above it, so calls must stay declared before queue.
    std::shared_ptr<FakeQueue> queue = std::make_shared<FakeQueue>(calls);
    qmtest::LogCapture log;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<AppModeService> mode;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(AppModeTest, StartingWithTheBackendReachableRecoversOnce) {
    AppModeService& service = start();
    EXPECT_EQ(service.currentMode(), AppMode::online);
    // Stale entries are recovered before processing starts, and the catch-up comes last.
    EXPECT_EQ(calls, (QStringList{"recover", "start", "catch-up"}));

    // Later checks that find it online again change nothing.
    clock.advance(ConnectivityService::kCheckInterval * 3);
    connectivity->reportTransport(true);
    // Still the three calls from the start: neither the periodic checks nor a repeated online
    // report runs the steps again.
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(
        log.count(QStringLiteral("[AppModeService] Mode transition: AppMode.offline \u2192 AppMode.online")),
        1);
}

TEST_F(AppModeTest, StartingOfflineDoesNothing) {
    healthy = false;
    AppModeService& service = start();
    EXPECT_EQ(service.currentMode(), AppMode::offline);
    EXPECT_TRUE(calls.isEmpty());
    // Offline is the mode the service begins with, so staying there is no transition and logs
    // none.
    EXPECT_EQ(log.count(QStringLiteral("Mode transition")), 0);
}

TEST_F(AppModeTest, OfflineOnlineSyncingOnline) {
    AppModeService& service = start();
    calls.clear();

    connectivity->reportTransport(false);
    EXPECT_EQ(service.currentMode(), AppMode::offline);
    EXPECT_EQ(calls, QStringList{"pause"});

    connectivity->reportTransport(true);
    EXPECT_EQ(service.currentMode(), AppMode::syncing);
    // A return after a loss starts the queue and catches up, but does not recover stale entries
    // again.
    EXPECT_EQ(calls, (QStringList{"pause", "start", "catch-up"}));

    // A busy queue keeps the mode at syncing; only the idle report that follows completes the way
    // to online.
    queue->report(QueueState::processing);
    EXPECT_EQ(service.currentMode(), AppMode::syncing);
    queue->report(QueueState::idle);
    EXPECT_EQ(service.currentMode(), AppMode::online);

    // (The first change, to online, happened inside the constructor, before the spy listened.)
    EXPECT_EQ(modes(), (QList<AppMode>{AppMode::offline, AppMode::syncing, AppMode::online}));
    EXPECT_EQ(
        log.count(QStringLiteral("[AppModeService] Mode transition: AppMode.syncing \u2192 AppMode.online")),
        1);
}

TEST_F(AppModeTest, LosingConnectivityWhileSyncingPausesAndTheNextReturnSyncsAgain) {
    AppModeService& service = start();
    connectivity->reportTransport(false);
    connectivity->reportTransport(true);
    ASSERT_EQ(service.currentMode(), AppMode::syncing);
    calls.clear();

    connectivity->reportTransport(false);
    EXPECT_EQ(service.currentMode(), AppMode::offline);
    queue->report(QueueState::idle); // an idle queue while offline is no way back online
    EXPECT_EQ(service.currentMode(), AppMode::offline);
    connectivity->reportTransport(true);
    EXPECT_EQ(service.currentMode(), AppMode::syncing);
    // Losing the connection halfway pauses the queue, and the next return runs the same two steps
    // as any other.
    EXPECT_EQ(calls, (QStringList{"pause", "start", "catch-up"}));
}

TEST_F(AppModeTest, TheFirstOnlineAfterAnOfflineStartIsPlainOnline) {
    healthy = false;
    AppModeService& service = start();
    connectivity->reportTransport(true);
    EXPECT_EQ(service.currentMode(), AppMode::online);
    // After an offline start the first connection goes straight to online and asks nothing of the
    // queue. Only a later loss and return passes through syncing.
    EXPECT_TRUE(calls.isEmpty());

    connectivity->reportTransport(false);
    connectivity->reportTransport(true);
    EXPECT_EQ(service.currentMode(), AppMode::syncing);
    EXPECT_EQ(calls, (QStringList{"pause", "start", "catch-up"}));
}

TEST_F(AppModeTest, DisposedServiceNoLongerFollows) {
    AppModeService& service = start();
    service.dispose();
    calls.clear();
    connectivity->reportTransport(false);
    queue->report(QueueState::idle);
    // The mode keeps its last value after disposal, and neither connectivity nor the queue can
    // move it.
    EXPECT_EQ(service.currentMode(), AppMode::online);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AppModeTest, TheIdleQueueStandsInForTheMissingQueue) {
    // Both the catch-up callback and the queue may be null; going offline and back must work
    // without them.
    mode = std::make_unique<AppModeService>(*connectivity, nullptr, nullptr);
    EXPECT_EQ(mode->currentMode(), AppMode::online);
    connectivity->reportTransport(false);
    connectivity->reportTransport(true);
    EXPECT_EQ(mode->currentMode(), AppMode::syncing); // nothing reports idle until the real queue comes
}

} // namespace

#include "app_mode_service_test.moc"
