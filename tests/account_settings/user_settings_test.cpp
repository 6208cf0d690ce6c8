/*
 * Exercises the account settings from sign-in to server and back, over a fake repository,
 * temporary preferences and a fake clock. A change of user starts a build that opens the realtime
 * feed, then either pushes that user's unsent change or fetches the server record, and mirrors the
 * outcome into the device copy. An update is written to the device first, marked unsent for a
 * signed-in user, and then pushed in the background. The unsent mark decides the conflicts: while
 * it is set, the feed and the server record give way to the local values. The order of steps
 * matters throughout, so many tests hold a push or a fetch, let something else happen, and release
 * it afterwards.
 */
#include "core/errors/app_exception.h"
#include "domain/entities/user_entity.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"

#include "settings_fakes.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace qm;
using qmtest::FakeUserSettingsRepository;

namespace {

const QString kUserA = QStringLiteral("user-a");
const QString kUserB = QStringLiteral("user-b");

// Builds a record with a fixed update time, so two records differ only where the test says so. The
// change runs last and can therefore override the user id and the time as well.
UserSettingsEntity settingsOf(const QString& userId,
                              std::function<void(UserSettingsEntity::Fields&)> change = {}) {
    UserSettingsEntity::Fields f;
    f.userId = userId;
    f.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // The default argument is an empty std::function, and calling one throws
    // std::bad_function_call.
    if (change)
        change(f);
    return UserSettingsEntity(std::move(f));
}

class UserSettingsTest : public ::testing::Test {
protected:
    // The notifier is created on first use, which lets a test prepare preferences, repository and
    // clock before it exists. Later calls return the same instance, so its state carries through
    // the whole test.
    UserSettingsNotifier& notifier() {
        if (!m_notifier)
            m_notifier = std::make_unique<UserSettingsNotifier>(repository, preferences, user, clock);
        return *m_notifier;
    }

    // Signs the user in (or out with none) and waits for the settings of that user.
    UserSettingsEntity signIn(std::optional<QString> id) {
        // The notifier must exist before the id changes, so that it meets the new id as a change
        // of user and not as its starting state.
        notifier();
        user.setId(std::move(id));
        return qmtest::runTask(notifier().ready());
    }

    // Each call makes a new object over the same preferences. The marks and copies live in the
    // preferences, so what one instance writes the next one reads.
    UserSettingsLocalCopy local() { return UserSettingsLocalCopy(preferences); }

    qmtest::TempPreferences preferences;
    FakeUserSettingsRepository repository;
    CurrentUser user;
    qmtest::FakeClock clock;

private:
    // Declared after the fakes it is constructed with, and so destroyed before them.
    std::unique_ptr<UserSettingsNotifier> m_notifier;
};

// Checks two representations at once. The device-wide entries hold a mode as a number: theme
// system 0, light 1, dark 2, and view compact 0, normal 1, detailed 2. The user's own copy holds
// the mode by name, and only that copy is read back as settings.
TEST(UserSettingsLocalCopyTest, WritesTheModesAsPositionsAndReadsTheUsersOwnCopy) {
    // The device-wide display entries are what the display starts from, never anyone's settings.
    for (const int stored : {0, 1, 2}) {
        qmtest::TempPreferences preferences;
        preferences.setInt(QStringLiteral("themeMode"), stored);
        preferences.setInt(QStringLiteral("viewMode"), stored);
        // Nothing was written for this user, so the defaults must come back whichever number is
        // stored. With 2 in both entries, a read that used them would give "dark" and "detailed".
        const UserSettingsEntity read = UserSettingsLocalCopy(preferences).read(kUserA, QDateTime());
        EXPECT_EQ(read.themeMode(), "system") << stored;
        EXPECT_EQ(read.viewMode(), "normal") << stored;
    }

    // The last row holds names that match no mode. Their entries fall back to the positions of the
    // defaults, 0 and 1, yet the user's copy returns "Dark" and "wide" unchanged, which shows that
    // the names do not come from the positions.
    struct Written {
        QString theme;
        int themePosition;
        QString view;
        int viewPosition;
    } written[] = {{"light", 1, "compact", 0},
                   {"dark", 2, "detailed", 2},
                   {"system", 0, "normal", 1},
                   {"Dark", 0, "wide", 1}};
    for (const Written& w : written) {
        // Fresh preferences for each row, so a position left by the row before cannot satisfy the
        // check.
        qmtest::TempPreferences preferences;
        UserSettingsLocalCopy(preferences).write(settingsOf(kUserA, [&](auto& f) {
            f.themeMode = w.theme;
            f.viewMode = w.view;
        }));
        EXPECT_EQ(preferences.getInt(QStringLiteral("themeMode")), w.themePosition) << w.theme.toStdString();
        EXPECT_EQ(preferences.getInt(QStringLiteral("viewMode")), w.viewPosition) << w.view.toStdString();
        const UserSettingsEntity read = UserSettingsLocalCopy(preferences).read(kUserA, QDateTime());
        EXPECT_EQ(read.themeMode(), w.theme);
        EXPECT_EQ(read.viewMode(), w.view);
    }
}

// The mark and the unsent copy are both kept per user id. A change of one account must not become
// visible, or be sent, under another.
TEST(UserSettingsLocalCopyTest, KeepsEachUsersUnsentChangeApart) {
    qmtest::TempPreferences preferences;
    UserSettingsLocalCopy local(preferences);
    local.markDirty(settingsOf(kUserA, [](auto& f) { f.themeMode = "dark"; }));
    EXPECT_TRUE(local.isDirty(kUserA));
    EXPECT_FALSE(local.isDirty(kUserB));
    EXPECT_FALSE(local.unsent(kUserB, QDateTime()));
    // An assertion and not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(local.unsent(kUserA, QDateTime()));
    EXPECT_EQ(local.unsent(kUserA, QDateTime())->themeMode(), "dark");

    // A copy stored under one user's key that names another user is not that user's.
    preferences.setBool(UserSettingsLocalCopy::dirtyKey(kUserB), true);
    preferences.setString(UserSettingsLocalCopy::unsentKey(kUserB),
                          *preferences.getString(UserSettingsLocalCopy::unsentKey(kUserA)));
    EXPECT_FALSE(local.unsent(kUserB, QDateTime()));

    // Clearing the mark also ends the unsent change: a later read finds nothing to send.
    local.clearDirty(kUserA);
    EXPECT_FALSE(local.isDirty(kUserA));
    EXPECT_FALSE(local.unsent(kUserA, QDateTime()));
}

// Nothing is stored and nobody is signed in, so the values are pure defaults stamped with the
// current time of the clock. The empty call list shows that the guest neither watches nor fetches.
TEST_F(UserSettingsTest, AFreshSignedOutInstallationHasTheDefaultsOfTheGuest) {
    const UserSettingsEntity value = signIn(std::nullopt);
    EXPECT_EQ(value.userId(), kGuestUserId);
    EXPECT_EQ(value.themeMode(), "system");
    EXPECT_EQ(value.viewMode(), "normal");
    EXPECT_EQ(value.language(), "system");
    EXPECT_TRUE(value.autoSyncEnabled());
    EXPECT_TRUE(value.autoProcessEnabled());
    EXPECT_TRUE(value.defaultFilesPrivate());
    EXPECT_FALSE(value.defaultLinksPrivate());
    EXPECT_FALSE(value.processPrivateEnabled());
    EXPECT_EQ(value.listTextMode(), "original");
    EXPECT_EQ(value.updatedAt(), clock.now());
    EXPECT_TRUE(repository.calls.isEmpty());
}

// Device copy and server record disagree on the theme, "light" against "dark", and with no unsent
// mark the server wins. The record is then written back to the device.
TEST_F(UserSettingsTest, TheServerRecordReplacesTheDeviceCopy) {
    local().write(settingsOf(kUserA, [](auto& f) { f.themeMode = "light"; }));
    repository.remote = settingsOf(kUserA, [](auto& f) {
        f.themeMode = "dark";
        f.viewMode = "compact";
        f.language = "zh_HK";
        f.defaultLinksPrivate = true;
    });
    const UserSettingsEntity value = signIn(kUserA);
    EXPECT_EQ(value.themeMode(), "dark");
    EXPECT_EQ(value.language(), "zh_HK");
    // The feed is opened before the fetch, so a change that arrives while the fetch is still
    // running is not missed.
    EXPECT_EQ(repository.calls, (QStringList{"watch", "fetch"}));
    // The display preferences start from these entries next time.
    EXPECT_EQ(preferences.getInt(QStringLiteral("themeMode")), 2);
    // "compact" is position 0 of the view modes, so this entry must really have been written and
    // not left at the default position 1.
    EXPECT_EQ(preferences.getInt(QStringLiteral("viewMode")), 0);
    EXPECT_EQ(preferences.getString(QStringLiteral("app_language")), "zh_HK");
    // A setting without a device-wide entry of its own is found again through the user's copy.
    EXPECT_TRUE(local().read(kUserA, clock.now()).defaultLinksPrivate());
}

// A missing server record and an unreachable server end the same way: the build succeeds with what
// the device holds for this user, and the status is data, not error.
TEST_F(UserSettingsTest, WithoutAServerRecordOrServerTheDeviceCopyServes) {
    local().write(settingsOf(kUserA, [](auto& f) { f.listTextMode = "translated"; }));
    struct Case {
        const char* name;
        std::exception_ptr failure;
    } cases[] = {
        {"no record", nullptr},
        {"server failing", std::make_exception_ptr(NetworkException(QStringLiteral("offline")))},
    };
    for (const Case& c : cases) {
        repository.fetchFailure = c.failure;
        // Signing out between the cases makes the next sign-in a real change of user and so a new
        // build. Setting the same id twice would not exercise the second case.
        user.setId(std::nullopt);
        const UserSettingsEntity value = signIn(kUserA);
        EXPECT_EQ(value.userId(), kUserA) << c.name;
        EXPECT_EQ(value.listTextMode(), "translated") << c.name;
        EXPECT_EQ(notifier().status(), UserSettingsNotifier::Status::data) << c.name;
    }
}

// The counterpart of the network failure above: only a failure to reach the server is bridged by
// the device copy. A programming error goes through to whoever waits for the settings and leaves
// the error status behind.
TEST_F(UserSettingsTest, AProgrammingErrorFailsTheBuild) {
    repository.fetchFailure = std::make_exception_ptr(ProgrammingError("broken row"));
    EXPECT_THROW(signIn(kUserA), ProgrammingError);
    EXPECT_EQ(notifier().status(), UserSettingsNotifier::Status::error);
}

// The change was left unsent before this notifier existed, as after a restart. Fetching first
// would bring back "light" and lose it, so the build pushes instead and has no fetch among its
// calls.
TEST_F(UserSettingsTest, AnUnsentChangeIsPushedBeforeAnythingIsFetchedAndWins) {
    local().markDirty(settingsOf(kUserA, [](auto& f) { f.themeMode = "dark"; }));
    repository.remote = settingsOf(kUserA, [](auto& f) { f.themeMode = "light"; });
    const UserSettingsEntity value = signIn(kUserA);
    EXPECT_EQ(value.themeMode(), "dark");
    EXPECT_EQ(repository.calls, (QStringList{"watch", "push"}));
    // The fake repository takes a successful push over as its server record, so this shows that
    // the change arrived.
    EXPECT_EQ(repository.remote->themeMode(), "dark");
    EXPECT_FALSE(local().isDirty(kUserA));
    EXPECT_EQ(preferences.getInt(QStringLiteral("themeMode")), 2);
}

// A guest has no server record to reach. The update is stored on the device without an unsent
// mark, since a mark would announce a push that never comes.
TEST_F(UserSettingsTest, AGuestChangeStaysOnTheDevice) {
    signIn(std::nullopt);
    qmtest::runTask(notifier().updateDefaultLinksPrivate(true));
    EXPECT_TRUE(notifier().value()->defaultLinksPrivate());
    EXPECT_TRUE(local().read(kGuestUserId, clock.now()).defaultLinksPrivate());
    EXPECT_FALSE(local().isDirty(kGuestUserId));
    EXPECT_TRUE(repository.calls.isEmpty());
}

// Runs the updates one after another on the same notifier, so the values accumulate. For each one
// the value in memory, the pushed record and the device copy must agree, and the mark must be gone
// afterwards.
TEST_F(UserSettingsTest, EachUpdateChangesItsFieldAndIsPushed) {
    signIn(kUserA);
    // The order of the list matters: "translated" comes before "Translated", so the fall back to
    // "original" is a visible change. Only the exact spelling counts, neither capitals nor a
    // trailing space.
    struct Case {
        std::function<QCoro::Task<void>()> update;
        std::function<bool(const UserSettingsEntity&)> holds;
    } cases[] = {
        {[&] { return notifier().updateThemeMode("dark"); }, [](auto& s) { return s.themeMode() == "dark"; }},
        {[&] { return notifier().updateViewMode("detailed"); },
         [](auto& s) { return s.viewMode() == "detailed"; }},
        {[&] { return notifier().updateLanguage("de"); }, [](auto& s) { return s.language() == "de"; }},
        {[&] { return notifier().updateListTextMode("translated"); },
         [](auto& s) { return s.listTextMode() == "translated"; }},
        {[&] { return notifier().updateListTextMode("Translated"); },
         [](auto& s) { return s.listTextMode() == "original"; }},
        {[&] { return notifier().updateListTextMode("translated "); },
         [](auto& s) { return s.listTextMode() == "original"; }},
        {[&] { return notifier().updateDefaultFilesPrivate(false); },
         [](auto& s) { return !s.defaultFilesPrivate(); }},
        {[&] { return notifier().updateDefaultLinksPrivate(true); },
         [](auto& s) { return s.defaultLinksPrivate(); }},
        {[&] { return notifier().updateProcessPrivateEnabled(true); },
         [](auto& s) { return s.processPrivateEnabled(); }},
        {[&] { return notifier().updateAutoProcess(false); },
         [](auto& s) { return !s.autoProcessEnabled(); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The trace names the failing case by its position from 0, so 4 is "Translated" and 5 is
        // "translated " with the space.
        SCOPED_TRACE(index++);
        // Without this step the updates would share one time, and the check of the update time
        // could pass on a stamp left by the case before.
        clock.advance(std::chrono::seconds(1));
        const qsizetype pushesBefore = repository.pushes.size();
        qmtest::runTask(c.update());
        ASSERT_TRUE(notifier().value());
        EXPECT_TRUE(c.holds(*notifier().value()));
        EXPECT_EQ(notifier().value()->updatedAt(), clock.now());
        EXPECT_TRUE(notifier().value()->autoSyncEnabled());
        // Exactly one push for each update, even for "translated " where the mode already was
        // "original". The assertion guards the access to the last push below.
        ASSERT_EQ(repository.pushes.size(), pushesBefore + 1);
        EXPECT_TRUE(c.holds(repository.pushes.back().settings));
        EXPECT_TRUE(c.holds(local().read(kUserA, clock.now())));
        EXPECT_FALSE(local().isDirty(kUserA));
    }
}

// Pushes are held until released by index, in the order they were sent. The mark belongs to the
// newest change: the end of an older push must not clear it, or a restart at that moment would
// lose the newer one.
TEST_F(UserSettingsTest, ChangesReachTheServerOneAfterAnotherAndOnlyTheLatestClearsTheMark) {
    signIn(kUserA);
    repository.holdPushes = true;
    // The update finishes although its push is held: it waits for the device write, not for the
    // server.
    qmtest::runTask(notifier().updateThemeMode("dark"));
    qmtest::runTask(notifier().updateThemeMode("light"));
    // The second change waits for the first push: two on their way at once could reach the server the other
    // way round and leave "dark" there.
    ASSERT_EQ(repository.pushes.size(), 1);
    EXPECT_TRUE(local().isDirty(kUserA));

    repository.release(0);
    // Push 0 carried "dark", while the device already holds "light", which has not been sent yet.
    EXPECT_TRUE(local().isDirty(kUserA));
    // The following push starts through the event loop and not inside the release, hence the wait.
    ASSERT_TRUE(qmtest::waitFor([&] { return repository.pushes.size() == 2; }));
    EXPECT_EQ(repository.pushes.at(1).settings.themeMode(), "light");
    repository.release(1);
    EXPECT_FALSE(local().isDirty(kUserA));
    EXPECT_EQ(repository.remote->themeMode(), "light");

    // Of several changes made while a push is on its way, only the newest is sent after it: it carries them all.
    qmtest::runTask(notifier().updateThemeMode("dark"));
    qmtest::runTask(notifier().updateViewMode("compact"));
    qmtest::runTask(notifier().updateThemeMode("system"));
    ASSERT_EQ(repository.pushes.size(), 3);
    repository.release(2);
    ASSERT_TRUE(qmtest::waitFor([&] { return repository.pushes.size() == 4; }));
    EXPECT_EQ(repository.pushes.at(3).settings.themeMode(), "system");
    EXPECT_EQ(repository.pushes.at(3).settings.viewMode(), "compact");
    repository.release(3);
    EXPECT_FALSE(local().isDirty(kUserA));
    EXPECT_EQ(repository.remote->themeMode(), "system");
}

// A push that fails does not fail the update. The value stays, the mark stays, and the next build
// for the user finds the mark and sends the change again.
TEST_F(UserSettingsTest, AFailedPushIsSentAgainByTheNextBuild) {
    signIn(kUserA);
    repository.pushFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    qmtest::runTask(notifier().updateThemeMode("dark"));
    EXPECT_TRUE(local().isDirty(kUserA));
    EXPECT_EQ(notifier().value()->themeMode(), "dark");

    repository.pushFailure = nullptr;
    repository.remote = settingsOf(kUserA); // stale: the change never arrived
    // The calls of the sign-in and of the failed push are dropped, so the list below shows the
    // rebuild alone.
    repository.calls.clear();
    qmtest::runTask(notifier().build());
    EXPECT_EQ(repository.calls, (QStringList{"watch", "push"}));
    EXPECT_EQ(notifier().value()->themeMode(), "dark");
    EXPECT_EQ(repository.remote->themeMode(), "dark");
    EXPECT_FALSE(local().isDirty(kUserA));
}

// The device write comes before the new value is shown and before the push. When it fails, the
// caller gets the exception, the old value stands and nothing was sent, so memory, device and
// server still agree.
TEST_F(UserSettingsTest, AFailingPreferenceWriteFailsTheUpdateAndKeepsTheValue) {
    signIn(kUserA);
    preferences.failSync = true;
    EXPECT_THROW(qmtest::runTask(notifier().updateThemeMode("dark")), StorageException);
    EXPECT_EQ(notifier().value()->themeMode(), "system");
    EXPECT_TRUE(repository.pushes.isEmpty());
}

// Both updates are requested before there is a value to change. Each must start from the result of
// the one before it: if both started from the freshly built settings, the second would write the
// theme back to "system".
TEST_F(UserSettingsTest, UpdatesWaitingForTheBuildApplyOneAfterAnother) {
    notifier();
    user.setId(kUserA); // the build now waits for nothing but the event loop
    // A QCoro task starts running when it is called, so both updates are already waiting for the
    // build before either is awaited.
    auto first = notifier().updateThemeMode("dark");
    auto second = notifier().updateViewMode("compact");
    qmtest::runTask(std::move(first));
    qmtest::runTask(std::move(second));
    EXPECT_EQ(notifier().value()->themeMode(), "dark");
    EXPECT_EQ(notifier().value()->viewMode(), "compact");
}

// Covers both kinds of caller that wait for a build. The one that changes a setting goes on with
// the guest's settings, because the guest is the current user when its wait ends.
TEST_F(UserSettingsTest, AWaiterForTheBuildWakesOnceWhenASignOutSettlesItInOneTurn) {
    // Signed in, the settings wait for the server and a caller waits for them. Signing out rebuilds for the
    // guest at once: loading, then the guest's settings, two announcements before the loop turns. The waiter
    // goes on after the first, and the second, delivered after its wait has ended, must find it over.
    struct Case {
        const char* waiter;
        std::function<QCoro::Task<void>(UserSettingsNotifier&)> wait;
        const char* themeAfter;
    };
    // The update comes last because its "dark" stays in the shared preferences as the guest's
    // theme, where a case after it would find it.
    const Case cases[] = {
        {"privacyDefaults",
         [](UserSettingsNotifier& n) { return n.waitForPrivacyDefaults(std::chrono::seconds(10)); },
         "system"},
        {"update", [](UserSettingsNotifier& n) { return n.updateThemeMode("dark"); }, "dark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiter);
        // A closed gate keeps the fetch from answering, so the signed-in build stays in the
        // loading state. Each case needs a new one, since the gate is released at the end.
        repository.fetchGate = std::make_shared<qmtest::Gate>();
        notifier();
        user.setId(kUserA);
        ASSERT_EQ(notifier().status(), UserSettingsNotifier::Status::loading);
        QCoro::Task<void> waiting = c.wait(notifier());
        // Lets the build and the waiter run until both are suspended; the next line makes sure the
        // waiter has not slipped through early.
        QCoreApplication::processEvents();
        ASSERT_FALSE(waiting.isReady());

        user.setId(std::nullopt);
        qmtest::runTask(std::move(waiting));
        // Some further turns of the loop, so that the second announcement is delivered while the
        // test can still notice its effect.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(notifier().value()->userId(), kGuestUserId);
        EXPECT_EQ(notifier().value()->themeMode(), c.themeAfter);
        // The signed-in build that was overtaken ends without effect.
        repository.fetchGate->release();
        EXPECT_EQ(notifier().value()->userId(), kGuestUserId);
        // Without a gate a later fetch answers directly again.
        repository.fetchGate.reset();
    }
}

// The source type picks the default: images and both document types follow the one for files,
// websites the one for links. In the mixed rows the two defaults differ, so reading the wrong one
// gives the wrong answer. While loading, the built-in defaults apply: files private, links not.
TEST_F(UserSettingsTest, TheInitialPrivacyOfACaptureFollowsTheDefaults) {
    struct Case {
        std::optional<std::pair<bool, bool>> filesAndLinks; // none: still loading
        QString sourceType;
        bool expected;
    } cases[] = {
        {std::pair{false, false}, "image", false},
        {std::pair{true, true}, "website", true},
        {std::pair{true, false}, "document_pdf", true},
        {std::pair{false, true}, "document_markdown", false},
        {std::nullopt, "image", true},
        {std::nullopt, "website", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own repository, preferences and user, because a default stored by one
        // row would otherwise be loaded by the next. The notifier is declared last and so goes
        // first.
        FakeUserSettingsRepository repo;
        qmtest::TempPreferences prefs;
        CurrentUser someone;
        UserSettingsNotifier settings(repo, prefs, someone, clock);
        if (c.filesAndLinks) {
            UserSettingsLocalCopy(prefs).write(settingsOf(kGuestUserId, [&](auto& f) {
                f.defaultFilesPrivate = c.filesAndLinks->first;
                f.defaultLinksPrivate = c.filesAndLinks->second;
            }));
            // Skipped for the rows without defaults, so that the question is asked before the
            // first build has settled.
            qmtest::runTask(settings.ready());
        }
        EXPECT_EQ(settings.initialIsPrivateFor(c.sourceType), c.expected) << c.sourceType.toStdString();
    }
}

// --- the realtime feed -----------------------------------------------------------------------------------

TEST_F(UserSettingsTest, AChangeFromAnotherDeviceApplies) {
    signIn(kUserA);
    repository.deliver(settingsOf(kUserA, [](auto& f) { f.themeMode = "dark"; }));
    EXPECT_EQ(notifier().value()->themeMode(), "dark");
    EXPECT_EQ(preferences.getInt(QStringLiteral("themeMode")), 2);

    // Another user's row is never taken.
    repository.deliver(settingsOf(kUserB, [](auto& f) { f.themeMode = "light"; }));
    EXPECT_EQ(notifier().value()->themeMode(), "dark");
    EXPECT_EQ(notifier().value()->userId(), kUserA);
}

// While the mark is set, a record from the feed is dropped whole and not merged. Here the foreign
// "fr" is lost on purpose: the push on its way carries the full record, with the language
// "system".
TEST_F(UserSettingsTest, WhileAChangeIsUnsentTheFeedIsIgnored) {
    signIn(kUserA);
    repository.holdPushes = true;
    qmtest::runTask(notifier().updateThemeMode("dark"));
    qmtest::runTask(notifier().updateThemeMode("light"));
    // The echo of the first push, and a foreign change, arrive while the second is on its way.
    repository.release(0);
    // The feed records must arrive while push 1 is on its way, that is after push 0 has ended and
    // before the mark is cleared.
    ASSERT_TRUE(qmtest::waitFor([&] { return repository.pushes.size() == 2; }));
    repository.deliver(repository.pushes.at(0).settings);
    repository.deliver(settingsOf(kUserA, [](auto& f) { f.language = "fr"; }));
    EXPECT_EQ(notifier().value()->themeMode(), "light");
    EXPECT_EQ(notifier().value()->language(), "system");
    EXPECT_EQ(preferences.getInt(QStringLiteral("themeMode")), 1);

    // This clears the mark and so opens the feed again. The echo that follows holds the values
    // already shown and changes nothing.
    repository.release(1);
    repository.deliver(repository.pushes.at(1).settings);
    EXPECT_EQ(notifier().value()->themeMode(), "light");
}

// Both pushes are confirmed here, so the mark no longer shields the value. The notifier has to
// recognise the echo of its own earlier push by its content, and each push accounts for one echo
// only.
TEST_F(UserSettingsTest, ALateEchoOfAnEarlierPushDoesNotUndoANewerConfirmedChange) {
    signIn(kUserA);
    qmtest::runTask(notifier().updateThemeMode("dark"));
    qmtest::runTask(notifier().updateThemeMode("light"));
    ASSERT_FALSE(local().isDirty(kUserA));
    // The server's echoes carry its own time.
    auto echo = [&](int index) {
        // Works on a copy of the fields, so the recorded push stays as it was and can be echoed a
        // second time.
        UserSettingsEntity::Fields f = repository.pushes.at(index).settings.fields();
        // The echo is 30 seconds newer than the local value. Going by the later time alone would
        // let the old "dark" win over "light".
        f.updatedAt = clock.now().addSecs(30);
        repository.deliver(UserSettingsEntity(f));
    };
    echo(0);
    EXPECT_EQ(notifier().value()->themeMode(), "light");
    echo(1);
    EXPECT_EQ(notifier().value()->themeMode(), "light");
    // After our own echoes, the same values from elsewhere are changes again.
    echo(0);
    EXPECT_EQ(notifier().value()->themeMode(), "dark");
}

// Three sources meet: the fetch is held with "es", the feed delivers "pt", and an update adds
// "dark" on top. When the fetch finally answers, its record is the oldest of them and must be
// dropped whole.
TEST_F(UserSettingsTest, ALateFetchAnswerUndoesNeitherTheFeedNorAChangeMadeOnTopOfIt) {
    repository.remote = settingsOf(kUserA, [](auto& f) { f.language = "es"; });
    repository.fetchGate = std::make_shared<qmtest::Gate>();
    notifier();
    user.setId(kUserA);
    // Works without a turn of the event loop, since the feed is opened as soon as the user
    // changes. The record settles the loading state by itself.
    repository.deliver(settingsOf(kUserA, [](auto& f) { f.language = "pt"; }));
    ASSERT_EQ(notifier().status(), UserSettingsNotifier::Status::data);
    qmtest::runTask(notifier().updateThemeMode("dark"));

    repository.fetchGate->release();
    EXPECT_EQ(notifier().value()->language(), "pt");
    EXPECT_EQ(notifier().value()->themeMode(), "dark");
    EXPECT_EQ(preferences.getInt(QStringLiteral("themeMode")), 2);
}

// The old feed can still deliver after the user has changed. Its record must not reach the
// settings now shown, which are B's.
TEST_F(UserSettingsTest, AnEarlierUsersFeedIsDroppedOnAChangeOfUser) {
    signIn(kUserA);
    // Holding the feed here keeps it alive and reachable after B's sign-in, so that a late record
    // can be sent through it.
    const auto feedOfA = repository.feed;
    signIn(kUserB);
    feedOfA->set(settingsOf(kUserA, [](auto& f) { f.themeMode = "dark"; }));
    EXPECT_EQ(notifier().value()->userId(), kUserB);
    EXPECT_EQ(notifier().value()->themeMode(), "system");
}

// --- changes of account ----------------------------------------------------------------------------------

TEST_F(UserSettingsTest, AnUnsentChangeOfOneAccountIsNeverPushedAsAnothersAndFollowsItsOwner) {
    // Both pushes of A fail, which leaves one unsent record with both changes, "dark" and private
    // links. Every later check looks for traces of these two values.
    signIn(kUserA);
    repository.pushFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    qmtest::runTask(notifier().updateThemeMode("dark"));
    qmtest::runTask(notifier().updateDefaultLinksPrivate(true));
    ASSERT_TRUE(local().isDirty(kUserA));
    repository.pushFailure = nullptr;

    // B signs in on the same device: B's own record, nothing of A's is sent.
    repository.pushes.clear();
    repository.remote = settingsOf(kUserB, [](auto& f) { f.language = "it"; });
    const UserSettingsEntity b = signIn(kUserB);
    EXPECT_EQ(b.userId(), kUserB);
    EXPECT_EQ(b.language(), "it");
    EXPECT_FALSE(b.defaultLinksPrivate());
    EXPECT_TRUE(repository.pushes.isEmpty());
    EXPECT_TRUE(local().isDirty(kUserA));
    EXPECT_FALSE(local().isDirty(kUserB));

    // B's own change goes out as B's alone.
    qmtest::runTask(notifier().updateViewMode("compact"));
    ASSERT_EQ(repository.pushes.size(), 1);
    EXPECT_EQ(repository.pushes.at(0).settings.userId(), kUserB);
    EXPECT_FALSE(repository.pushes.at(0).settings.defaultLinksPrivate());
    EXPECT_NE(repository.pushes.at(0).settings.themeMode(), "dark");

    // A comes back: A's change is sent first and is A's value again.
    repository.remote = settingsOf(kUserA);
    const UserSettingsEntity a = signIn(kUserA);
    ASSERT_EQ(repository.pushes.size(), 2);
    const UserSettingsEntity& sent = repository.pushes.at(1).settings;
    EXPECT_EQ(sent.userId(), kUserA);
    EXPECT_EQ(sent.themeMode(), "dark");
    EXPECT_TRUE(sent.defaultLinksPrivate());
    EXPECT_EQ(a.themeMode(), "dark");
    EXPECT_FALSE(local().isDirty(kUserA));
}

// The mark to clear is that of the user the push was made for, not that of the user signed in when
// it ends. Mixing them up would drop B's unsent change and leave A's sent one marked.
TEST_F(UserSettingsTest, APushThatFinishesAfterAChangeOfUserSettlesOnlyItsOwner) {
    signIn(kUserA);
    repository.holdPushes = true;
    qmtest::runTask(notifier().updateThemeMode("dark"));
    repository.holdPushes = false;
    signIn(kUserB);
    qmtest::runTask(notifier().updateThemeMode("light"));
    // Pushes are held again before B's last change, so it is still unsent when A's push ends.
    repository.holdPushes = true;
    qmtest::runTask(notifier().updateThemeMode("dark"));
    ASSERT_TRUE(local().isDirty(kUserB));

    // A's push finishing clears A's mark and leaves B's unsent change marked.
    repository.release(0);
    EXPECT_FALSE(local().isDirty(kUserA));
    EXPECT_TRUE(local().isDirty(kUserB));
}

// The result tells whether anything is left to send: false after a failed push, which keeps the
// mark, and true once the change has arrived.
TEST_F(UserSettingsTest, FlushSendsTheCurrentUsersUnsentChange) {
    signIn(kUserA);
    repository.pushFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    qmtest::runTask(notifier().updateThemeMode("dark"));
    EXPECT_FALSE(qmtest::runTask(notifier().flushPending()));
    EXPECT_TRUE(local().isDirty(kUserA));

    repository.pushFailure = nullptr;
    EXPECT_TRUE(qmtest::runTask(notifier().flushPending()));
    EXPECT_FALSE(local().isDirty(kUserA));
    EXPECT_EQ(repository.remote->themeMode(), "dark");

    // With nothing unsent, the flush reports success without a further push.
    const qsizetype pushes = repository.pushes.size();
    EXPECT_TRUE(qmtest::runTask(notifier().flushPending()));
    EXPECT_EQ(repository.pushes.size(), pushes);
}

} // namespace
