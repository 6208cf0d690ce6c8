/*
 * Runs the application container against a backend on the loopback interface, with the clock,
 * storage, connectivity probe, prompts and platform actions replaced by objects a test can script
 * and read. SetUp fills the server and the overrides but makes no container, so a test can still
 * add users or swap an override before it calls start(). start() builds the container from those
 * overrides and waits until the workspace has data. View models get navigation(), whose calls end
 * up in visited.
 */
#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/routes/team_factory.h"
#include "core/channels/channel_registry.h"
#include "core/network/mobile_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/view_models/team/team_navigation.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

// The application over the fake backend on loopback, signed in as "user-1" (the owner of the team "Alpha"
// with "user-2" as its member), with a scripted prompter and platform actions, and a navigation that
// records where the screens went ("push <location>", "go <location>", "pop").
class TeamScreensTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");
    static inline const QString kOther = QStringLiteral("user-2");

    void SetUp() override {
        // Listening comes first: the base URL handed to the overrides and to the client is read
        // from the server further down.
        ASSERT_TRUE(server.listen());
        // The server's time stands where the application's clock starts.
        server.setNow(clock.now());
        const QString token = server.addUserWithToken(kUser);
        server.addUserWithToken(kOther, QStringLiteral("bo@example.com"), QStringLiteral("Bo Member"));
        personal = server.personalWorkspaceId(kUser);
        team = server.addTeam(kUser, QStringLiteral("Alpha"));
        server.addMember(team, kOther);
        storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                            {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        prefs = std::make_shared<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/p.ini"));
        prefs->setInt(QStringLiteral("shareBehaviour"), 0);
        const QString path = tempRoot() + QStringLiteral("/quillmere.db");
        overrides.preferences = prefs;
        overrides.clock = &clock;
        overrides.messenger = &messenger;
        // The factory runs after SetUp has returned, so path is copied into it; a reference to the
        // local would dangle by then.
        overrides.database = [this, path] {
            return std::make_unique<qm::AppDatabaseOpener>(
                std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
        };
        overrides.authState = [] { return std::make_unique<qm::SettableAuthState>(false, true); };
        // The probe reads online whenever it runs, so a test that changes the flag sees the effect
        // at the next check, not at once.
        overrides.connectivity = [this] {
            qm::ConnectivityService::Options options;
            options.clock = &clock;
            return std::make_unique<qm::ConnectivityService>(
                [this]() -> QCoro::Task<bool> { co_return online; }, options);
        };
        overrides.authRepository = auth;
        overrides.secureStorage = storage;
        overrides.apiBaseUrl = server.baseUrl().toString();
        overrides.documentsDir = [] { return tempRoot(); };
        // This session carries the token of kUser. A test that signs in as someone else replaces
        // the client, with that user's token, before start().
        overrides.mobileApiClient = std::make_shared<qm::MobileApiClient>(
            server.baseUrl().toString(), std::make_shared<FixedSession>(token), nullptr);
        overrides.prompter = &prompter;
        overrides.platformActions = &platform;
    }

    void TearDown() override {
        if (container)
            runTask(container->dispose());
    }

    // Signs in (or stays signed out with `userId` empty), makes the container and opens its database.
    void start(const QString& userId = kUser) {
        if (!userId.isEmpty())
            auth->signIn(userId);
        // The overrides go in here, so a test has to change them before this point.
        container = std::make_unique<qm::AppContainer>(overrides);
        runTask(container->database()->open());
        qm::ActiveWorkspace& active = container->activeWorkspace();
        // Gives the event loop up to five seconds to load the active workspace. A failed ASSERT
        // leaves start() only; the test that called it runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return active.status() == qm::ActiveWorkspace::Status::data; }, 5000));
    }

    // Checks connectivity afresh (the probe answers `online`) and waits until the screens' view says so.
    void refreshConnectivity() {
        qm::ConnectivityState& state = container->connectivityState();
        runTask(container->connectivityService().checkConnectivity());
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.online() == online; }, 5000));
    }

    // The callbacks hold this, so a view model given this navigation must not outlive the fixture.
    qm::TeamNavigation navigation() {
        qm::TeamNavigation recorder;
        recorder.push = [this](const QString& location) { visited << QStringLiteral("push ") + location; };
        recorder.go = [this](const QString& location) { visited << QStringLiteral("go ") + location; };
        recorder.pop = [this] { visited << QStringLiteral("pop"); };
        return recorder;
    }

    // path is the route template, such as /teams/{teamId}/invites, so the count does not tell one
    // team from another.
    int calls(const char* method, const QString& path) const {
        return server.callCount(FakeApiBackend::key(method, path));
    }

    // Keeps the event loop turning while it polls, which coroutines and network replies need to
    // move on.
    static bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
        return QTest::qWaitFor(condition, ms);
    }

    QString personal;
    QString team;
    bool online = true;
    // Members are destroyed in reverse order, so the clock, server, prompter and platform, whose
    // addresses the overrides carry, outlive the container.
    FakeClock clock;
    FakeApiBackend server;
    qm::ChannelRegistry messenger;
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    std::shared_ptr<WatchedAuthRepository> auth = std::make_shared<WatchedAuthRepository>();
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<qm::SettingsPreferenceStore> prefs;
    qm::AppContainer::Overrides overrides;
    std::unique_ptr<qm::AppContainer> container;
    QStringList visited;
};

} // namespace qmtest
