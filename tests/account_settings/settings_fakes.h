#pragma once

#include "core/services/network_interface_monitor.h"
#include "core/storage/preference_store.h"
#include "domain/repositories/user_settings_repository.h"

#include <QList>
#include <QTemporaryDir>

#include <coroutine>
#include <exception>
#include <memory>

namespace qmtest {

// The preference store of a temporary file; sync() fails while `failSync` is set.
class TempPreferences final : public qm::PreferenceStore {
public:
    TempPreferences();
    ~TempPreferences() override;

    bool failSync = false;

    std::optional<QString> getString(const QString& key) const override { return m_store->getString(key); }
    std::optional<int> getInt(const QString& key) const override { return m_store->getInt(key); }
    std::optional<bool> getBool(const QString& key) const override { return m_store->getBool(key); }
    std::optional<QStringList> getStringList(const QString& key) const override {
        return m_store->getStringList(key);
    }
    bool containsKey(const QString& key) const override { return m_store->containsKey(key); }
    void setString(const QString& key, const QString& value) override { m_store->setString(key, value); }
    void setInt(const QString& key, int value) override { m_store->setInt(key, value); }
    void setBool(const QString& key, bool value) override { m_store->setBool(key, value); }
    void setStringList(const QString& key, const QStringList& value) override {
        m_store->setStringList(key, value);
    }
    void remove(const QString& key) override { m_store->remove(key); }
    void sync() override;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<qm::SettingsPreferenceStore> m_store;
};

// The server's settings row of whoever is signed in, in memory. Pushes either complete at once or wait
// until the test releases them (`holdPushes`), each one on its own; the realtime feed is fed by the test.
// Holds a coroutine until the test opens it.
struct Gate {
    std::coroutine_handle<> waiter;
    bool open = false;
    bool fail = false;

    void release(bool failing = false);
};

struct GateAwaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
    void await_resume() const noexcept {}
};

// One Wi-Fi interface that never changes: connectivity follows the probe alone.
class SteadyInterfaceMonitor final : public qm::NetworkInterfaceMonitor {
    Q_OBJECT
public:
    QCoro::Task<QList<qm::NetworkInterfaceKind>> currentInterfaces() override {
        co_return QList<qm::NetworkInterfaceKind>{qm::NetworkInterfaceKind::wifi};
    }
};

class FakeUserSettingsRepository final : public qm::UserSettingsRepository {
public:
    struct Push {
        qm::UserSettingsEntity settings;
        std::shared_ptr<Gate> gate;
    };

    std::optional<qm::UserSettingsEntity> remote;
    // Thrown by the next fetch / every push while set.
    std::exception_ptr fetchFailure;
    std::exception_ptr pushFailure;
    bool holdPushes = false;
    // While set, fetches wait until it is released.
    std::shared_ptr<Gate> fetchGate;

    int fetches = 0;
    QList<Push> pushes;
    QStringList calls; // "fetch", "push", "watch" in order
    std::shared_ptr<qm::Watch<qm::UserSettingsEntity>> feed;

    QCoro::Task<std::optional<qm::UserSettingsEntity>> getRemoteSettings() override;
    QCoro::Task<void> pushSettings(qm::UserSettingsEntity settings) override;
    std::shared_ptr<qm::Watch<qm::UserSettingsEntity>> watchSettings() override;

    // Lets a held push finish, successfully or with a NetworkException.
    void release(int index, bool fail = false);
    // A record of the realtime feed.
    void deliver(const qm::UserSettingsEntity& record);
};

} // namespace qmtest
