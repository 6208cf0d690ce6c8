// The profile over the application's container, its own account on the fake hosted backend and the fake API:
// who the user is, renaming with its roll-back, the support identifiers, the debug log entry, leaving when
// signed out and the account's deletion.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "core/config/app_environment.h"
#include "core/network/desktop_proxy.h"
#include "core/storage/preference_store.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"
#include "container_teardown.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QJsonObject>
#include <QLocale>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qmtest::FakeApiBackend;
using qmtest::runTask;

// The method and path together form the fake API's key, and the same key is used to arm faults,
// count calls and read requests back. A test that spelled it differently would count nothing and
// pass its zero checks for the wrong reason.
const QString kProfilePatch = FakeApiBackend::key("PATCH", QStringLiteral("/profile"));
// A bare path, unlike the key above: the hosted fake takes the method as a separate argument when
// requests are counted, and scripted statuses are set by path without any method.
const QString kHostedUser = QStringLiteral("/auth/v1/user");

// Each test gets its own container on the fakes, with nobody signed in at first. A test signs a
// user in with signIn(), builds the view model with make(), starts an action and waits on
// finished(), then compares what the fakes received with what the view model and the prompter
// show.
class ProfileViewModelTest : public ::testing::Test {
protected:
    // The hosted account and both overrides are in place before the container is first used, so
    // the container works with the test's prompter and platform. A failed assertion here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        runTask(fx.container().database()->open());
        // The observer has to be running before any sign-in, because signIn() takes its idle state
        // as the sign that the account change has been dealt with.
        fx.container().authMigration().start();
        // Attached before the router starts, so that the first location is not missed.
        pages.follow(fx.container().router());
        fx.container().router().start();
    }

    // The order matters: the pages follow the container's router, so they are let go before the
    // container is ended.
    void TearDown() override {
        pages.clear();
        qmtest::endContainer(fx);
    }

    // False means that the observer was still busy when the wait ran out, so callers assert on the
    // result.
    bool idle() {
        return fx.until([&] { return fx.container().authMigration().isIdle(); });
    }

    // Waiting for the observer as well keeps its work on the new account from running into the
    // test's own steps. When the sign-in itself fails, the wait is skipped and the result is
    // false.
    bool signIn(const QString& id) { return fx.signInHosted(id) && idle(); }

    // Goes through the application's factory, so the view model is wired as the real screen's is.
    // The caller owns the result; held in a local of the test body, it is destroyed before
    // TearDown ends the container it was built from.
    std::unique_ptr<qm::ProfileViewModel> make() {
        return std::unique_ptr<qm::ProfileViewModel>(qm::AccountViewModels::makeProfile(fx.container(), QString()));
    }

    // Runs the screen's action to its end, moving the clock on while it waits on it (a retry's pause).
    bool finished(qm::ProfileViewModel& vm) {
        // The task is kept in a local while its readiness is polled. Call this after the action
        // has been started, since it waits on the action then under way; an action still running
        // after 10 seconds gives false.
        QCoro::Task<void> done = vm.actionFinished();
        return fx.until([&] { return done.isReady(); }, 10000);
    }

    QString location() { return fx.container().router().currentLocation(); }
    // Only good for showing that a place is reached. To show that the router stays where it is,
    // the tests wait a little and then compare location() once.
    bool reaches(const QString& where) {
        return fx.until([&] { return location() == where; }, 5000);
    }

    // The name the hosted sign-in holds for the user.
    QString hostedName(const QString& id) const {
        // A missing user, missing metadata and a missing name all come out as an empty string,
        // because each absent JSON value converts to an empty one.
        return fx.hosted->user(id)
            .value(QStringLiteral("user_metadata"))
            .toObject()
            .value(QStringLiteral("display_name"))
            .toString();
    }
    // The index counts from 0 in order of arrival and must exist, so callers first assert the
    // number of calls.
    QJsonObject profilePatch(int index) const {
        return fx.api.requestsTo(kProfilePatch).at(index).json().toObject();
    }

    // Declared first and so destroyed last, after the prompter and platform its overrides point
    // to. That holds only because TearDown ends the container while both are still there.
    qmtest::ContainerFixture fx;
    qmtest::ShownPages pages;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    // The fake account of Ada Lovelace added in SetUp. It exists from the start but is not signed
    // in until a test does so.
    QString userId;
};

// The cases fix the rules: blanks around and between words do not count, letters are put in upper
// case, and a third word is ignored, so "ada byron lovelace" gives "AB". A name of blanks only
// gives "?", and a lone Thai vowel with no consonant after it is kept.
TEST(ProfileInitials, AreTheFirstLettersOfTheFirstTwoWords) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Dod Rerediri"), QStringLiteral("DR")},
        {QStringLiteral("   single   "), QStringLiteral("S")},
        {QStringLiteral("ada byron lovelace"), QStringLiteral("AB")},
        {QStringLiteral("\t\n "), QStringLiteral("?")},
        {QStringLiteral("?"), QStringLiteral("?")},
        {QStringLiteral("émile zola"), QStringLiteral("ÉZ")},
        // A Thai vowel written before its consonant is not the name's first sound: the consonant is.
        {QStringLiteral("สมชาย ใจดี"), QStringLiteral("สจ")},
        {QStringLiteral("โสภา"), QStringLiteral("ส")},
        {QStringLiteral("ไ"), QStringLiteral("ไ")},
        // A character outside the Basic Multilingual Plane stays whole.
        {QStringLiteral("😀 Ada"), QStringLiteral("😀A")},
        {QStringLiteral("Ada 😀"), QStringLiteral("A😀")},
        {QStringLiteral("𝔄da"), QStringLiteral("𝔄")},
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(qm::ProfileViewModel::initialsOf(name), initials) << qPrintable(name);
}

// One view model lives through four sign-ins, so this checks both the order of fallbacks and that
// nothing of the previous user stays behind. The mail-only user falls back to the address; the
// nameless one has neither name nor address and gets "?" for both the name and the initials.
TEST_F(ProfileViewModelTest, ShowsTheNameElseTheEmailElseAQuestionMark) {
    const QString mailOnly = fx.hosted->addUser(QStringLiteral("countess@example.com"));
    fx.api.addUser(mailOnly, QStringLiteral("countess@example.com"));
    const QString nameless = fx.hosted->addUser(QString());
    fx.api.addUser(nameless);
    ASSERT_TRUE(signIn(userId));
    auto vm = make();
    ASSERT_TRUE(vm);
    EXPECT_TRUE(vm->signedIn());
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(vm->initials(), QStringLiteral("AL"));
    EXPECT_EQ(vm->title(), QStringLiteral("Profile"));
    EXPECT_EQ(vm->userId(), userId);

    // The screen follows whoever the account signs in next.
    ASSERT_TRUE(signIn(mailOnly));
    EXPECT_EQ(vm->userId(), mailOnly);
    EXPECT_EQ(vm->shownName(), QStringLiteral("countess@example.com"));
    ASSERT_TRUE(signIn(nameless));
    EXPECT_EQ(vm->userId(), nameless);
    EXPECT_EQ(vm->shownName(), QStringLiteral("?"));
    EXPECT_EQ(vm->initials(), QStringLiteral("?"));
    EXPECT_TRUE(vm->email().isEmpty());

    // A name that starts with an emoji gives the whole emoji.
    const QString smiling = fx.addHostedUser(QStringLiteral("smile@example.com"), QStringLiteral("😀 Ada"));
    ASSERT_TRUE(signIn(smiling));
    EXPECT_EQ(vm->shownName(), QStringLiteral("😀 Ada"));
    EXPECT_EQ(vm->initials(), QStringLiteral("😀A"));
}

// The blanks around the typed name are dropped before it is sent, so both services must hold "Ada
// King" exactly.
TEST_F(ProfileViewModelTest, ARenameUpdatesTheSignInThenTheProfileAndClosesTheEditor) {
    ASSERT_TRUE(signIn(userId));
    auto vm = make();
    vm->startEditing();
    EXPECT_TRUE(vm->editing());
    EXPECT_EQ(vm->nameDraft(), QStringLiteral("Ada Lovelace"));
    vm->saveDisplayName(QStringLiteral("  Ada King  "));
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(hostedName(userId), QStringLiteral("Ada King"));
    ASSERT_EQ(fx.api.callCount(kProfilePatch), 1);
    // The whole body is compared, so a rename that sent any other profile field along would fail
    // here.
    EXPECT_EQ(profilePatch(0), (QJsonObject{{QStringLiteral("display_name"), QStringLiteral("Ada King")}}));
    EXPECT_EQ(fx.api.state().profiles.value(userId).value(QStringLiteral("display_name")).toString(),
              QStringLiteral("Ada King"));
    // The sign-in's name was changed before the profile's.
    const QList<qmtest::FakeHostedRequest> puts = fx.hosted->requestsTo(QStringLiteral("PUT"), kHostedUser);
    // A single PUT also means that no roll-back took place; a profile that refuses the name leads
    // to a second one.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_FALSE(vm->editing());
    EXPECT_FALSE(vm->saving());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Display name updated")});
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada King"));
}

// This user has no name and is shown by the address, so the address typed with blanks around it
// counts as unchanged once trimmed. Saving it would turn the address into a display name.
TEST_F(ProfileViewModelTest, AnEmptyOrUnchangedNameClosesTheEditorWithoutARequest) {
    const QString mailOnly = fx.hosted->addUser(QStringLiteral("countess@example.com"));
    fx.api.addUser(mailOnly, QStringLiteral("countess@example.com"));
    ASSERT_TRUE(signIn(mailOnly));
    auto vm = make();
    // Counted after the sign-in and compared as a difference, so that requests made before the
    // edit do not matter.
    const int hostedPuts = fx.hosted->requestCount(QStringLiteral("PUT"), kHostedUser);
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral(" countess@example.com ")}) {
        vm->startEditing();
        vm->saveDisplayName(typed);
        // Checked with no wait in between: with nothing to save, the editor closes within the call
        // itself.
        EXPECT_FALSE(vm->editing());
        EXPECT_FALSE(vm->saving());
    }
    // Gives a request that was wrongly started time to arrive; without the pause the counts below
    // could pass too early.
    QTest::qWait(50);
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("PUT"), kHostedUser), hostedPuts);
    EXPECT_EQ(fx.api.callCount(kProfilePatch), 0);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

// The cut is made before either request: of 150 typed characters, both the sign-in and the profile
// receive the same first 100.
TEST_F(ProfileViewModelTest, ANameIsCutAtAHundredCharacters) {
    ASSERT_TRUE(signIn(userId));
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QString(150, QLatin1Char('x')));
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(hostedName(userId), QString(100, QLatin1Char('x')));
    ASSERT_EQ(fx.api.callCount(kProfilePatch), 1);
    EXPECT_EQ(profilePatch(0).value(QStringLiteral("display_name")).toString(), QString(100, QLatin1Char('x')));
}

// The rename touches two services in turn. When the second refuses, the first has to be undone, or
// the account would carry different names in each.
TEST_F(ProfileViewModelTest, AProfileThatRefusesTheNamePutsTheOldNameBackOnTheSignIn) {
    ASSERT_TRUE(signIn(userId));
    // A sticky fault rather than a scripted one, so that a repeated PATCH is refused as well and
    // the rename ends in failure.
    fx.api.setStickyFault(kProfilePatch, qmtest::FakeFault::status(500));
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QStringLiteral("Countess"));
    ASSERT_TRUE(finished(*vm));
    // The sign-in took the new name, then the old one back.
    const QList<qmtest::FakeHostedRequest> puts = fx.hosted->requestsTo(QStringLiteral("PUT"), kHostedUser);
    // Two PUTs are the new name and its undoing. The old name sent back is the one shown before
    // the edit, "Ada Lovelace".
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts.at(0).json().value(QStringLiteral("data")).toObject().value(QStringLiteral("display_name")),
              QStringLiteral("Countess"));
    EXPECT_EQ(puts.at(1).json().value(QStringLiteral("data")).toObject().value(QStringLiteral("display_name")),
              QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(hostedName(userId), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada Lovelace")); // the two never disagree
    EXPECT_NE(fx.api.state().profiles.value(userId).value(QStringLiteral("display_name")).toString(),
              QStringLiteral("Countess"));
    // The editor stays open after a failure so that the person can try again without typing the
    // name anew.
    EXPECT_TRUE(vm->editing());
    EXPECT_FALSE(vm->saving());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to update: The server could not complete the request (error 500). Please "
                             "try again later."));
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(vm->nameDraft(), QStringLiteral("Countess")); // the typed text stays
}

// The sign-in comes first, so when it fails there is nothing to undo and the profile is not asked
// at all.
TEST_F(ProfileViewModelTest, AFailedSignInRenameSendsNoProfileRequest) {
    ASSERT_TRUE(signIn(userId));
    // More failures than the one request needs: had the rename been tried again, the retry would
    // have failed too and shown up in the count below.
    fx.hosted->scriptStatuses(kHostedUser, {500, 500, 500, 500, 500});
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QStringLiteral("Countess"));
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("PUT"), kHostedUser), 1);
    // The hosted record of this user holds no display_name until a rename succeeds, so empty means
    // the refused request wrote nothing. The name on screen therefore does not come from that
    // field.
    EXPECT_EQ(hostedName(userId), QString());
    EXPECT_EQ(fx.api.callCount(kProfilePatch), 0);
    EXPECT_TRUE(vm->editing());
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(prompter.snackBarTexts(),
              QStringList{QStringLiteral("Failed to update: The server could not complete the request (error "
                                         "500). Please try again later.")});
}

TEST_F(ProfileViewModelTest, ARenameThatEndsAfterTheScreenClosedShowsNothing) {
    ASSERT_TRUE(signIn(userId));
    // The delay holds the PATCH open long enough for the screen to be closed while the request is
    // under way.
    fx.api.scriptFaults(kProfilePatch, {qmtest::FakeFault::delayed(200ms)});
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QStringLiteral("Later"));
    EXPECT_TRUE(vm->saving());
    EXPECT_TRUE(vm->editing());
    // The view model may go only once the PATCH has reached the fake. Closing earlier would test a
    // different moment, before the sign-in's rename had ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.api.callCount(kProfilePatch) == 1; }, 5000));
    // The save must outlive its view model: it still has to complete on both services, without
    // reaching back into the destroyed object.
    vm.reset();
    // The save finishes.
    ASSERT_TRUE(fx.until([&] {
        return fx.api.state().profiles.value(userId).value(QStringLiteral("display_name")).toString() ==
               QStringLiteral("Later");
    }));
    // Leaves time for a late message, which would otherwise appear after the check that there is
    // none.
    QTest::qWait(100);
    EXPECT_EQ(hostedName(userId), QStringLiteral("Later"));
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

// Three outcomes are told apart: a stored id is shown as it is, a read that fails gives an
// ellipsis, and a read that succeeds but finds nothing gives a dash.
TEST_F(ProfileViewModelTest, TheDeviceIdIsStoredOrADashOrAnEllipsisWhenUnreadable) {
    ASSERT_TRUE(signIn(userId));
    // The container and the test must share one storage object, or the failure and the removal
    // below would not reach the view model.
    ASSERT_EQ(fx.container().secureStorage().get(), fx.storage.get());
    // The installation's id, as the device service keeps it.
    // The installation's id, as the device service keeps it. The process holds one installation: when an
    // earlier container of this process already settled it, this keychain got none, so it gets the one an
    // earlier start of the installation stored.
    QString stored = runTask(fx.container().deviceService()->getStoredDeviceId()).value_or(QString());
    if (stored.isEmpty()) {
        stored = QStringLiteral("7d1c2a9e-5b4f-4c1e-9a3b-2f6d8e0c1b42");
        runTask(fx.storage->write(qm::SecureStorageKeys::deviceId, stored));
    }
    // A new view model for each look, because the id is read for that view model; the short wait
    // lets the read end before the text is taken.
    auto shown = [&] {
        auto vm = make();
        QTest::qWait(20);
        return vm->deviceId();
    };
    EXPECT_EQ(shown(), stored);
    // Armed just before the next look, which uses it up, so the last look reads normally again and
    // finds the key gone.
    fx.storage->failures().failNext(QStringLiteral("read"),
                                    std::make_exception_ptr(qm::SecureStorageException::readFailed(
                                        qm::SecureStorageKeys::deviceId, QStringLiteral("keychain locked"))));
    EXPECT_EQ(shown(), QStringLiteral("\u2026"));
    runTask(fx.storage->remove(qm::SecureStorageKeys::deviceId));
    EXPECT_EQ(shown(), QStringLiteral("\u2014"));
}

// The clipboard is the scripted platform's, so the system's own is left alone.
TEST_F(ProfileViewModelTest, CopyingAnIdPutsItOnTheClipboardAndSaysSo) {
    ASSERT_TRUE(signIn(userId));
    auto vm = make();
    vm->copyId(vm->userId());
    EXPECT_EQ(platform.clipboard, userId);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Copied to clipboard")});
}

// The entry depends on the environment loaded at the time, so the view model is made again after
// the develop settings are loaded.
TEST_F(ProfileViewModelTest, TheDebugLogEntryExistsOnlyWithTheDiagnosticLog) {
    ASSERT_TRUE(signIn(userId));
    ASSERT_TRUE(reaches(QStringLiteral("/")));
    EXPECT_FALSE(make()->debugLogEntryVisible());
    // The develop build keeps the diagnostic log.
    qm::AppEnvironment::instance().load(QStringLiteral("APP_ENV=develop\nAPP_NAME=Quillmere\n"));
    auto vm = make();
    EXPECT_TRUE(vm->debugLogEntryVisible());
    vm->openDebugLog();
    EXPECT_TRUE(reaches(QStringLiteral("/sync/debug-log"))) << location().toStdString();
    // Being able to go back shows that the log was pushed on top of the page and did not replace
    // it.
    EXPECT_TRUE(fx.container().router().canPop());
}

// leaveIfSignedOut() has to do nothing for a signed-in user and go to the sign-in screen
// otherwise; both halves are checked on the same view model.
TEST_F(ProfileViewModelTest, NobodyIsSentToTheSignIn) {
    ASSERT_TRUE(signIn(userId));
    ASSERT_TRUE(reaches(QStringLiteral("/")));
    auto vm = make();
    vm->leaveIfSignedOut();
    QTest::qWait(50);
    EXPECT_EQ(location(), QStringLiteral("/"));

    // Signs out through the hosted client and not through the profile, so no confirmation or
    // navigation of the profile's own takes part.
    runTask(fx.hostedClient->auth().signOut());
    ASSERT_TRUE(idle());
    // Home is confirmed first, so that the move to the sign-in screen can only come from the call
    // below.
    ASSERT_TRUE(reaches(QStringLiteral("/")));
    EXPECT_FALSE(vm->signedIn());
    vm->leaveIfSignedOut();
    EXPECT_TRUE(reaches(QStringLiteral("/auth"))) << location().toStdString();
}

// Only the outer blanks are trimmed: "  I AGREE  " matches, while "I  agree" with two blanks
// inside does not. Empty input fails, and so does the phrase of another language, since the typed
// text is held against the one phrase passed in.
TEST(DeleteAgreementPhrase, MatchesIgnoringCaseAndSurroundingBlanksOnly) {
    const QString phrase = QStringLiteral("I agree");
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("I agree"), true},         {QStringLiteral("  I AGREE  "), true},
        {QStringLiteral("i agree"), true},         {QString(), false},
        {QStringLiteral("I agree!"), false},       {QStringLiteral("I  agree"), false},
        {QStringLiteral("Ich stimme zu"), false},
    };
    for (const auto& [typed, matches] : cases)
        EXPECT_EQ(qm::ProfileViewModel::matchesPhrase(typed, phrase), matches) << qPrintable(typed);
}

TEST_F(ProfileViewModelTest, ADeletionTheServerConfirmedClearsTheDeviceAndGoesHome) {
    ASSERT_TRUE(signIn(userId));
    // A key that belongs to this user alone, planted so that the clearing of the device can be
    // seen in the storage.
    runTask(fx.storage->write(qm::SecureStorageKeys::personalWorkspaceId(userId), QStringLiteral("ws-ada")));
    // Somewhere other than home, so that going home is the screen's doing.
    fx.container().router().push(QStringLiteral("/profile"));
    ASSERT_TRUE(reaches(QStringLiteral("/profile")));
    auto vm = make();
    vm->deleteAccount();
    ASSERT_TRUE(fx.until([&] { return !vm->deleting(); }));
    ASSERT_TRUE(finished(*vm));
    EXPECT_FALSE(fx.hosted->hasUser(userId));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    // The account's keys went with the purge.
    EXPECT_FALSE(fx.storage->values().contains(qm::SecureStorageKeys::personalWorkspaceId(userId)));
    EXPECT_TRUE(reaches(QStringLiteral("/"))) << location().toStdString();
    // Nothing of the deletion is reported, nor a sign-out by the server.
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

// The counterpart of the confirmed deletion: the user, the session, the planted key and the
// location must all be as they were.
TEST_F(ProfileViewModelTest, ARefusedDeletionKeepsEverythingAndSaysWhy) {
    ASSERT_TRUE(signIn(userId));
    runTask(fx.storage->write(qm::SecureStorageKeys::personalWorkspaceId(userId), QStringLiteral("ws-ada")));
    fx.container().router().push(QStringLiteral("/profile"));
    ASSERT_TRUE(reaches(QStringLiteral("/profile")));
    // The sign-in is no longer recent enough for a deletion.
    fx.clock.advance(std::chrono::minutes(11));
    auto vm = make();
    vm->deleteAccount();
    ASSERT_TRUE(fx.until([&] { return !vm->deleting(); }));
    ASSERT_TRUE(finished(*vm));
    EXPECT_TRUE(fx.hosted->hasUser(userId));
    // No request at all: the age of the sign-in is checked on the device before the server is
    // asked.
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("POST"), QStringLiteral("/functions/v1/delete-account")), 0);
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_TRUE(fx.storage->values().contains(qm::SecureStorageKeys::personalWorkspaceId(userId)));
    // Time for a wrong move to home to happen before the location is compared.
    QTest::qWait(50);
    EXPECT_EQ(location(), QStringLiteral("/profile"));
    EXPECT_FALSE(vm->deleting());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to delete account: For security reasons, please sign in again before deleting "
                             "your account."));
}

// Every way the profile's own actions fail reads as a sentence of the catalogue in the interface language:
// never a type name, the server's English or the client's own words.
TEST_F(ProfileViewModelTest, EveryFailureOfTheProfileReadsInTheInterfaceLanguage) {
    ASSERT_TRUE(signIn(userId));
    fx.container().router().push(QStringLiteral("/profile"));
    ASSERT_TRUE(reaches(QStringLiteral("/profile")));
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    // The expected sentences are built from the catalogue itself, so the test checks which message
    // and which reason are chosen, whatever their wording.
    const qm::AppLocalizations& german = qm::L10n::instance().current();
    // One way to fail: fault arms it, act starts the profile's action, and expected is the single
    // message that must follow.
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void(qm::ProfileViewModel&)> act;
        QString expected;
    };
    // The order counts, as all cases share one session and one clock. The refusal by the server
    // comes before the clock is moved on 11 minutes; afterwards the sign-in would be too old and
    // the deletion would stop before reaching the server.
    const Case cases[] = {
        {"rename refused by the sign-in service",
         [&] { fx.hosted->scriptStatuses(kHostedUser, {503, 503, 503, 503, 503}); },
         [](qm::ProfileViewModel& vm) { vm.startEditing(); vm.saveDisplayName(QStringLiteral("Countess")); },
         german.profileDisplayNameUpdateFailed(german.errorServerStatus(QStringLiteral("503")))},
        {"rename refused by the profile",
         [&] { fx.api.scriptFaults(kProfilePatch, {qmtest::FakeFault::status(404)}); },
         [](qm::ProfileViewModel& vm) { vm.startEditing(); vm.saveDisplayName(QStringLiteral("Countess")); },
         german.profileDisplayNameUpdateFailed(german.errorNotFound())},
        {"deletion refused by the server",
         [&] { fx.hosted->scriptStatuses(QStringLiteral("/functions/v1/delete-account"), {500}); },
         [](qm::ProfileViewModel& vm) { vm.deleteAccount(); },
         german.profileDeleteAccountError(german.errorServerStatus(QStringLiteral("500")))},
        {"deletion after too old a sign-in",
         [&] { fx.clock.advance(std::chrono::minutes(11)); },
         [](qm::ProfileViewModel& vm) { vm.deleteAccount(); },
         german.profileDeleteAccountError(german.authDeleteSignInTooOld())},
        // Last: the session is gone from the hosted client, but the stored tokens could not be removed.
        {"sign-out whose tokens stay in the keychain",
         [&] {
             fx.storage->failures().failNext(QStringLiteral("remove"),
                                             std::make_exception_ptr(qm::SecureStorageException::deleteFailed(
                                                 qm::SecureStorageKeys::authAccessToken, QStringLiteral("locked"))),
                                             true);
             // Signing out asks for confirmation first; without a yes the keychain failure would
             // not be reached.
             prompter.confirmAnswers = {true};
         },
         [](qm::ProfileViewModel& vm) { vm.signOut(); },
         german.profileSignOutError(german.errorStorage())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since the comparison below wants exactly one message and no
        // leftovers.
        prompter.snackBars.clear();
        c.fault();
        auto vm = make();
        c.act(*vm);
        ASSERT_TRUE(finished(*vm));
        ASSERT_TRUE(fx.until([&] { return !vm->deleting() && !vm->saving(); }));
        EXPECT_EQ(prompter.snackBarTexts(), QStringList{c.expected});
        // Faults a case did not use up are dropped. If the first case spends one of its five 503
        // answers, the other four would make the next rename fail at the sign-in, and its 404 from
        // the profile would not be seen.
        fx.hosted->scriptStatuses(kHostedUser, {});
        fx.api.scriptFaults(kProfilePatch, {});
        fx.storage->failures().clear(QStringLiteral("remove"));
    }
    // The language is shared by the whole process, so it is put back to English for the tests that
    // compare English sentences.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
}

// The server's sign-out cannot be reached: the person is signed out on this device all the same, which is
// what they asked for, so the profile goes home without a word of failure.
TEST_F(ProfileViewModelTest, ASignOutTheServerCannotHearStillSignsOutAndGoesHome) {
    ASSERT_TRUE(signIn(userId));
    fx.container().router().push(QStringLiteral("/profile"));
    ASSERT_TRUE(reaches(QStringLiteral("/profile")));
    fx.hosted->scriptStatuses(QStringLiteral("/auth/v1/logout"), {503, 503, 503, 503, 503});
    auto vm = make();
    prompter.confirmAnswers = {true};
    vm->signOut();
    ASSERT_TRUE(finished(*vm));
    EXPECT_TRUE(reaches(QStringLiteral("/"))) << location().toStdString();
    // Both views of the session are checked: the hosted client's own and the user the container
    // goes by.
    EXPECT_FALSE(fx.hostedClient->currentSession().has_value());
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

} // namespace

namespace {

// A proxy test that failed on the account hub before the sign-in is not left in red on the profile that
// takes the hub's place, beside a sync status that says the device is online.
TEST_F(ProfileViewModelTest, AProxyTestResultFromBeforeTheSignInIsNotKept) {
    // Listening without naming a port lets the system pick a free one. Closing the probe then
    // leaves an address where nothing answers, so the proxy test fails quickly and needs no
    // outside network.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // The options cut the proxy off from the machine: its own preference file, no system proxy
    // directives, and the dead address as the API to be tried.
    qm::DesktopProxyOptions options;
    const QString prefs = qmtest::tempRoot() + QStringLiteral("/proxy.ini");
    options.openPreferences = [prefs] { return std::make_shared<qm::SettingsPreferenceStore>(prefs); };
    options.readSystemProxy = []() -> QCoro::Task<qm::SystemProxyDirectives> { co_return qm::SystemProxyDirectives{}; };
    options.apiBaseUrl = [unreachable] { return unreachable; };
    qm::DesktopProxy proxy(options);

    // Made while signed out, since the change to signed in is what must clear the result. It is
    // declared after the proxy and so destroyed before it, which matters because the settings
    // block refers to the proxy.
    auto vm = make();
    ASSERT_FALSE(vm->signedIn());
    auto* block = new qm::DesktopProxySettingsViewModel(prompter, platform, proxy);
    vm->setProxySettings(block);
    runTask(block->testNow());
    // There has to be a failed result on show first; without one the final check would pass with
    // nothing having been cleared.
    ASSERT_FALSE(block->resultOk());
    ASSERT_FALSE(block->resultText().isEmpty());

    ASSERT_TRUE(signIn(userId));
    ASSERT_TRUE(fx.until([&] { return vm->signedIn(); }));
    EXPECT_TRUE(block->resultText().isEmpty());
}

} // namespace
