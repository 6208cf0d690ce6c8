/*
 * Checks how invite links turn into locations, and where a navigation ends for a given address,
 * sign-in state and parked invite. The router tests run navigate() to completion over in-memory
 * auth and invite sources, then read the result from the current location, the signals, the
 * captured log or the invite source. A router is given pointers to its two sources, so each test
 * declares them before it and they outlive it.
 */
#include "log_capture.h"

#include "app/route_table.h"
#include "app/router.h"
#include "core/routing/auth_state_source.h"
#include "core/routing/join_invite.h"
#include "core/routing/pending_invite_source.h"

#include "support/run_task.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Every route of the application, each on a page named after it, so matching and redirects can be checked
// before the screens exist.
RouteTable fullTable() {
    RouteTable table;
    // "/link/new" also fits the pattern "/link/:id"; LinkNewIsTheEditorNotALinkCalledNew pins
    // which of the two wins. Keep that test in mind when reordering these rows.
    const char* routes[][2] = {
        {"/", "home"},
        {"/link/new", "link-add"},
        {"/link/:id", "link-detail"},
        {"/link/:id/edit", "link-edit"},
        {"/search", "search"},
        {"/auth", "auth"},
        {"/profile", "profile"},
        {"/sync/conflicts", "sync-conflicts"},
        {"/sync/debug-log", "sync-debug-log"},
        {"/device-pairing", "device-pairing"},
        {"/join/:token", "join-invite"},
    };
    for (const auto& r : routes) {
        // The page properties are the route's name plus its path parameters: "/link/42/edit" gives
        // name "link-edit" and id "42". A parameter itself called "name" would overwrite the
        // route's name, so no pattern here uses one.
        table.add({r[0], r[1], QUrl(QStringLiteral("qrc:/pages/") + r[1]), [](const RouteMatch& m) {
                       QVariantMap props{{"name", m.name}};
                       for (auto it = m.params.begin(); it != m.params.end(); ++it)
                           props.insert(it.key(), it.value());
                       return props;
                   }});
    }
    return table;
}

// Covers both directions: building a path from a raw token, and reading a location or an incoming
// address back into an invite.
TEST(JoinInvite, Locations) {
    EXPECT_EQ(joinInvitePath("  abc "), "/join/abc");
    // Characters with a meaning in a URL are percent-encoded, so the whole token stays one path
    // segment: the "?" becomes %3F and the "/" becomes %2F instead of starting a query or a second
    // segment.
    EXPECT_EQ(joinInvitePath("a b?auto=1#x/y"), "/join/a%20b%3Fauto%3D1%23x%2Fy");
    EXPECT_TRUE(isJoinInviteLocation("/join/abc"));
    EXPECT_FALSE(isJoinInviteLocation("/join/"));
    EXPECT_FALSE(isJoinInviteLocation("/join/a/b"));
    EXPECT_EQ(joinInviteTokenFromLocation("/join/abc"), QString("abc"));
    EXPECT_FALSE(joinInviteTokenFromLocation("/join/a/b"));

    // An empty expectation means the address is no invite. Custom-scheme, web and plain path forms
    // all reduce to the same "/join/<token>" location, and of the query only "auto=1" survives:
    // "auto=2" is dropped while the invite itself is kept.
    const struct {
        QString uri;
        std::optional<QString> expected;
    } rows[] = {
        {"quillmere://join/abc", QString("/join/abc")},
        {"quillmere://join/abc?auto=1", QString("/join/abc?auto=1")},
        {"quillmere://join/abc?auto=2", QString("/join/abc")},
        {"/join/abc?auto=1", QString("/join/abc?auto=1")},
        {"https://quillmere.app/join/xyz", QString("/join/xyz")},
        {"quillmere://join", std::nullopt},
        {"quillmere://other/abc", std::nullopt},
        {"/join/a/b", std::nullopt},
        {"quillmere://join/a.b-c_d~e", QString("/join/a.b-c_d~e")},
        {"quillmere://join/%20abc%20", QString("/join/abc")},
        // Tokens outside the URL-safe alphabet, or made of dots only, are no invites.
        {"quillmere://join/abc%3Fauto%3D1", std::nullopt},
        {"quillmere://join/abc%23x", std::nullopt},
        {"quillmere://join/..%2F..%2Fadmin", std::nullopt},
        {"quillmere://join/%2E%2E", std::nullopt},
        {"quillmere://join/a%20b", std::nullopt},
        {"/join/abc%3Fauto%3D1", std::nullopt},
        {"https://quillmere.app/join/a%2Fb", std::nullopt},
        // A token from outside has a bound: the longest accepted, one more refused, and a flood.
        {"quillmere://join/" + QString(128, u'k'), "/join/" + QString(128, u'k')},
        {"quillmere://join/" + QString(129, u'k'), std::nullopt},
        {"https://quillmere.app/join/" + QString(100000, u'k'), std::nullopt},
    };
    // The address is cut to 80 characters in the failure message, since one row holds a token of
    // 100000.
    for (const auto& row : rows)
        EXPECT_EQ(joinInviteLocationFromIncomingUri(QUrl(row.uri)), row.expected) << row.uri.left(80).toStdString();
}

enum class Auth { Loading, Guest, SignedIn };

// The in-memory invite answers at once; read it inside a coroutine.
std::optional<QString> parkedOf(PendingInviteSource& invites) {
    std::optional<QString> out;
    // The lambda is kept in a named variable because the coroutine reaches its captures through
    // the lambda object, which must outlive the run.
    auto read = [&]() -> QCoro::Task<void> { out = co_await invites.parkedToken(); };
    // A QCoro task starts running when called, and with a source that answers at once it has
    // finished by the time this returns. A source that really suspended would leave the result
    // empty here.
    auto task = read();
    return out;
}

// One navigation: the starting state (address, auth, parked invite) followed by the expected
// outcome. The flag parkedAuto counts only when a token is parked.
struct Row {
    const char* address;
    Auth auth;
    std::optional<QString> parked;
    bool parkedAuto;
    QString location;                   // where the navigation ends ("" when it stays unresolved)
    std::optional<QString> parkedAfter; // the parked token afterwards
    bool parkedAutoAfter;
};

// Runs each row with fresh sources and a fresh router, so no row depends on an earlier one.
TEST(Router, RedirectTable) {
    const Row rows[] = {
        {"/", Auth::Guest, {}, false, "/", {}, false},
        {"/link/new", Auth::Guest, {}, false, "/link/new", {}, false},
        {"/profile", Auth::Guest, {}, false, "/auth", {}, false},
        {"/sync/conflicts", Auth::Guest, {}, false, "/auth", {}, false},
        {"/sync/debug-log", Auth::Guest, {}, false, "/auth", {}, false},
        {"/device-pairing", Auth::Guest, {}, false, "/auth", {}, false},
        {"/profile", Auth::SignedIn, {}, false, "/profile", {}, false},
        {"/auth", Auth::SignedIn, {}, false, "/", {}, false},
        {"/auth", Auth::Guest, {}, false, "/auth", {}, false},
        // Invites: a signed-out user is sent to sign in with the invite parked.
        {"/join/abc?auto=1", Auth::Guest, {}, false, "/auth", QString("abc"), true},
        {"/join/abc", Auth::Guest, {}, false, "/auth", QString("abc"), false},
        {"quillmere://join/abc?auto=1", Auth::Guest, {}, false, "/auth", QString("abc"), true},
        {"/join/abc", Auth::SignedIn, {}, false, "/join/abc", {}, false},
        {"quillmere://join/abc?auto=1", Auth::SignedIn, {}, false, "/join/abc?auto=1", {}, false},
        // After signing in, the parked invite is picked up on "/" or "/auth" (and stays parked).
        {"/auth", Auth::SignedIn, QString("abc"), true, "/join/abc?auto=1", QString("abc"), true},
        {"/", Auth::SignedIn, QString(" abc "), false, "/join/abc", QString(" abc "), false},
        {"/search", Auth::SignedIn, QString("abc"), false, "/search", QString("abc"), false},
        {"/", Auth::Guest, QString("abc"), false, "/", QString("abc"), false},
        // Foreign addresses go home; nothing happens while authentication is loading.
        {"https://example.com/page", Auth::SignedIn, {}, false, "/", {}, false},
        {"/profile", Auth::Loading, {}, false, "/profile", {}, false},
        {"/join/abc", Auth::Loading, {}, false, "/join/abc", {}, false},
        // Unknown locations end on the home page.
        {"/join/", Auth::Guest, {}, false, "/", {}, false},
        {"/join/a/b", Auth::SignedIn, {}, false, "/", {}, false},
        {"/nowhere", Auth::Guest, {}, false, "/", {}, false},
        // Tokens with encoded "?", "#", "/", dots or blanks are never parked: the link goes home.
        {"quillmere://join/abc%3Fauto%3D1", Auth::Guest, {}, false, "/", {}, false},
        {"quillmere://join/abc%3Fauto%3D1", Auth::SignedIn, {}, false, "/", {}, false},
        {"quillmere://join/abc%23auto=1", Auth::Guest, {}, false, "/", {}, false},
        {"quillmere://join/..%2F..%2Fadmin", Auth::Guest, {}, false, "/", {}, false},
        {"quillmere://join/%2E%2E?auto=1", Auth::Guest, {}, false, "/", {}, false},
        {"quillmere://join/.", Auth::Guest, {}, false, "/", {}, false},
        {"quillmere://join/a%20b", Auth::Guest, {}, false, "/", {}, false},
        {"/join/abc%3Fauto%3D1", Auth::Guest, {}, false, "/", {}, false},
        {"/join/abc%23x", Auth::SignedIn, {}, false, "/", {}, false},
        {"/join/%2E%2E", Auth::Guest, {}, false, "/", {}, false},
        {"/join/a%20b", Auth::Guest, {}, false, "/", {}, false},
        {"https://quillmere.app/join/a%2Fb", Auth::Guest, {}, false, "/", {}, false},
        // Blanks around a token are trimmed; the URL-safe punctuation is part of a token.
        {"quillmere://join/%20abc%20?auto=1", Auth::Guest, {}, false, "/auth", QString("abc"), true},
        {"quillmere://join/a.b-c_d~e", Auth::Guest, {}, false, "/auth", QString("a.b-c_d~e"), false},
        // A parked token that is no valid token is never turned into a location.
        {"/", Auth::SignedIn, QString("abc?auto=1"), false, "/", QString("abc?auto=1"), false},
        {"/auth", Auth::SignedIn, QString(".."), false, "/", QString(".."), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // The two flags are loading and signed in: Loading gives (true, false), Guest (false,
        // false) and SignedIn (false, true).
        SettableAuthState auth(row.auth == Auth::Loading, row.auth == Auth::SignedIn);
        InMemoryPendingInvite invites;
        // Parking happens before the router exists, so the navigation under test already finds the
        // invite, as after a sign-in.
        if (row.parked)
            qmtest::runTask(invites.park(*row.parked, row.parkedAuto));
        Router router(fullTable(), &auth, &invites);
        qmtest::runTask(router.navigate(row.address, {}, Router::Mode::Replace));
        EXPECT_EQ(router.currentLocation(), row.location);
        const auto parked = parkedOf(invites);
        // Presence is compared on its own first, because the text comparison below is skipped when
        // either side is empty.
        EXPECT_EQ(parked.has_value(), row.parkedAfter.has_value());
        if (parked && row.parkedAfter) {
            // Both sides are trimmed, so the row parked as " abc " passes whether or not the
            // source keeps the blanks.
            EXPECT_EQ(parked->trimmed(), row.parkedAfter->trimmed());
        }
        // Checked for rows without an invite as well: the flag has to be false when nothing is
        // parked.
        EXPECT_EQ(invites.parkedAutoJoin(), row.parkedAutoAfter);
    }
}

TEST(Router, LinkNewIsTheEditorNotALinkCalledNew) {
    SettableAuthState auth;
    InMemoryPendingInvite invites;
    Router router(fullTable(), &auth, &invites);
    // The spy has to exist before the first navigation, as it records only signals emitted after
    // its creation.
    QSignalSpy pages(&router, &Router::pageRequested);
    qmtest::runTask(router.navigate("/link/new", {}, Router::Mode::Push));
    qmtest::runTask(router.navigate("/link/42/edit", {}, Router::Mode::Push));
    ASSERT_EQ(pages.count(), 2);
    // Argument 2 of pageRequested is the property map built in fullTable(), and argument 0 is the
    // navigation mode.
    EXPECT_EQ(pages[0][2].toMap().value("name"), "link-add");
    EXPECT_EQ(pages[1][2].toMap().value("name"), "link-edit");
    EXPECT_EQ(pages[1][2].toMap().value("id"), "42");
    EXPECT_EQ(pages[1][0].value<Router::Mode>(), Router::Mode::Push);
}

TEST(Router, TheFirstAuthStateReRunsTheRedirect) {
    // Starts in the loading state, where the redirect is held back and a guest can sit on a
    // protected location until the real state is known.
    SettableAuthState auth(true, false);
    InMemoryPendingInvite invites;
    Router router(fullTable(), &auth, &invites);
    qmtest::runTask(router.navigate("/sync/conflicts", {}, Router::Mode::Replace));
    EXPECT_EQ(router.currentLocation(), "/sync/conflicts");
    // Every step of the redirect completes at once here, so the refresh lands before set() returns.
    auth.set(false, false); // the guest arrives
    EXPECT_EQ(router.currentLocation(), "/auth");
    // Signing in while on "/auth" with no invite parked leads home, not back to "/sync/conflicts",
    // the location first asked for.
    auth.set(false, true); // signs in
    EXPECT_EQ(router.currentLocation(), "/");
}

// Three kinds of bad address end at home, each with its own log line: a path no route matches, a
// foreign scheme, and an invite whose token is refused.
TEST(Router, UnknownLocationsAreLoggedAndGoHome) {
    qmtest::LogCapture log;
    SettableAuthState auth;
    InMemoryPendingInvite invites;
    Router router(fullTable(), &auth, &invites);
    qmtest::runTask(router.navigate("/nowhere", {}, Router::Mode::Push));
    EXPECT_TRUE(log.contains("[Router] Route error for: /nowhere \u2014 redirecting to home"));
    EXPECT_EQ(router.currentLocation(), "/");
    // A mailto address has no host, so its path is "someone", and that is what the log shows.
    qmtest::runTask(router.navigate("mailto:someone", {}, Router::Mode::Push));
    EXPECT_TRUE(log.contains("[Router] Redirecting non-app URI to home: someone"));
    // "%2F" decodes to a slash, making the token "../admin", which is refused. The expected log
    // text names the problem without the token.
    qmtest::runTask(router.navigate("quillmere://join/..%2Fadmin", {}, Router::Mode::Push));
    EXPECT_TRUE(log.contains("[Router] Redirecting invite link with an invalid token to home"));
    EXPECT_EQ(router.currentLocation(), "/");
}

// Addresses can carry one-time login codes, so both log lines that print a location are tried with
// a query and a fragment.
TEST(Router, LogsShowThePathButNeverTheQueryOrFragment) {
    qmtest::LogCapture log;
    SettableAuthState auth;
    InMemoryPendingInvite invites;
    Router router(fullTable(), &auth, &invites);
    // In the first address "login-callback" is the host and "/done" the path, so only "/done" is
    // expected in the log.
    for (const char* address : {"app.quillmere.dev://login-callback/done?code=one-time-secret#state=secret",
                                "/nowhere?code=one-time-secret#secret"})
        qmtest::runTask(router.navigate(address, {}, Router::Mode::Push));
    EXPECT_TRUE(log.contains("[Router] Redirecting non-app URI to home: /done"));
    EXPECT_TRUE(log.contains("[Router] Route error for: /nowhere \u2014 redirecting to home"));
    // Searching for "secret" also finds "one-time-secret", so one count covers the query and the
    // fragment of both addresses.
    EXPECT_EQ(log.count("secret"), 0) << log.lines().join('\n').toStdString();
}

TEST(Router, PushAndPopKeepTheStack) {
    SettableAuthState auth;
    InMemoryPendingInvite invites;
    Router router(fullTable(), &auth, &invites);
    // Counts the pops that really remove a page, so a pop that is ignored must not emit the
    // signal.
    QSignalSpy pops(&router, &Router::popRequested);
    // The first page becomes the bottom of the stack and "/search" goes on top, giving two entries
    // for the two pops below.
    qmtest::runTask(router.navigate("/", {}, Router::Mode::Replace));
    qmtest::runTask(router.navigate("/search", {}, Router::Mode::Push));
    EXPECT_EQ(router.currentLocation(), "/search");
    router.pop();
    EXPECT_EQ(router.currentLocation(), "/");
    router.pop(); // the last page stays
    EXPECT_EQ(router.currentLocation(), "/");
    // Of the two calls only the one leaving "/search" asked for a page to be removed.
    EXPECT_EQ(pops.count(), 1);
}

} // namespace
