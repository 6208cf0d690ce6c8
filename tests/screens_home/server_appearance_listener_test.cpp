// The appearance that follows the user across devices: records of the user's settings from the server (the
// fetch at sign-in and the realtime feed, through the user-settings state) applied to this device's display
// preferences by the root's listener.
#include "app/server_appearance_listener.h"

#include "app/theme/appearance_settings.h"
#include "core/storage/preference_store.h"
#include "domain/entities/user_settings_entity.h"
#include "domain/repositories/user_settings_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using qm::AppLanguage;
using qm::ThemeMode;
using qm::UserSettingsEntity;
using qm::ViewMode;

const QString kUser = QStringLiteral("user-1");
const QString kOther = QStringLiteral("user-2");

// The server's settings rows: what a fetch answers, and a realtime feed the test feeds. Pushes are taken
// as the new row at once.
class ServerSettings final : public qm::UserSettingsRepository {
public:
    QHash<QString, UserSettingsEntity> rows;
    QString signedIn;
    std::shared_ptr<qm::Watch<UserSettingsEntity>> feed;

    QCoro::Task<std::optional<UserSettingsEntity>> getRemoteSettings() override {
        const auto row = rows.constFind(signedIn);
        if (row == rows.constEnd())
            co_return std::nullopt;
        co_return *row;
    }
    QCoro::Task<void> pushSettings(UserSettingsEntity settings) override {
        rows.insert(settings.userId(), std::move(settings));
        co_return;
    }
    std::shared_ptr<qm::Watch<UserSettingsEntity>> watchSettings() override {
        feed = qm::Watch<UserSettingsEntity>::create();
        return feed;
    }
};

UserSettingsEntity record(const QString& user, const std::function<void(UserSettingsEntity::Fields&)>& change) {
    UserSettingsEntity::Fields f;
    f.userId = user;
    f.updatedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    change(f);
    return UserSettingsEntity(std::move(f));
}

class ServerAppearanceListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        preferences = std::make_unique<qm::SettingsPreferenceStore>(qmtest::tempRoot() + QStringLiteral("/p.ini"));
        display = std::make_unique<qm::DisplayPreferences>(*preferences);
        settings = std::make_unique<qm::UserSettingsNotifier>(server, *preferences, user, clock);
    }
    void TearDown() override {
        listener.reset();
        settings.reset();
    }

    void signIn(const QString& id) {
        server.signedIn = id;
        user.setId(id);
        qmtest::runTask(settings->ready());
    }
    void listen() { listener = std::make_unique<qm::ServerAppearanceListener>(*settings, *display); }
    // A change made on another device, as the realtime feed brings it.
    void fromServer(const std::function<void(UserSettingsEntity::Fields&)>& change) {
        UserSettingsEntity::Fields f = settings->value()->fields();
        f.updatedAt = f.updatedAt.addSecs(60);
        change(f);
        server.feed->set(UserSettingsEntity(f));
    }

    qmtest::FakeClock clock;
    ServerSettings server;
    qm::CurrentUser user;
    std::unique_ptr<qm::SettingsPreferenceStore> preferences;
    std::unique_ptr<qm::DisplayPreferences> display;
    std::unique_ptr<qm::UserSettingsNotifier> settings;
    std::unique_ptr<qm::ServerAppearanceListener> listener;
};

TEST_F(ServerAppearanceListenerTest, ARecordAlreadyThereIsNotAppliedOnlyItsLaterChanges) {
    server.rows.insert(kUser, record(kUser, [](auto& f) {
                           f.themeMode = QStringLiteral("dark");
                           f.viewMode = QStringLiteral("compact");
                           f.language = QStringLiteral("fr");
                       }));
    signIn(kUser);
    listen();
    EXPECT_EQ(display->themeMode(), ThemeMode::System);
    EXPECT_EQ(display->viewMode(), ViewMode::normal);
    EXPECT_EQ(display->language(), AppLanguage::system);

    // Each field on its own: only the one that changed is applied.
    fromServer([](auto& f) { f.viewMode = QStringLiteral("detailed"); });
    EXPECT_EQ(display->viewMode(), ViewMode::detailed);
    EXPECT_EQ(display->themeMode(), ThemeMode::System);
    EXPECT_EQ(display->language(), AppLanguage::system);

    fromServer([](auto& f) { f.themeMode = QStringLiteral("light"); });
    EXPECT_EQ(display->themeMode(), ThemeMode::Light);
    EXPECT_EQ(display->viewMode(), ViewMode::detailed);

    fromServer([](auto& f) { f.language = QStringLiteral("de"); });
    EXPECT_EQ(display->language(), AppLanguage::de);
    // Stored on the device: a new start keeps German.
    EXPECT_EQ(qm::DisplayPreferences(*preferences).language(), AppLanguage::de);
}

TEST_F(ServerAppearanceListenerTest, TheServersValuesMapToTheLocalModes) {
    signIn(kUser);
    listen();
    struct Case {
        QString theme;
        ThemeMode themeMode;
        QString view;
        ViewMode viewMode;
    } cases[] = {
        {QStringLiteral("dark"), ThemeMode::Dark, QStringLiteral("compact"), ViewMode::compact},
        {QStringLiteral("light"), ThemeMode::Light, QStringLiteral("detailed"), ViewMode::detailed},
        // Anything the device does not know is the system's theme and the normal list.
        {QStringLiteral("sepia"), ThemeMode::System, QStringLiteral("grid"), ViewMode::normal},
        {QStringLiteral("Dark"), ThemeMode::System, QStringLiteral("Compact"), ViewMode::normal},
        {QStringLiteral("dark"), ThemeMode::Dark, QStringLiteral("compact"), ViewMode::compact},
        {QStringLiteral("system"), ThemeMode::System, QStringLiteral("normal"), ViewMode::normal},
    };
    for (const Case& c : cases) {
        fromServer([&](auto& f) {
            f.themeMode = c.theme;
            f.viewMode = c.view;
        });
        EXPECT_EQ(display->themeMode(), c.themeMode) << c.theme.toStdString();
        EXPECT_EQ(display->viewMode(), c.viewMode) << c.view.toStdString();
    }
}

TEST_F(ServerAppearanceListenerTest, ASystemLanguageFromTheServerKeepsTheLocalChoice) {
    signIn(kUser);
    listen();
    display->setLanguage(AppLanguage::it);
    fromServer([](auto& f) { f.language = QStringLiteral("system"); });
    EXPECT_EQ(display->language(), AppLanguage::it);
    fromServer([](auto& f) { f.language = QStringLiteral("zh_HK"); });
    EXPECT_EQ(display->language(), AppLanguage::zhHk);
    fromServer([](auto& f) { f.language = QStringLiteral("system"); });
    EXPECT_EQ(display->language(), AppLanguage::zhHk);
}

TEST_F(ServerAppearanceListenerTest, AnUnchangedFieldLeavesALocalChoiceAloneAndAnEchoWritesNothing) {
    server.rows.insert(kUser, record(kUser, [](auto& f) { f.themeMode = QStringLiteral("dark"); }));
    signIn(kUser);
    listen();
    // The user picks light on this device only; a server record that changes another field keeps it.
    display->setThemeMode(ThemeMode::Light);
    fromServer([](auto& f) { f.viewMode = QStringLiteral("compact"); });
    EXPECT_EQ(display->themeMode(), ThemeMode::Light);
    EXPECT_EQ(display->viewMode(), ViewMode::compact);

    // The device's own change coming back from the server changes nothing and writes no preference.
    QSignalSpy themes(display.get(), &qm::DisplayPreferences::themeModeChanged);
    QSignalSpy views(display.get(), &qm::DisplayPreferences::viewModeChanged);
    qmtest::runTask(settings->updateThemeMode(QStringLiteral("light")));
    fromServer([](auto& f) { f.themeMode = QStringLiteral("light"); });
    EXPECT_EQ(display->themeMode(), ThemeMode::Light);
    EXPECT_TRUE(themes.isEmpty());
    EXPECT_TRUE(views.isEmpty());
}

TEST_F(ServerAppearanceListenerTest, TheNextAccountsRecordIsAppliedAfterASwitch) {
    server.rows.insert(kUser, record(kUser, [](auto& f) { f.themeMode = QStringLiteral("light"); }));
    server.rows.insert(kOther, record(kOther, [](auto& f) {
                           f.themeMode = QStringLiteral("dark");
                           f.viewMode = QStringLiteral("compact");
                           f.language = QStringLiteral("es");
                       }));
    signIn(kUser);
    listen();
    EXPECT_EQ(display->themeMode(), ThemeMode::System);
    // While the other account's record loads there is none; when it arrives it counts as new in every field.
    signIn(kOther);
    EXPECT_EQ(display->themeMode(), ThemeMode::Dark);
    EXPECT_EQ(display->viewMode(), ViewMode::compact);
    EXPECT_EQ(display->language(), AppLanguage::es);
    // A record of the previous account arriving late on its feed is not this account's.
    server.feed->set(record(kUser, [](auto& f) { f.themeMode = QStringLiteral("light"); }));
    EXPECT_EQ(display->themeMode(), ThemeMode::Dark);
}

} // namespace
