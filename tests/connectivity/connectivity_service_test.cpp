/*
 * Checks how the connectivity service settles on online or offline from three inputs: a health
 * request to the fake API, the interface monitor's list, and the transport results that API calls
 * report. A test changes one input, moves the fake clock or waits with settle(), then compares
 * currentState(), the recorded signals and the request counts. The check interval and the probe's
 * limits run on the fake clock while the HTTP traffic runs on the real event loop. A test that
 * lets a probe time out therefore first waits until the request has reached the backend, and only
 * then advances the clock.
 */
#include "connectivity_fixture.h"

#include "core/network/access_token_source.h"
#include "core/network/backend_transport_reporter.h"
#include "core/network/http_request.h"
#include "core/network/mobile_api_client.h"

#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <iostream>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::ConnectivityTest;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;

namespace {

using Kind = NetworkInterfaceKind;

// Gives the real API client a fixed session: the same token on each call, and a refresh that
// completes at once and changes nothing.
class StaticSession final : public AccessTokenSource {
public:
    explicit StaticSession(QString token) : m_token(std::move(token)) {}
    std::optional<AccessTokenSnapshot> currentSession() const override {
        return AccessTokenSnapshot{m_token, false, true, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

private:
    QString m_token;
};

// Unpacks the state from each recorded stateChanged signal in the order of emission. Comparing the
// whole list also catches a state published twice, which a look at the final state would miss.
QList<AppConnectivityState> states(const QSignalSpy& spy) {
    QList<AppConnectivityState> out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).value<AppConnectivityState>();
    return out;
}

constexpr auto offline = AppConnectivityState::offline;
constexpr auto online = AppConnectivityState::online;

// The cases pin three rules: surrounding blanks and trailing slashes do not count, a base that
// already ends in /api/v1 does not get it twice, and a base with nothing left after trimming gives
// an empty URL, not a bare path. So ".../api/v1///" gains only /health, while ".../base" gains the
// whole /api/v1/health.
TEST(HealthUrlTest, EndsInTheHealthPathWhateverTheBase) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.test", "https://api.example.test/api/v1/health"},
        {"https://api.example.test/", "https://api.example.test/api/v1/health"},
        {"https://api.example.test/api/v1", "https://api.example.test/api/v1/health"},
        {"https://api.example.test/api/v1///", "https://api.example.test/api/v1/health"},
        {"  https://api.example.test/api/v1/  ", "https://api.example.test/api/v1/health"},
        {"https://api.example.test/base", "https://api.example.test/base/api/v1/health"},
        {"", ""},
        {"   ", ""},
        {"///", ""},
    };
    for (const auto& [base, expected] : cases)
        EXPECT_EQ(quillmereHealthUrl(QString::fromLatin1(base)), QString::fromLatin1(expected)) << base;
}

TEST(HealthUrlTest, AnEmptyBaseAnswersUnhealthyWithoutARequest) {
    EXPECT_FALSE(qmtest::runTask(probeQuillmereHealth(QStringLiteral("  "))));
}

TEST_F(ConnectivityTest, StartsOfflineWithNothingRunningUntilListened) {
    ConnectivityService& s = service();
    EXPECT_EQ(s.currentState(), offline);
    EXPECT_EQ(toString(s.currentState()), QStringLiteral("AppConnectivityState.offline"));
    EXPECT_EQ(clock.scheduled, 0);
    EXPECT_EQ(api.totalRequestCount(), 0);

    // The spy has to exist before startListening(), or the first change to online could go
    // unrecorded.
    QSignalSpy changes(&s, &ConnectivityService::stateChanged);
    s.startListening();
    s.startListening(); // once only
    settle();
    EXPECT_EQ(s.currentState(), online);
    EXPECT_EQ(states(changes), QList<AppConnectivityState>{online});
    // One request shows that the second startListening() did not start a check of its own.
    EXPECT_EQ(healthCalls(), 1);
    EXPECT_EQ(
        log.count(QStringLiteral("[ConnectivityService] Connectivity changed: AppConnectivityState.online")),
        1);
}

TEST_F(ConnectivityTest, HealthAnswersDecideTheState) {
    struct Case {
        const char* name;
        FakeFault fault;
        AppConnectivityState expected;
    };
    // Of these answers only status 200 counts as healthy. The body plays no part, and 201 is
    // offline although it is a success code too.
    const Case cases[] = {
        {"200 with a body", FakeFault::pass(), online},
        {"200 without JSON", FakeFault::nonJson(200), online},
        {"503", FakeFault::status(503), offline},
        {"404", FakeFault::status(404), offline},
        {"201", FakeFault::respond(qmtest::FakeHttpResponse::json(201, QJsonObject{})), offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sticky fault stays on the route, so the previous case's fault is dropped before the
        // next one is set.
        api.clearAllFaults();
        api.setStickyFault(FakeApiBackend::healthKey(), c.fault);
        EXPECT_EQ(qmtest::runTask(service().checkConnectivity()), c.expected);
        EXPECT_EQ(service().currentState(), c.expected);
    }
}

TEST_F(ConnectivityTest, AHangingHealthRouteCountsAsOfflineAfterThreeSeconds) {
    service().startListening();
    settle();
    ASSERT_EQ(service().currentState(), online);

    api.setStickyFault(FakeApiBackend::healthKey(), FakeFault::hang());
    clock.advance(15s);
    // The 15 s step starts a periodic probe. Time may move on only when the backend holds its
    // request, because the probe's limit has to be running before the clock approaches it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return api.heldCount() == 1; }, 5000));
    clock.advance(2999ms);
    // The clock stands 1 ms short of the limit. The short real wait gives a timeout that fired too
    // early the chance to reach the service, and the old state must hold while the probe is open.
    QTest::qWait(20);
    EXPECT_EQ(probesRunning, 1);
    EXPECT_EQ(service().currentState(), online);

    clock.advance(1ms);
    settle();
    EXPECT_EQ(service().currentState(), offline);
}

TEST_F(ConnectivityTest, NoInterfaceMeansOfflineWithoutAProbe) {
    monitor->kinds = {Kind::none};
    EXPECT_EQ(qmtest::runTask(service().checkConnectivity()), offline);
    // An empty list has to mean the same as a list holding only none.
    monitor->kinds = {};
    EXPECT_EQ(qmtest::runTask(service().checkConnectivity()), offline);
    EXPECT_EQ(healthCalls(), 0);

    // One usable interface is enough, even next to a none entry, and it brings back the probe: the
    // count goes from 0 to 1.
    monitor->kinds = {Kind::none, Kind::ethernet};
    EXPECT_EQ(qmtest::runTask(service().checkConnectivity()), online);
    EXPECT_EQ(healthCalls(), 1);
}

TEST_F(ConnectivityTest, AProbeOvertakenByAnApiResponseIsDiscarded) {
    const QString token = api.addUserWithToken(QStringLiteral("user-1"));
    // Links the results of API calls to the service. Without it the client's answer below would
    // not touch the state.
    service().installTransportReporter();
    MobileApiClient::Options options;
    options.clock = &clock;
    options.retryClock = &clock;
    MobileApiClient client(api.baseUrl().toString(), std::make_shared<StaticSession>(token), nullptr,
                           options);

    api.setStickyFault(FakeApiBackend::healthKey(), FakeFault::hang());
    service().startListening();
    // The probe must be under way before the API call is made, or nothing would be overtaken.
    ASSERT_TRUE(QTest::qWaitFor([this] { return api.heldCount() == 1; }, 5000));

    // A real answer of the API proves the backend reachable while the probe still hangs.
    HttpRequest request(QByteArrayLiteral("GET"), QStringLiteral("/teams"));
    qmtest::runTask(client.execute(std::move(request)));
    EXPECT_EQ(service().currentState(), online);

    clock.advance(3s); // the probe fails now, too late to count
    settle();
    // The finished probe proves that its failure was discarded, not merely still pending when the
    // state is read.
    EXPECT_EQ(probesDone, 1);
    EXPECT_EQ(service().currentState(), online);
}

TEST_F(ConnectivityTest, AProbeOvertakenByATransportFailureIsDiscarded) {
    service().installTransportReporter();
    api.setStickyFault(FakeApiBackend::healthKey(), FakeFault::delayed(150ms));
    // The check is started but not awaited, so the reports below arrive while its answer is held
    // back for 150 ms.
    const QCoro::Task<AppConnectivityState> check = service().checkConnectivity();
    ASSERT_TRUE(QTest::qWaitFor([this] { return healthCalls() == 1; }, 5000));

    // The service starts offline, so a lone failure report would change nothing. Going online
    // first makes the drop to offline a real change that the late healthy answer could wrongly
    // undo.
    BackendTransportReporter::report(true);
    BackendTransportReporter::report(false);
    EXPECT_EQ(service().currentState(), offline);
    settle();
    EXPECT_EQ(probesDone, 1);
    EXPECT_EQ(service().currentState(), offline); // the healthy answer came too late
}

TEST_F(ConnectivityTest, ReconnectCallbacksRunOnlyFromOfflineToOnline) {
    monitor->kinds = {Kind::none}; // the periodic check stays out of the way
    ConnectivityService& s = service();
    int first = 0;
    int second = 0;
    // Declared apart from its assignment because the callback captures it by reference and calls
    // it. It is assigned before the first report can run the callback.
    std::function<void()> removeFirst;
    removeFirst = s.onReconnect([&] {
        ++first;
        removeFirst(); // removing itself does not disturb the others
    });
    s.onReconnect([&] { ++second; });
    settle();
    QSignalSpy changes(&s, &ConnectivityService::stateChanged);

    // From offline, reports 1, 5 and 8 go online and reports 3 and 7 go offline; the other three
    // repeat the current state and publish nothing. That makes five changes and three reconnects,
    // of which the first callback sees only one.
    const bool reports[] = {true, true, false, false, true, true, false, true};
    for (bool up : reports)
        s.reportTransport(up);

    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(states(changes), (QList<AppConnectivityState>{online, offline, online, offline, online}));
}

TEST_F(ConnectivityTest, FlappingEveryTickPublishesEveryChangeOnce) {
    ConnectivityService& s = service();
    int reconnects = 0;
    // There is no startListening() here: registering the callback is enough to bring the service
    // online, and that first change already counts as one reconnect.
    s.onReconnect([&] { ++reconnects; });
    settle();
    ASSERT_EQ(s.currentState(), online);
    QSignalSpy changes(&s, &ConnectivityService::stateChanged);

    // The backend flaps: down on every other tick.
    for (int i = 0; i < 10; ++i) {
        // One status is scripted per tick, for the single probe which that tick sends.
        api.scriptStatuses(FakeApiBackend::healthKey(), {i % 2 == 0 ? 503 : 200});
        tick();
        EXPECT_EQ(s.currentState(), i % 2 == 0 ? offline : online) << i;
    }
    // The interface flaps: down ticks send no probe at all.
    const int probesBefore = healthCalls();
    for (int i = 0; i < 10; ++i) {
        monitor->kinds = {i % 2 == 0 ? Kind::none : Kind::ethernet};
        tick();
        EXPECT_EQ(s.currentState(), i % 2 == 0 ? offline : online) << i;
    }
    // Only the odd ticks (1, 3, 5, 7, 9) have an interface, so five of the ten send a probe.
    EXPECT_EQ(healthCalls() - probesBefore, 5);
    // Both loops start online and change the state on each tick, 10 + 10 times. Each loop comes
    // back online five times, which adds 10 to the reconnect from before the loops.
    EXPECT_EQ(changes.count(), 20);
    EXPECT_EQ(reconnects, 1 + 10);
}

TEST_F(ConnectivityTest, InterfaceChangesAndErrorsAreHeard) {
    ConnectivityService& s = service();
    s.startListening();
    settle();
    ASSERT_EQ(s.currentState(), online);
    const int probes = healthCalls();

    // The clock stands still in this test, so the new state can only come from the announced
    // change, not from the periodic check.
    monitor->change({Kind::none});
    settle();
    EXPECT_EQ(s.currentState(), offline);
    EXPECT_EQ(healthCalls(), probes);

    monitor->change({Kind::wifi});
    settle();
    EXPECT_EQ(s.currentState(), online);
    EXPECT_EQ(healthCalls(), probes + 1);

    monitor->fail(QStringLiteral("monitor gone"));
    // Read without settle(): an error of the monitor takes the service offline at once, without
    // waiting for a probe.
    EXPECT_EQ(s.currentState(), offline);
    EXPECT_EQ(log.count(QStringLiteral("[ConnectivityService] Connectivity error: monitor gone")), 1);
}

TEST_F(ConnectivityTest, DisposeStopsEverythingAndEmptiesOnlyItsOwnReporterSlot) {
    ConnectivityService& s = service();
    int reconnects = 0;
    s.onReconnect([&] { ++reconnects; });
    s.installTransportReporter();
    settle();
    ASSERT_TRUE(BackendTransportReporter::isInstalled());
    s.dispose();
    EXPECT_FALSE(BackendTransportReporter::isInstalled());

    const int probes = healthCalls();
    // False then true would be a reconnect for a listening service. After dispose() the count must
    // stay at 1, and the minute that follows, four check intervals long, must send no probe.
    s.reportTransport(false);
    s.reportTransport(true);
    tick(1min);
    EXPECT_EQ(healthCalls(), probes);
    EXPECT_EQ(reconnects, 1);

    // A slot taken over by another report stays with it.
    {
        ConnectivityService::Options options;
        options.clock = &clock;
        options.monitor = monitor;
        ConnectivityService other([]() -> QCoro::Task<bool> { co_return true; }, options);
        other.installTransportReporter();
        // Installing again replaces the service's report and returns an id for the new one. The
        // service's dispose() must leave this foreign report in place, and the id then removes it
        // so that it does not outlive the test.
        const std::uint64_t foreign = BackendTransportReporter::install([](bool) {});
        other.dispose();
        EXPECT_TRUE(BackendTransportReporter::isInstalled());
        BackendTransportReporter::uninstall(foreign);
    }
}

TEST_F(ConnectivityTest, IdleOnlineHourCostsOneProbePerFifteenSeconds) {
    ConnectivityService& s = service();
    s.startListening();
    settle();
    ASSERT_EQ(s.currentState(), online);
    api.clearLog();
    const int wakeUpsBefore = clock.wakeUps;
    const int probesBefore = probesDone;

    // 240 ticks of 15 s are 3600 s, one hour. Each tick waits for its probe to finish, so probes
    // do not pile up.
    for (int i = 0; i < 240; ++i)
        tick();

    const int requests = api.totalRequestCount();
    const int healthRequests = int(api.requestsTo(FakeApiBackend::healthKey()).size());
    const int wakeUps = clock.wakeUps - wakeUpsBefore;
    std::cout << "[ idle hour ] wake-ups: " << wakeUps << ", requests: " << requests
              << " (health probes: " << healthRequests << ")" << std::endl;
    // Writes the figures into the test report as well, where they can be compared between runs.
    RecordProperty("idle_hour_wake_ups", wakeUps);
    RecordProperty("idle_hour_requests", requests);
    EXPECT_EQ(probesDone - probesBefore, 240);
    EXPECT_EQ(healthRequests, 240);
    EXPECT_EQ(requests, 240);
    EXPECT_EQ(wakeUps, 240); // the tick only: every probe's limits are cancelled by its answer
    EXPECT_EQ(s.currentState(), online);
}

} // namespace
