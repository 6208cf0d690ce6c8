// The device pairing screen as the application opens it, over the container and the fake backend: the keypad's
// delay, code entry, the session from the address, success (the screen closes back to the page beneath), and
// every kind of failure shown.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/router.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/view_models/diagnostics/device_pairing_view_model.h"
#include "support/container_fixture.h"
#include "support/language_switch.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qm::DevicePairingViewModel;

// Drives the pairing screen's view model from navigation to result. SetUp points the overrides at
// the scripted prompter and platform before it asks for the container, then opens a page beneath.
// A test pushes the pairing address, takes the view model out of the router's page request, moves
// the fake clock past the keypad delay, types a code and submits it. Outcomes are read from the
// fake backend's records, the prompter's snack bars and the count of pop requests. The shown
// pointer is a one-place handover between the router's signal and the code waiting for it, so it
// has to be emptied after every use.
class DevicePairingViewModelTest : public ::testing::Test {
protected:
    static constexpr auto kBeneath = "/sync/debug-log";

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.useWatchedAccount(server.addUserWithToken(QStringLiteral("user-1")));
        env.watchedAccount->signIn(QStringLiteral("user-1"));
        router = &env.container().router();
        // Keeps just the latest page's view model. A page without a "viewModel" property yields a
        // null pointer, which leaves the waits on shown unsatisfied. The router is also the
        // context object, so the connection ends with it.
        QObject::connect(router, &qm::Router::pageRequested, router,
                         [this](qm::Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                             shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
                         });
        // The pairing screen is opened over another page, as from the menu.
        router->go(QString::fromLatin1(kBeneath));
        ASSERT_TRUE(qmtest::waitFor([&] { return shown != nullptr; }));
        // Taking the pointer also empties shown. If it stayed set, the first wait in makeViewModel
        // would succeed at once with the page beneath.
        beneath.reset(std::exchange(shown, nullptr));
        // The spy starts after the first navigation, so closed() counts from zero once the page
        // beneath is in place.
        pops = std::make_unique<QSignalSpy>(router, &qm::Router::popRequested);
    }

    void TearDown() override {
        // The spy watches the container's router, so it goes before the environment is disposed
        // of.
        pops.reset();
        env.dispose();
    }

    // The view model the router hands the pairing page for "/device-pairing?session=<routeSession>".
    std::unique_ptr<DevicePairingViewModel> makeViewModel(const QString& routeSession = {}) {
        // Percent-encoding lets blanks in a session id survive the address: "  sess-42 " travels
        // as "%20%20sess-42%20", so any trimming seen by a test was done on the receiving side.
        router->push(QStringLiteral("/device-pairing?session=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(routeSession)));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(qmtest::waitFor([&] { return shown != nullptr; }));
        // Ownership is taken as a plain QObject first, so an object of an unexpected type is still
        // deleted when the cast below fails.
        std::unique_ptr<QObject> made(std::exchange(shown, nullptr));
        auto* pairing = qobject_cast<DevicePairingViewModel*>(made.get());
        EXPECT_NE(pairing, nullptr);
        // The first owner lets go only after a successful cast. Exactly one unique_ptr then holds
        // the object, and a failed cast returns null.
        if (pairing)
            (void)made.release();
        return std::unique_ptr<DevicePairingViewModel>(pairing);
    }

    // How often a pairing screen closed itself; each close goes back to the page beneath.
    int closed() const { return int(pops->count()); }

    // Goes through enterDigit like single key presses, so the keypad delay must have passed and
    // digits the view model refuses are dropped here too.
    static void type(DevicePairingViewModel& vm, const QString& digits) {
        for (QChar digit : digits)
            vm.enterDigit(digit.digitValue());
    }

    // The same key scripts the route's next answer and counts its calls, so both speak of one
    // endpoint.
    QString verifyKey() const { return qmtest::FakeApiBackend::key("POST", "/pairing/verify"); }

    // The prompter and platform are declared before env, which is given pointers to them, so they
    // are destroyed after it.
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qmtest::ContainerFixture env;
    // The clock and server references are bound to members of env and must stay declared below it.
    qmtest::FakeClock& clock = env.clock;
    qmtest::FakeApiBackend& server = env.api;
    qm::Router* router = nullptr;
    QObject* shown = nullptr;
    std::unique_ptr<QObject> beneath;
    std::unique_ptr<QSignalSpy> pops;
};

TEST_F(DevicePairingViewModelTest, TheKeypadAppearsAfterTenSecondsAndTakesNineDigits) {
    auto vm = makeViewModel();
    vm->enterDigit(1);
    EXPECT_TRUE(vm->code().isEmpty()) << "no code before the keypad";
    // 9999 ms and then 1 ms pin the limit from both sides: not ready just before 10 seconds, ready
    // exactly on it.
    clock.advance(9999ms);
    EXPECT_FALSE(vm->ready());
    clock.advance(1ms);
    EXPECT_TRUE(vm->ready());

    type(*vm, "12345");
    EXPECT_EQ(vm->groupedCode(), "123-45");
    // 0 and 10 are the nearest values outside the accepted range, one on each side. Neither may
    // change the five digits already entered.
    vm->enterDigit(0);
    vm->enterDigit(10);
    EXPECT_EQ(vm->code(), "12345") << "only the digits 1 to 9";
    // Five digits plus four make nine, which completes the code: the keypad locks and verification
    // opens.
    type(*vm, "6789");
    EXPECT_EQ(vm->groupedCode(), "123-456-789");
    EXPECT_FALSE(vm->keypadEnabled());
    vm->enterDigit(1);
    EXPECT_EQ(vm->code().size(), 9) << "a tenth digit is ignored";
    EXPECT_TRUE(vm->canVerify());
    // Removing one of nine digits leaves eight, which is enough to withdraw verification again.
    vm->removeDigit();
    EXPECT_EQ(vm->code(), "12345678");
    EXPECT_FALSE(vm->canVerify());
}

TEST_F(DevicePairingViewModelTest, TheAddressSessionFillsTheFieldAndCanBeChanged) {
    auto prefilled = makeViewModel("  sess-42 ");
    EXPECT_EQ(prefilled->sessionId(), "sess-42");
    prefilled->setSessionId("sess-43");
    EXPECT_EQ(prefilled->sessionId(), "sess-43");
    clock.advance(10s);
    type(*prefilled, "987654321");
    prefilled->submit();
    // Both conditions are needed: the recorded request shows that the backend was reached, and the
    // end of busy shows that the view model has dealt with the answer.
    ASSERT_TRUE(qmtest::waitFor([&] { return !prefilled->busy() && !server.state().pairingVerifications.isEmpty(); }));
    EXPECT_EQ(server.state().pairingVerifications.value(0).value("pairing_session_id").toString(), "sess-43");

    auto open = makeViewModel("");
    clock.advance(10s);
    type(*open, "123456789");
    open->submit();
    // Read without waiting, because the refusal comes within submit() itself.
    EXPECT_EQ(prompter.snackBarTexts().last(), qm::L10n::instance().current().devicePairingInvalidCode())
        << "a blank session id is refused before anything is sent";
    EXPECT_EQ(server.callCount(verifyKey()), 1) << "only the first screen's request";
}

TEST_F(DevicePairingViewModelTest, SuccessSendsTheCodeAndCloses) {
    auto vm = makeViewModel("sess-1");
    clock.advance(10s);
    type(*vm, "987654321");
    vm->submit();
    // These three checks run straight after submit(), before any waiting, so the busy state must
    // be set before submit() returns. It blocks further typing and deleting while the code is
    // being verified.
    EXPECT_TRUE(vm->busy());
    EXPECT_FALSE(vm->keypadEnabled());
    EXPECT_FALSE(vm->canRemoveDigit());
    ASSERT_TRUE(qmtest::waitFor([&] { return closed() == 1; }));
    EXPECT_EQ(router->currentLocation(), QString::fromLatin1(kBeneath));
    EXPECT_FALSE(vm->busy());
    const QJsonObject sent = server.state().pairingVerifications.value(0);
    EXPECT_EQ(sent.value("pairing_session_id").toString(), "sess-1");
    EXPECT_EQ(sent.value("code").toString(), "987654321");
    EXPECT_EQ(prompter.snackBarTexts().last(), qm::L10n::instance().current().devicePairingSuccess());
}

TEST_F(DevicePairingViewModelTest, AnAnswerThatNamesTheDeviceIsShown) {
    auto vm = makeViewModel("sess-1");
    clock.advance(10s);
    type(*vm, "987654321");
    // A scripted "fault" can be a successful answer as well. The blanks around the name check that
    // it is trimmed before it goes into the message.
    server.scriptFaults(verifyKey(), {qmtest::FakeFault::respond(qmtest::FakeHttpResponse::json(
                                         QJsonObject{{"data", QJsonObject{{"device_name", " Ada's laptop "}}}}))});
    vm->submit();
    ASSERT_TRUE(qmtest::waitFor([&] { return closed() == 1; }));
    EXPECT_EQ(prompter.snackBarTexts().last(),
              qm::L10n::instance().current().devicePairingPairedWith("Ada's laptop"));
}

TEST_F(DevicePairingViewModelTest, EveryFailureIsShownAndTheScreenStays) {
    const auto& texts = qm::L10n::instance().current();
    // Takes a QJsonValue so that one helper can send both a fraction and a whole number of
    // seconds.
    auto cooldown = [](const QJsonValue& seconds) {
        return qmtest::FakeFault::respond(qmtest::FakeHttpResponse::json(
            429, QJsonObject{{"detail", QJsonObject{{"error", QJsonObject{{"code", "cooldown"},
                                                                          {"message", "Too many attempts"},
                                                                          {"details", QJsonObject{{"retry_after_seconds", seconds}}}}}}}}));
    };
    struct Case {
        const char* name;
        qmtest::FakeFault fault;
        QString expected;
    };
    // The refusals are told apart by their error code. The expected texts come from the app's own
    // translations, so a server message passed through would fail the comparison. For the
    // cooldown, 29.6 has to become 30, where cutting off the fraction would give 29.
    const Case cases[] = {
        {"wrong code", qmtest::FakeFault::envelope(400, "invalid_code", "The code does not match"),
         texts.devicePairingCodeRejected()},
        {"expired session", qmtest::FakeFault::envelope(410, "session_expired", "The pairing session has expired"),
         texts.devicePairingSessionExpired()},
        {"another refusal, never the server's own words", qmtest::FakeFault::envelope(400, "bad_session", "bad_session: row 12"),
         texts.errorRequestRejected()},
        {"cooldown rounds half away from zero", cooldown(29.6), texts.devicePairingCooldownWait(30)},
        {"whole seconds", cooldown(12), texts.devicePairingCooldownWait(12)},
    };
    for (const Case& c : cases) {
        // Without clearing, the wait below would be met at once by the previous case's notice.
        prompter.snackBars.clear();
        auto vm = makeViewModel("sess-1");
        clock.advance(10s);
        type(*vm, "123456789");
        server.scriptFaults(verifyKey(), {c.fault});
        vm->submit();
        ASSERT_TRUE(qmtest::waitFor([&] { return !prompter.snackBars.isEmpty(); })) << c.name;
        EXPECT_EQ(prompter.snackBars.last().text, c.expected) << c.name;
        EXPECT_TRUE(prompter.snackBars.last().isError) << c.name;
        EXPECT_FALSE(vm->busy()) << c.name;
        EXPECT_TRUE(vm->canVerify()) << c.name << ": the code stays for another try";
    }
    // Checked after the loop, so it covers all the cases together: not one of them closed the
    // screen.
    EXPECT_EQ(closed(), 0);

    // Offline: nothing answers at all.
    prompter.snackBars.clear();
    auto vm = makeViewModel("sess-1");
    clock.advance(10s);
    type(*vm, "123456789");
    // The server goes away only after the screen is open and the code is typed, so the submit
    // itself is what meets the dead connection.
    server.close();
    vm->submit();
    // A longer limit than the other waits, since a failed connection may take a while to be
    // reported.
    ASSERT_TRUE(qmtest::waitFor([&] { return !prompter.snackBars.isEmpty(); }, 20000));
    EXPECT_TRUE(prompter.snackBars.last().isError);
    EXPECT_FALSE(prompter.snackBars.last().text.isEmpty());
    EXPECT_FALSE(vm->busy());
    EXPECT_EQ(closed(), 0);
}

// The result is a notice that can still be on screen when the account's language arrives: the window's notice
// reads in the new language at once, and still tells the same result.
TEST_F(DevicePairingViewModelTest, AShownResultIsWordedAgainWhenTheInterfaceLanguageChanges) {
    struct Case {
        const char* name;
        qmtest::FakeFault fault;
        // A function rather than a finished text, so the same case can be worded in the language
        // before the switch, the one after it, and English.
        std::function<QString(const qm::AppLocalizations&)> expected;
    };
    const Case cases[] = {
        {"wrong code", qmtest::FakeFault::envelope(400, "invalid_code", "The code does not match"),
         [](const qm::AppLocalizations& t) { return t.devicePairingCodeRejected(); }},
        {"refused otherwise", qmtest::FakeFault::envelope(400, "bad_session", "bad_session: row 12"),
         [](const qm::AppLocalizations& t) { return t.errorRequestRejected(); }},
        {"paired", qmtest::FakeFault::respond(qmtest::FakeHttpResponse::json(
                       QJsonObject{{"data", QJsonObject{{"device_name", "Ada's laptop"}}}})),
         [](const qm::AppLocalizations& t) { return t.devicePairingPairedWith(QStringLiteral("Ada's laptop")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::InterfaceLanguage language;
        prompter.snackBars.clear();
        auto vm = makeViewModel("sess-1");
        clock.advance(10s);
        type(*vm, "123456789");
        server.scriptFaults(verifyKey(), {c.fault});
        vm->submit();
        ASSERT_TRUE(qmtest::waitFor([&] { return !prompter.snackBars.isEmpty(); }));
        // The window's queue of notices, as the application shows them.
        qm::SnackBarQueue window;
        window.enqueue(prompter.snackBars.last());
        ASSERT_EQ(window.text(), c.expected(qm::L10n::instance().current()));
        // Created after the notice is queued, so the signals it counts come from the language
        // switch and not from showing the notice.
        QSignalSpy reread(&window, &qm::SnackBarQueue::currentChanged);
        language.switchTo("de");
        EXPECT_GE(reread.count(), 1);
        EXPECT_EQ(window.text(), c.expected(qm::L10n::instance().current()));
        // Guards the check above, which would also hold if the current language had stayed
        // English.
        EXPECT_NE(window.text(), c.expected(*qm::lookupAppLocalizations(QLocale(QStringLiteral("en")))));
    }
}

TEST_F(DevicePairingViewModelTest, AScreenClosedDuringTheRequestShowsNothing) {
    auto vm = makeViewModel("sess-1");
    clock.advance(10s);
    type(*vm, "123456789");
    // The delay keeps the request unanswered while the screen is destroyed on the next lines.
    server.scriptFaults(verifyKey(), {qmtest::FakeFault::delayed(100ms)});
    vm->submit();
    vm.reset();
    ASSERT_TRUE(qmtest::waitFor([&] { return server.state().pairingVerifications.size() == 1; }));
    // The condition is never true, so this simply waits out its limit. A late answer gets time to
    // arrive; without that, the two checks below could pass merely by running too early.
    qmtest::waitFor([] { return false; }, 100);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    EXPECT_EQ(closed(), 0);
}

} // namespace
