// Several accounts (and the guest) on one device: each keeps its own settings, and nobody starts from the
// values of whoever used the device before.
#include "core/errors/app_exception.h"
#include "domain/entities/user_entity.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"

#include "settings_fakes.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeUserSettingsRepository;

namespace {

const QString kUserA = QStringLiteral("user-a");
const QString kUserB = QStringLiteral("user-b");

// A's record on the server: every field away from its default.
UserSettingsEntity recordOfA() {
    UserSettingsEntity::Fields f;
    f.userId = kUserA;
    f.themeMode = QStringLiteral("dark");
    f.viewMode = QStringLiteral("compact");
    f.language = QStringLiteral("de");
    f.autoSyncEnabled = false;
    f.autoProcessEnabled = false;
    f.defaultFilesPrivate = false;
    f.defaultLinksPrivate = true;
    f.processPrivateEnabled = true;
    f.listTextMode = QStringLiteral("translated");
    f.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    return UserSettingsEntity(std::move(f));
}

// The defaults of everything but the appearance: the privacy defaults, opt-ins and modes.
void expectOwnDefaults(const UserSettingsEntity& value, const QString& userId, const char* when) {
    EXPECT_EQ(value.userId(), userId) << when;
    EXPECT_TRUE(value.autoSyncEnabled()) << when;
    EXPECT_TRUE(value.autoProcessEnabled()) << when;
    EXPECT_TRUE(value.defaultFilesPrivate()) << when;
    EXPECT_FALSE(value.defaultLinksPrivate()) << when;
    EXPECT_FALSE(value.processPrivateEnabled()) << when;
    EXPECT_EQ(value.listTextMode(), "original") << when;
}

void expectDefaults(const UserSettingsEntity& value, const QString& userId, const char* when) {
    expectOwnDefaults(value, userId, when);
    EXPECT_EQ(value.themeMode(), "system") << when;
    EXPECT_EQ(value.viewMode(), "normal") << when;
    EXPECT_EQ(value.language(), "system") << when;
}

class SettingsAccountsTest : public ::testing::Test {
protected:
    UserSettingsEntity signIn(std::optional<QString> id) {
        user.setId(std::move(id));
        return qmtest::runTask(notifier.ready());
    }

    qmtest::TempPreferences preferences;
    FakeUserSettingsRepository repository;
    CurrentUser user;
    qmtest::FakeClock clock;
    UserSettingsNotifier notifier{repository, preferences, user, clock};
};

TEST_F(SettingsAccountsTest, AUserWhoseSettingsCannotBeFetchedGetsTheDefaultsNotThePreviousUsers) {
    repository.remote = recordOfA();
    ASSERT_TRUE(signIn(kUserA).processPrivateEnabled());
    signIn(std::nullopt);

    struct Case {
        const char* name;
        std::exception_ptr failure;
    } cases[] = {
        {"server failing", std::make_exception_ptr(NetworkException(QStringLiteral("offline")))},
        // The fake answers A's record to anyone; a record of another user is not B's either.
        {"no record of B's", nullptr},
    };
    for (const Case& c : cases) {
        repository.fetchFailure = c.failure;
        const UserSettingsEntity value = signIn(kUserB);
        expectOwnDefaults(value, kUserB, c.name);
        // B has chosen no appearance anywhere: B keeps the one the device shows (the last account's, which
        // the device kept after its sign-out) rather than defaults nobody chose.
        EXPECT_EQ(value.themeMode(), "dark") << c.name;
        EXPECT_EQ(value.viewMode(), "compact") << c.name;
        EXPECT_EQ(value.language(), "de") << c.name;
        EXPECT_FALSE(notifier.initialIsPrivateFor(QStringLiteral("website"))) << c.name;
        EXPECT_TRUE(notifier.initialIsPrivateFor(QStringLiteral("image"))) << c.name;
        // Neither do the lists go on in A's text mode.
        EXPECT_EQ(preferences.getString(QStringLiteral("list_text_mode")), "original") << c.name;
        signIn(std::nullopt);
    }

    // B's first change pushes B's own values into B's record.
    repository.fetchFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    signIn(kUserB);
    qmtest::runTask(notifier.updateThemeMode(QStringLiteral("light")));
    ASSERT_FALSE(repository.pushes.isEmpty());
    const UserSettingsEntity pushed = repository.pushes.last().settings;
    EXPECT_EQ(pushed.userId(), kUserB);
    EXPECT_EQ(pushed.themeMode(), "light");
    EXPECT_FALSE(pushed.defaultLinksPrivate());
    EXPECT_FALSE(pushed.processPrivateEnabled());
    EXPECT_TRUE(pushed.autoProcessEnabled());

    // A, offline on the next sign-in, finds A's own values again.
    signIn(std::nullopt);
    repository.fetchFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    const UserSettingsEntity again = signIn(kUserA);
    EXPECT_TRUE(again.processPrivateEnabled());
    EXPECT_TRUE(again.defaultLinksPrivate());
    EXPECT_EQ(again.listTextMode(), "translated");
}

TEST_F(SettingsAccountsTest, TheProcessPrivateOptInStaysWithTheUserWhoGaveIt) {
    repository.fetchFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    signIn(kUserA);
    qmtest::runTask(notifier.updateProcessPrivateEnabled(true));
    ASSERT_TRUE(notifier.processPrivateEnabled());

    // Signed out: the guest has not opted in, nor has the next user.
    EXPECT_FALSE(signIn(std::nullopt).processPrivateEnabled());
    EXPECT_FALSE(UserSettingsLocalCopy(preferences).read(kGuestUserId, clock.now()).processPrivateEnabled());
    EXPECT_FALSE(UserSettingsLocalCopy(preferences).read(kUserB, clock.now()).processPrivateEnabled());
    // No device-wide entry carries the opt-in any more.
    EXPECT_FALSE(preferences.containsKey(QStringLiteral("process_private_enabled")));

    // The guest's own opt-in is the guest's alone as well.
    qmtest::runTask(notifier.updateProcessPrivateEnabled(true));
    repository.fetchFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    EXPECT_FALSE(signIn(kUserB).processPrivateEnabled());
    repository.fetchFailure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    EXPECT_TRUE(signIn(kUserA).processPrivateEnabled());
}

TEST(UserSettingsLocalCopyAccountsTest, ACopyStoredUnderOneUsersKeyThatNamesAnotherIsNotRead) {
    qmtest::TempPreferences preferences;
    UserSettingsLocalCopy local(preferences);
    local.write(recordOfA());
    preferences.setString(UserSettingsLocalCopy::copyKey(kUserB),
                          *preferences.getString(UserSettingsLocalCopy::copyKey(kUserA)));
    expectDefaults(local.read(kUserB, QDateTime::currentDateTimeUtc()), kUserB, "copied key");
    preferences.setString(UserSettingsLocalCopy::copyKey(kUserB), QStringLiteral("{not json"));
    expectDefaults(local.read(kUserB, QDateTime::currentDateTimeUtc()), kUserB, "unreadable");
    EXPECT_TRUE(local.read(kUserA, QDateTime::currentDateTimeUtc()).processPrivateEnabled());
}

} // namespace
