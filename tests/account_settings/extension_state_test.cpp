/*
 * Runs the extension's snapshot and workspace notifiers against a fake HTTP backend and an
 * in-memory bridge, and checks the state they show and what they leave stored. The fixture makes
 * the client and the snapshot notifier on first use, so a test first sets up rows, faults, cache
 * and user, then calls build() and lets refreshed() run the event loop until the refresh is over.
 * Separate fake clocks drive the refresh timeout, the request limits and the retry waits, so a
 * test can let one expire without touching the others.
 */
#include "core/extension/ext_api_client.h"
#include "core/extension/extension_bridge.h"
#include "core/extension/extension_snapshot.h"
#include "core/utils/app_logger.h"
#include "presentation/providers/ext_api_client_provider.h"
#include "presentation/providers/extension_snapshot_notifier.h"
#include "presentation/providers/extension_workspace_notifier.h"
#include "presentation/state/current_user.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;
using qmtest::FakeHttpResponse;

namespace {

// Method and path together are the key under which the fake backend takes faults, counts calls and
// remembers the last request.
const QString kLinks = QStringLiteral("GET /api/v1/ext/links");
const QString kTags = QStringLiteral("GET /api/v1/ext/tags");
const QString kUserA = QStringLiteral("user-a");

// A hosting extension's storage, in memory.
class MemoryBridge final : public ExtensionBridge {
public:
    std::optional<QString> cachedSnapshot() override { return snapshot; }
    std::optional<QString> cachedSnapshotOwner() override { return owner; }
    void storeCachedSnapshot(const QString& json) override { snapshot = json; }
    void storeCachedSnapshotOwner(const QString& userId) override { owner = userId; }
    // The owner entry stays, so storage can name an owner while it holds no snapshot.
    void removeCachedSnapshot() override { snapshot.reset(); }
    std::optional<QString> selectedWorkspace(const QString& userId) override {
        // contains() is asked first, so a stored empty id stays distinct from no stored choice.
        return selected.contains(userId) ? std::optional<QString>(selected.value(userId)) : std::nullopt;
    }
    void storeSelectedWorkspace(const QString& userId, const QString& workspaceId) override {
        selected.insert(userId, workspaceId);
    }

    // Tests write these fields directly before a build and read them afterwards to see what was
    // stored.
    std::optional<QString> snapshot;
    std::optional<QString> owner;
    QHash<QString, QString> selected;

    // Stores one finished link as a complete cache entry. The user id goes both into the snapshot
    // and beside it as the owner, and the text comes from the snapshot's own toJson(), so it
    // follows that format when the fields change.
    void cache(const QString& userId, const QString& linkTitle) {
        ExtensionSnapshot cached;
        ExtLinkModel link;
        link.id = QStringLiteral("cached-1");
        link.title = linkTitle;
        link.url = QStringLiteral("https://example.test/cached");
        link.sourceType = QStringLiteral("website");
        link.aiProcessingState = QStringLiteral("completed");
        link.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
        link.updatedAt = link.createdAt;
        cached.links.append(link);
        cached.userId = userId;
        snapshot = QString::fromUtf8(QJsonDocument(cached.toJson()).toJson(QJsonDocument::Compact));
        owner = userId;
    }
};

class ExtensionStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server has to listen before client() runs, because the client's address is taken
        // from baseUrl().
        ASSERT_TRUE(api.listen());
        token = api.addUserWithToken(kUserA);
        // The sink is global and captures this fixture, so TearDown() has to take it away again
        // before the fixture is destroyed.
        AppLogger::setDiagnosticSink([this](const AppLogger::Line& line) { logLines.append(line.message); });
    }
    void TearDown() override {
        // A refresh ends at its first failure while its other requests still run: they end here, not in a
        // later test, where the clocks their limits run on are gone with this fixture.
        EXPECT_TRUE(qmtest::waitFor(
            [&] {
                // Moving the waits on belongs inside the polled condition: an attempt that fails
                // again can queue a new wait while the event loop runs. A wait longer than one
                // second takes several turns of this loop.
                while (waits.pendingCount() > 0)
                    waits.advance(1s);
                // An empty limits clock stands for no request in flight, since a request's limit
                // ends with the request.
                return limits.pendingCount() == 0;
            },
            10000));
        AppLogger::setDiagnosticSink(nullptr);
    }

    // Made on the first call rather than in the constructor, because the server's address and the
    // token exist only after SetUp(). Later calls return the same client, so changed options would
    // have no effect.
    ExtApiClient& client() {
        if (!m_client) {
            ExtApiClient::Options options;
            options.clock = &limits;
            options.retryClock = &waits;
            options.bridge = bridge;
            m_client = createExtApiClient(api.baseUrl().toString() + QStringLiteral("/api/v1"),
                                          std::make_shared<qmtest::FixedSession>(token), options);
        }
        return *m_client;
    }

    // The user set before the first call is the one the notifier starts with; a later setId()
    // reaches a notifier that already exists and makes it build again.
    ExtensionSnapshotNotifier& snapshots() {
        if (!m_snapshots)
            m_snapshots = std::make_unique<ExtensionSnapshotNotifier>(client(), bridge, user, clock);
        return *m_snapshots;
    }

    // Lets the refresh run to its end, moving the retry waits on.
    const ExtensionSnapshotState& refreshed() {
        // Needs an earlier build(), which sets the state with isRefreshing already true. Without
        // it there is no state to wait for or to return.
        const bool done = QTest::qWaitFor(
            [&] {
                while (waits.pendingCount() > 0)
                    waits.advance(1s);
                return snapshots().state() && !snapshots().state()->isRefreshing;
            },
            10000);
        EXPECT_TRUE(done);
        return *snapshots().state();
    }

    // Rows belong to user A. With no workspace id the field is left out of the row altogether,
    // which makes the link a personal one.
    QString seedLink(const QString& title, const QString& workspaceId = {}) {
        QJsonObject row{{"user_id", kUserA}, {"title", title}, {"url", "https://example.test/" + title}};
        if (!workspaceId.isEmpty())
            row.insert("workspace_id", workspaceId);
        return api.seedLink(row).value("id").toString();
    }

    FakeApiBackend api;
    QString token;
    // The notifier's clock: it stamps refreshedAt, and advancing it by kRefreshTimeout ends a
    // whole refresh.
    qmtest::FakeClock clock;
    // The client's clock for request limits; its pending count also tells tests when the last
    // request has finished.
    qmtest::FakeClock limits;
    // The client's clock for the pauses between retries; nothing moves it on except refreshed()
    // and TearDown().
    qmtest::FakeClock waits;
    // Shared by the client's options, the notifiers and the test, so all of them see the same
    // storage.
    std::shared_ptr<MemoryBridge> bridge = std::make_shared<MemoryBridge>();
    CurrentUser user;
    QStringList logLines;

private:
    // Declared last and therefore destroyed first: the notifier goes before the client it was
    // given, and both go before the clocks, the user and the backend.
    std::unique_ptr<ExtApiClient> m_client;
    std::unique_ptr<ExtensionSnapshotNotifier> m_snapshots;
};

// The second check relies on the first, whose client() call creates the client and so writes the
// log line. The client is given an address ending in /api/v1, while root() is the address without
// that suffix.
TEST_F(ExtensionStateTest, TheClientIsRootedAtTheApiAndSaysWhere) {
    EXPECT_EQ(client().root(), api.baseUrl().toString());
    EXPECT_TRUE(logLines.contains(QStringLiteral("extApiClient init — baseUrl=") + api.baseUrl().toString()));
}

// Only CurrentUser is signed out here: the session still carries user A's token, which is why the
// backend returns the seeded link. Without a user id there is no owner to file a snapshot under,
// so the bridge must stay empty.
TEST_F(ExtensionStateTest, SignedOutTheSnapshotIsPersonalAndNothingIsCached) {
    seedLink(QStringLiteral("one"));
    snapshots().build();
    const ExtensionSnapshotState& state = refreshed();
    EXPECT_EQ(state.snapshot.links.size(), 1);
    EXPECT_FALSE(state.snapshot.userId);
    EXPECT_EQ(state.snapshot.refreshedAt, clock.now());
    EXPECT_FALSE(state.isFromCache);
    EXPECT_FALSE(state.statusText);
    EXPECT_FALSE(api.lastRequestTo(kLinks)->rawQuery.contains(QStringLiteral("workspace_id")));
    EXPECT_FALSE(api.lastRequestTo(kTags)->rawQuery.contains(QStringLiteral("workspace_id")));
    EXPECT_FALSE(bridge->snapshot);
    EXPECT_FALSE(bridge->owner);
}

// Two links are seeded, one in the team and one personal, so a result of exactly one link shows
// that the stored workspace id reached the query.
TEST_F(ExtensionStateTest, TheCachedSnapshotShowsFirstThenTheChosenWorkspaceIsFetchedAndCached) {
    const QString team = api.addTeam(kUserA, QStringLiteral("Crew"));
    seedLink(QStringLiteral("team-link"), team);
    seedLink(QStringLiteral("own-link"));
    bridge->cache(kUserA, QStringLiteral("from cache"));
    bridge->selected.insert(kUserA, team);
    user.setId(kUserA);
    snapshots();
    snapshots().build();
    // The event loop has not run since build(), so no answer can have arrived: what is visible
    // here comes from the cache alone.
    ASSERT_TRUE(snapshots().state());
    EXPECT_TRUE(snapshots().state()->isRefreshing);
    EXPECT_TRUE(snapshots().state()->isFromCache);
    EXPECT_EQ(snapshots().state()->snapshot.links.value(0).title, "from cache");

    const ExtensionSnapshotState& state = refreshed();
    ASSERT_EQ(state.snapshot.links.size(), 1);
    EXPECT_EQ(state.snapshot.links[0].title, "team-link");
    EXPECT_FALSE(state.isFromCache);
    EXPECT_EQ(state.snapshot.userId, kUserA);
    EXPECT_TRUE(api.lastRequestTo(kLinks)->rawQuery.contains(QStringLiteral("workspace_id=") + team));
    EXPECT_TRUE(api.lastRequestTo(kTags)->rawQuery.contains(QStringLiteral("workspace_id=") + team));
    ASSERT_TRUE(bridge->snapshot);
    EXPECT_TRUE(bridge->snapshot->contains(QStringLiteral("team-link")));
    EXPECT_EQ(bridge->owner, kUserA);
}

// The stored owner differs from the signed-in user. The checks come before the event loop runs, so
// the empty list and the new owner are the work of build() itself and not of a refresh.
TEST_F(ExtensionStateTest, AnotherUsersCacheIsPurgedAtBuild) {
    bridge->cache(QStringLiteral("user-z"), QStringLiteral("not yours"));
    user.setId(kUserA);
    snapshots().build();
    EXPECT_FALSE(snapshots().state()->isFromCache);
    EXPECT_TRUE(snapshots().state()->snapshot.links.isEmpty());
    EXPECT_EQ(bridge->owner, kUserA);
    // Lets the refresh that build() started finish inside this test.
    refreshed();
}

// Each failure ends in ordinary state with a notice instead of an error. A dropped connection
// counts as offline with or without a cache, whereas a 401 or 429 does not, and cached links stay
// visible in either situation.
TEST_F(ExtensionStateTest, ExpectedFailuresEndInDataWithANotice) {
    struct Case {
        const char* name;
        FakeFault fault;
        bool cached;
        QString text;
        bool offline;
    } cases[] = {
        {"network, cached", FakeFault::drop(), true, "Showing cached links while offline.", true},
        {"network, empty", FakeFault::drop(), false, "Offline. Connect to refresh your vault.", true},
        {"auth", FakeFault::status(401), true, "Authentication required.", false},
        {"other", FakeFault::status(429), false, "Rate limit exceeded", false},
    };
    user.setId(kUserA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.clearAllFaults();
        // Sticky, so that a retried request meets the same fault instead of succeeding on the
        // second attempt.
        api.setStickyFault(kLinks, c.fault);
        // The notifier and the bridge are shared by all cases, so the snapshot left by the
        // previous one has to go before this case sets up its own.
        bridge->snapshot.reset();
        if (c.cached)
            bridge->cache(kUserA, QStringLiteral("kept"));
        snapshots().build();
        const ExtensionSnapshotState& state = refreshed();
        EXPECT_EQ(state.statusText, c.text);
        EXPECT_EQ(state.isOffline, c.offline);
        EXPECT_EQ(state.isFromCache, c.cached);
        EXPECT_EQ(state.snapshot.links.size(), c.cached ? 1 : 0);
    }
}

// Only the tags request is slow, yet the refresh as a whole times out. The offline flag follows
// the cache here: false with nothing to show, true when cached links are on screen.
TEST_F(ExtensionStateTest, ATimeOutOfTheWholeRefreshKeepsWhatWasShown) {
    struct Case {
        bool cached;
        QString text;
    } cases[] = {{false, "Backend timeout. Please retry."}, {true, "Backend timeout. Showing cached links."}};
    user.setId(kUserA);
    for (const Case& c : cases) {
        api.clearAllFaults();
        api.setStickyFault(kTags, FakeFault::delayed(300ms));
        bridge->snapshot.reset();
        if (c.cached)
            bridge->cache(kUserA, QStringLiteral("kept"));
        snapshots().build();
        // The fake clock jumps straight to the limit before the event loop runs, so the timeout
        // comes ahead of the backend's answer, which takes 300 ms of real time.
        clock.advance(ExtensionSnapshotNotifier::kRefreshTimeout);
        const ExtensionSnapshotState& state = refreshed();
        EXPECT_EQ(state.statusText, c.text);
        EXPECT_EQ(state.isOffline, c.cached);
        EXPECT_EQ(state.isFromCache, c.cached);
        EXPECT_TRUE(logLines.contains(QStringLiteral("Extension snapshot refresh timed out")));
        // The late answers change nothing (the client's own limits end with its requests).
        ASSERT_TRUE(QTest::qWaitFor([&] { return limits.pendingCount() == 0; }, 5000));
        // Delivers what is still queued after the last request has ended, so that a late write
        // would show in the next check.
        QCoreApplication::processEvents();
        EXPECT_EQ(snapshots().state()->statusText, c.text);
    }
}

// The extension API's refusal (its own error shape).
FakeFault revoked() {
    return FakeFault::respond(FakeHttpResponse::error(403, QStringLiteral("workspace_access_revoked"),
                                                      QStringLiteral("No access"),
                                                      qmtest::FakeEnvelopeShape::DetailError));
}

TEST_F(ExtensionStateTest, ARevokedWorkspaceFallsBackToMyLinksWithOneRetry) {
    const QString team = api.addTeam(QStringLiteral("owner-x"), QStringLiteral("Gone"));
    // One scripted fault means that the first links request is refused and the second is served,
    // which gives the call count of 2 below.
    api.scriptFaults(kLinks, {revoked()});
    seedLink(QStringLiteral("own-link"));
    bridge->selected.insert(kUserA, team);
    bridge->cache(kUserA, QStringLiteral("team cache"));
    user.setId(kUserA);
    snapshots().build();
    const ExtensionSnapshotState& state = refreshed();
    EXPECT_EQ(state.statusText, "That workspace is no longer available. Switched to My Links.");
    ASSERT_EQ(state.snapshot.links.size(), 1);
    EXPECT_EQ(state.snapshot.links[0].title, "own-link");
    // Passes both for a removed entry and for a stored empty id, since value() returns an empty
    // string for a missing key.
    EXPECT_EQ(bridge->selected.value(kUserA), QString());
    EXPECT_EQ(api.callCount(kLinks), 2);
    EXPECT_FALSE(api.lastRequestTo(kLinks)->rawQuery.contains(QStringLiteral("workspace_id")));
}

// The refusal is sticky, so the single retry is refused too and the count stops at 2 instead of
// looping. Unlike after a 401, the cached links are neither shown nor kept, because access to them
// was withdrawn.
TEST_F(ExtensionStateTest, ASecondRefusalLeavesTheEmptyStateWithTheNotice) {
    api.setStickyFault(kLinks, revoked());
    bridge->cache(kUserA, QStringLiteral("team cache"));
    user.setId(kUserA);
    snapshots().build();
    const ExtensionSnapshotState& state = refreshed();
    EXPECT_EQ(state.statusText, "That workspace is no longer available. Switched to My Links.");
    EXPECT_FALSE(state.snapshot.hasData());
    EXPECT_FALSE(state.isOffline);
    EXPECT_EQ(api.callCount(kLinks), 2);
    EXPECT_FALSE(bridge->snapshot);
}

TEST_F(ExtensionStateTest, ARefreshForAnEarlierUserWritesNothing) {
    seedLink(QStringLiteral("a-link"));
    api.setStickyFault(kLinks, FakeFault::delayed(200ms));
    user.setId(kUserA);
    snapshots().build();
    api.clearAllFaults();
    user.setId(std::nullopt); // builds again and refreshes for nobody
    const ExtensionSnapshotState& state = refreshed();
    // Both refreshes share the limits clock, so an empty one means that the earlier user's
    // requests have ended as well and could have written by now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return limits.pendingCount() == 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(snapshots().state()->snapshot.userId);
    EXPECT_FALSE(state.statusText);
}

// --- the workspace choice --------------------------------------------------------------------------------

TEST_F(ExtensionStateTest, WorkspaceOptionsPutMyLinksFirstAndKeepAValidChoice) {
    const QString zebra = api.addTeam(kUserA, QStringLiteral("zebra"));
    const QString alpha = api.addTeam(kUserA, QStringLiteral("Alpha"));
    struct Case {
        std::optional<QString> stored;
        QString selected;
    } cases[] = {{alpha, alpha}, {QStringLiteral("team-left-behind"), kUserA}, {std::nullopt, kUserA}};
    user.setId(kUserA);
    for (const Case& c : cases) {
        bridge->selected.clear();
        if (c.stored)
            bridge->selected.insert(kUserA, *c.stored);
        // A fresh notifier for each case, so the selection can come only from the bridge and not
        // from the case before.
        ExtensionWorkspaceNotifier workspaces(client(), bridge, user);
        qmtest::runTask(workspaces.build());
        ASSERT_TRUE(workspaces.state());
        const auto& options = workspaces.state()->workspaceOptions;
        ASSERT_EQ(options.size(), 3);
        EXPECT_EQ(options[0].id, kUserA);
        EXPECT_EQ(options[0].label, "My Links");
        EXPECT_FALSE(options[0].isTeam);
        EXPECT_EQ(options[1].id, alpha);
        EXPECT_EQ(options[2].id, zebra);
        EXPECT_EQ(workspaces.state()->selectedWorkspaceId, c.selected);
    }
}

// A refused team list costs only the teams: My Links remains and is selected. Signing out then
// makes the living notifier build again, this time with no options and an empty selection.
TEST_F(ExtensionStateTest, WorkspaceOptionsSurviveAFailingTeamListAndAreEmptySignedOut) {
    api.setStickyFault(FakeApiBackend::key("GET", QStringLiteral("/teams")), FakeFault::status(403));
    user.setId(kUserA);
    ExtensionWorkspaceNotifier workspaces(client(), bridge, user);
    qmtest::runTask(workspaces.build());
    ASSERT_EQ(workspaces.state()->workspaceOptions.size(), 1);
    EXPECT_EQ(workspaces.state()->selectedWorkspaceId, kUserA);

    user.setId(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspaces.isLoading(); }, 5000));
    EXPECT_TRUE(workspaces.state()->workspaceOptions.isEmpty());
    EXPECT_EQ(workspaces.state()->selectedWorkspaceId, QString());
}

} // namespace
