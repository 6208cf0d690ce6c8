#include "settings_fakes.h"

#include "core/errors/app_exception.h"

namespace qmtest {

void Gate::release(bool failing) {
    fail = failing;
    open = true;
    // The handle is taken out before resuming, because the resumed coroutine may wait at this gate
    // again.
    if (auto handle = std::exchange(waiter, {}))
        handle.resume();
}

TempPreferences::TempPreferences()
    : m_store(std::make_unique<qm::SettingsPreferenceStore>(m_dir.filePath(QStringLiteral("prefs.ini")))) {}

TempPreferences::~TempPreferences() = default;

void TempPreferences::sync() {
    if (failSync)
        throw qm::StorageException(QStringLiteral("disk full"));
    m_store->sync();
}

QCoro::Task<std::optional<qm::UserSettingsEntity>> FakeUserSettingsRepository::getRemoteSettings() {
    ++fetches;
    calls.append(QStringLiteral("fetch"));
    if (fetchGate) {
        GateAwaiter opened{fetchGate};
        co_await opened;
    }
    // Cleared as it is thrown, so one failure hits one fetch; pushFailure stays set.
    if (fetchFailure)
        std::rethrow_exception(std::exchange(fetchFailure, nullptr));
    co_return remote;
}

QCoro::Task<void> FakeUserSettingsRepository::pushSettings(qm::UserSettingsEntity settings) {
    calls.append(QStringLiteral("push"));
    auto gate = std::make_shared<Gate>();
    gate->open = !holdPushes;
    pushes.append(Push{settings, gate});
    GateAwaiter opened{gate};
    co_await opened;
    if (gate->fail || pushFailure)
        throw qm::NetworkException(QStringLiteral("Failed to push settings"));
    remote = settings;
}

std::shared_ptr<qm::Watch<qm::UserSettingsEntity>> FakeUserSettingsRepository::watchSettings() {
    calls.append(QStringLiteral("watch"));
    feed = qm::Watch<qm::UserSettingsEntity>::create();
    return feed;
}

void FakeUserSettingsRepository::release(int index, bool fail) {
    // A copy, since resuming the push may append to the list and move its entries.
    const std::shared_ptr<Gate> gate = pushes.at(index).gate;
    gate->release(fail);
}

// Needs an earlier watchSettings(), which creates the feed.
void FakeUserSettingsRepository::deliver(const qm::UserSettingsEntity& record) {
    feed->set(record);
}

} // namespace qmtest
