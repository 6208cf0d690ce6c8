// The profile: who the user is, renaming with its roll-back, the support identifiers, the team entry and the
// start of the account's deletion.

#include "core/errors/app_exception.h"
#include "core/services/identity_service.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/auth_actions.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "recording_navigator.h"
#include "scripted_auth_repository.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qmtest::ScriptedAuthRepository;

class ProfileViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        repo->signIn(ScriptedAuthRepository::user(QStringLiteral("user-1"), QStringLiteral("ada@example.com"),
                                                  QStringLiteral("Ada Lovelace")));
        // The hosted name follows a successful rename, as the session's user update does.
        repo->rename = [this](QString name) -> QCoro::Task<void> {
            if (hostedRenameFails)
                throw qm::NetworkException(QStringLiteral("Failed to update display name"));
            repo->signIn(ScriptedAuthRepository::user(QStringLiteral("user-1"), QStringLiteral("ada@example.com"),
                                                      name.isEmpty() ? std::nullopt : std::optional<QString>(name)));
            co_return;
        };
    }

    std::unique_ptr<qm::ProfileViewModel> make() {
        qm::ProfileServices services;
        services.account = repo;
        services.auth = &actions;
        services.identity = &identity;
        services.updateProfile = [this](QJsonObject changes) -> QCoro::Task<QJsonObject> {
            patches << changes;
            if (profileFails)
                throw qm::NetworkException(QStringLiteral("Request failed with status 500"));
            co_return changes;
        };
        services.storedDeviceId = [this]() -> QCoro::Task<std::optional<QString>> {
            if (deviceIdFails)
                throw qm::StorageException(QStringLiteral("keychain locked"));
            std::optional<QString> answer = storedDevice; // a copy: GCC 12 moves a member named in co_return
            co_return answer;
        };
        services.diagLogEnabled = [this] { return diagLog; };
        services.navigator = navigator;
        services.purgeDeletedAccount = [this](QString userId) -> QCoro::Task<void> {
            purged << userId;
            co_return;
        };
        return std::make_unique<qm::ProfileViewModel>(prompter, platform, std::move(services), QString(), nullptr,
                                                      nullptr, nullptr);
    }

    std::shared_ptr<ScriptedAuthRepository> repo = std::make_shared<ScriptedAuthRepository>();
    qm::AuthActions actions{*repo};
    qm::IdentityService identity{repo};
    std::shared_ptr<qmtest::RecordingNavigator> navigator = std::make_shared<qmtest::RecordingNavigator>();
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QList<QJsonObject> patches;
    QStringList purged;
    bool hostedRenameFails = false;
    bool profileFails = false;
    bool deviceIdFails = false;
    bool diagLog = false;
    std::optional<QString> storedDevice = QStringLiteral("device-42");
};

TEST(ProfileInitials, AreTheFirstLettersOfTheFirstTwoWords) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Dod Rerediri"), QStringLiteral("DR")},
        {QStringLiteral("   single   "), QStringLiteral("S")},
        {QStringLiteral("ada byron lovelace"), QStringLiteral("AB")},
        {QStringLiteral("\t\n "), QStringLiteral("?")},
        {QStringLiteral("?"), QStringLiteral("?")},
        {QStringLiteral("émile zola"), QStringLiteral("ÉZ")},
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(qm::ProfileViewModel::initialsOf(name), initials) << qPrintable(name);
}

TEST_F(ProfileViewModelTest, ShowsTheNameElseTheEmailElseAQuestionMark) {
    auto vm = make();
    EXPECT_TRUE(vm->signedIn());
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(vm->initials(), QStringLiteral("AL"));
    EXPECT_EQ(vm->title(), QStringLiteral("Profile"));

    repo->signIn(ScriptedAuthRepository::user(QStringLiteral("user-1"), QStringLiteral("ada@example.com")));
    EXPECT_EQ(vm->shownName(), QStringLiteral("ada@example.com"));
    repo->signIn(ScriptedAuthRepository::user(QStringLiteral("user-1")));
    EXPECT_EQ(vm->shownName(), QStringLiteral("?"));
    EXPECT_EQ(vm->initials(), QStringLiteral("?"));
    EXPECT_TRUE(vm->email().isEmpty());
}

TEST_F(ProfileViewModelTest, ARenameUpdatesTheSignInThenTheProfileAndClosesTheEditor) {
    auto vm = make();
    vm->startEditing();
    EXPECT_TRUE(vm->editing());
    EXPECT_EQ(vm->nameDraft(), QStringLiteral("Ada Lovelace"));
    vm->saveDisplayName(QStringLiteral("  Ada King  "));
    qmtest::runTask(vm->actionFinished());
    EXPECT_EQ(repo->renames, QStringList{QStringLiteral("Ada King")});
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.at(0), (QJsonObject{{QStringLiteral("display_name"), QStringLiteral("Ada King")}}));
    EXPECT_FALSE(vm->editing());
    EXPECT_FALSE(vm->saving());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Display name updated")});
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada King"));
}

TEST_F(ProfileViewModelTest, AnEmptyOrUnchangedNameClosesTheEditorWithoutARequest) {
    repo->signIn(ScriptedAuthRepository::user(QStringLiteral("user-1"), QStringLiteral("ada@example.com")));
    auto vm = make();
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral(" ada@example.com ")}) {
        vm->startEditing();
        vm->saveDisplayName(typed);
        EXPECT_FALSE(vm->editing());
    }
    EXPECT_TRUE(repo->renames.isEmpty());
    EXPECT_TRUE(patches.isEmpty());
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(ProfileViewModelTest, ANameIsCutAtAHundredCharacters) {
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QString(150, QLatin1Char('x')));
    qmtest::runTask(vm->actionFinished());
    ASSERT_EQ(repo->renames.size(), 1);
    EXPECT_EQ(repo->renames.at(0).size(), 100);
}

TEST_F(ProfileViewModelTest, AProfileThatRefusesTheNamePutsTheOldNameBackOnTheSignIn) {
    profileFails = true;
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QStringLiteral("Countess"));
    qmtest::runTask(vm->actionFinished());
    EXPECT_EQ(repo->renames, (QStringList{QStringLiteral("Countess"), QStringLiteral("Ada Lovelace")}));
    EXPECT_EQ(vm->shownName(), QStringLiteral("Ada Lovelace")); // the two never disagree
    EXPECT_TRUE(vm->editing());
    EXPECT_FALSE(vm->saving());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to update: NetworkException: Request failed with status 500"));
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(vm->nameDraft(), QStringLiteral("Countess")); // the typed text stays
}

TEST_F(ProfileViewModelTest, AFailedSignInRenameSendsNoProfileRequest) {
    hostedRenameFails = true;
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QStringLiteral("Countess"));
    qmtest::runTask(vm->actionFinished());
    EXPECT_EQ(repo->renames, QStringList{QStringLiteral("Countess")});
    EXPECT_TRUE(patches.isEmpty());
    EXPECT_TRUE(vm->editing());
    EXPECT_EQ(prompter.snackBarTexts(),
              QStringList{QStringLiteral("Failed to update: NetworkException: Failed to update display name")});
}

TEST_F(ProfileViewModelTest, ARenameThatEndsAfterTheScreenClosedShowsNothing) {
    qmtest::FakeClock clock;
    repo->rename = [&clock](QString) -> QCoro::Task<void> { co_await qm::sleepFor(clock, 100ms); };
    auto vm = make();
    vm->startEditing();
    vm->saveDisplayName(QStringLiteral("Later"));
    EXPECT_TRUE(vm->saving());
    EXPECT_TRUE(vm->editing());
    vm.reset();
    clock.advance(200ms);
    ASSERT_EQ(patches.size(), 1); // the save finishes
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(ProfileViewModelTest, TheDeviceIdIsStoredOrADashOrAnEllipsisWhenUnreadable) {
    EXPECT_EQ(make()->deviceId(), QStringLiteral("device-42"));
    storedDevice.reset();
    EXPECT_EQ(make()->deviceId(), QStringLiteral("\u2014"));
    deviceIdFails = true;
    EXPECT_EQ(make()->deviceId(), QStringLiteral("\u2026"));
}

TEST_F(ProfileViewModelTest, CopyingAnIdPutsItOnTheClipboardAndSaysSo) {
    auto vm = make();
    vm->copyId(vm->userId());
    EXPECT_EQ(platform.clipboard, QStringLiteral("user-1"));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Copied to clipboard")});
}

TEST_F(ProfileViewModelTest, TheDebugLogEntryExistsOnlyWithTheDiagnosticLog) {
    EXPECT_FALSE(make()->debugLogEntryVisible());
    diagLog = true;
    auto vm = make();
    EXPECT_TRUE(vm->debugLogEntryVisible());
    vm->openDebugLog();
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("push /sync/debug-log")});
}

TEST_F(ProfileViewModelTest, NobodyOrTheGuestIsSentToTheSignIn) {
    auto vm = make();
    vm->leaveIfSignedOut();
    EXPECT_TRUE(navigator->calls.isEmpty());
    for (const std::optional<qm::UserEntity>& who :
         {std::optional<qm::UserEntity>(ScriptedAuthRepository::user(qm::kGuestUserId)),
          std::optional<qm::UserEntity>()}) {
        navigator->calls.clear();
        repo->watch->set(who);
        EXPECT_FALSE(vm->signedIn());
        vm->leaveIfSignedOut();
        EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /auth")});
    }
}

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
    repo->deleteStep = [this]() -> QCoro::Task<void> {
        repo->signOutNow();
        co_return;
    };
    auto vm = make();
    vm->deleteAccount();
    qmtest::runTask(vm->actionFinished());
    EXPECT_EQ(purged, QStringList{QStringLiteral("user-1")});
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /")});
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(ProfileViewModelTest, ARefusedDeletionKeepsEverythingAndSaysWhy) {
    repo->deleteStep = []() -> QCoro::Task<void> {
        throw qm::ValidationException(
            QStringLiteral("For security reasons, please sign in again before deleting your account."));
        co_return;
    };
    auto vm = make();
    vm->deleteAccount();
    qmtest::runTask(vm->actionFinished());
    EXPECT_TRUE(purged.isEmpty());
    EXPECT_TRUE(navigator->calls.isEmpty());
    EXPECT_FALSE(vm->deleting());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to delete account: ValidationException: For security reasons, please sign in "
                             "again before deleting your account."));
}

} // namespace
