#pragma once

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "core/channels/channel_registry.h"
#include "core/storage/preference_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "presentation/view_models/home/home_view_model.h"
#include "support/fake_clock.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

// The application over a real database and the fake backend, signed in, with the home screen's view model
// made over it; navigation and the sync of the resume are recorded instead of run.
class HomeTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override;
    void TearDown() override;

    // Makes the container (signed in) and opens its database.
    void start();
    // The view model with the container's hooks, except navigation and the resume's two checks.
    std::unique_ptr<qm::HomeViewModel> makeViewModel();
    // Saves a link through the link repository; `ageSeconds` before the fake clock's now.
    QString saveLink(const QString& title, const QString& url, qint64 ageSeconds, bool favorite = false);
    // Waits until the home list shows `rows` rows and has read everything asked for.
    bool waitForListRows(int rows);

    // Requests that a disposed container started (the update check, a sync) may still finish after the test
    // and cancel their timers on this clock, so the clock lives as long as the process.
    FakeClock& clock = *new FakeClock;
    FakeApiBackend server;
    qm::ChannelRegistry messenger;
    std::shared_ptr<WatchedAuthRepository> auth = std::make_shared<WatchedAuthRepository>();
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<qm::SettingsPreferenceStore> prefs;
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    qm::AppContainer::Overrides overrides;
    std::unique_ptr<qm::AppContainer> container;

    struct Pushed {
        QString address;
        QVariant extra;
    };
    QList<Pushed> pushed;
    int syncs = 0;
    int clipboardChecks = 0;
    int nextId = 0;
};

} // namespace qmtest
