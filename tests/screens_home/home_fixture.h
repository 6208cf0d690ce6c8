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
#include "presentation/base/navigator.h"
#include "presentation/view_models/home/home_view_model.h"
#include "support/fake_clock.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

// Where the home screen went, with what it carried (an editor's prefill).
struct Pushed {
    QString address;
    QVariant extra;
};

class PushRecorder final : public qm::Navigator {
public:
    QList<Pushed> pushed;

    bool canPop() const override { return false; }
    void pop() override {}
    void go(const QString& location) override { pushed.append({location, {}}); }
    void push(const QString& location, const QVariant& extra) override { pushed.append({location, extra}); }
};

// The application over a real database and the fake backend, signed in, with the home screen's view model
// made over it; navigation is recorded instead of run.
class HomeTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override;
    void TearDown() override;

    // Makes the container (signed in) and opens its database.
    void start();
    // What the application builds the home screen from, with navigation recorded.
    qm::HomeServices services();
    // The view model over services().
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

    std::shared_ptr<PushRecorder> navigator = std::make_shared<PushRecorder>();
    QList<Pushed>& pushed = navigator->pushed;
    int nextId = 0;
};

} // namespace qmtest
