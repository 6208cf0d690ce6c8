/*
 * Watches the user's two automation switches for a change from off to on, and puts a gate before
 * the processing queue's start. Settings are read afresh through the source callbacks at each
 * question; just the last seen switch values are kept, for recheck() to compare. The gated queue
 * follows the inner queue's state through its signal and uses it to tell a resume from a new
 * start.
 */
#include "presentation/state/settings_auto_gates.h"

#include "core/utils/app_logger.h"
#include "domain/entities/user_settings_entity.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("SettingsAutoGates");
} // namespace

SettingsAutoGates::SettingsAutoGates(Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)) {
    // Seeding from the present settings keeps the first recheck() from announcing a switch that
    // was already on.
    const UserSettingsEntity now = current();
    m_lastSync = now.autoSyncEnabled();
    m_lastProcess = now.autoProcessEnabled();
}

SettingsAutoGates::~SettingsAutoGates() = default;

UserSettingsEntity SettingsAutoGates::current() const {
    if (m_sources.loaded) {
        if (std::optional<UserSettingsEntity> loaded = m_sources.loaded())
            return *loaded;
    }
    // Both callbacks may be unset; the answer then comes from an entity with blank fields.
    if (m_sources.stored)
        return m_sources.stored();
    return UserSettingsEntity(UserSettingsEntity::Fields{});
}

bool SettingsAutoGates::autoSyncEnabled() const {
    return current().autoSyncEnabled();
}

bool SettingsAutoGates::autoProcessEnabled() const {
    return current().autoProcessEnabled();
}

void SettingsAutoGates::recheck() {
    const UserSettingsEntity now = current();
    const bool sync = now.autoSyncEnabled();
    const bool process = now.autoProcessEnabled();
    const bool syncOn = sync && !m_lastSync;
    const bool processOn = process && !m_lastProcess;
    // Stored before the signals go out, so a slot that calls recheck() again does not announce the
    // same change twice.
    m_lastSync = sync;
    m_lastProcess = process;
    if (syncOn) {
        AppLogger::log(QStringLiteral("Automatic sync turned on"), kTag);
        Q_EMIT autoSyncTurnedOn();
    }
    if (processOn) {
        AppLogger::log(QStringLiteral("Automatic processing turned on"), kTag);
        Q_EMIT autoProcessTurnedOn();
    }
}

GatedProcessingQueue::GatedProcessingQueue(std::shared_ptr<ProcessingQueueControl> queue,
                                           std::function<bool()> mayStart, QObject* parent)
    : ProcessingQueueControl(parent), m_queue(std::move(queue)), m_mayStart(std::move(mayStart)) {
    connect(m_queue.get(), &ProcessingQueueControl::queueStateChanged, this, [this](QueueState state) {
        m_queueState = state;
        Q_EMIT queueStateChanged(state);
    });
}

QCoro::Task<void> GatedProcessingQueue::recoverStaleEntries() {
    return m_queue->recoverStaleEntries();
}

void GatedProcessingQueue::startProcessing() {
    // A paused run counts as under way and resumes even when mayStart says no. With no mayStart
    // set, starts are passed on.
    const bool underWay = m_queueState == QueueState::processing || m_queueState == QueueState::paused;
    if (m_mayStart && !m_mayStart() && !underWay) {
        AppLogger::log(QStringLiteral("Automatic processing is off: queue not started"), kTag);
        // Nothing will run: whoever waits for the queue to fall idle must not wait for ever.
        Q_EMIT queueStateChanged(QueueState::idle);
        return;
    }
    m_queue->startProcessing();
}

void GatedProcessingQueue::pauseProcessing() {
    m_queue->pauseProcessing();
}

} // namespace qm
