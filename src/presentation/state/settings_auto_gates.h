#pragma once

#include "core/services/processing_queue_control.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class UserSettingsEntity;

// The user's two automation switches as this device obeys them: automatic sync ("auto_sync_enabled") and
// automatic processing ("auto_process_enabled"). The loaded user settings decide; while they load (or
// without a settings notifier) the device copy of the current user's settings does, so a switch turned off
// holds across a restart. Turning a switch back on is announced at once so that the held-back work resumes.
class SettingsAutoGates : public QObject {
    Q_OBJECT
public:
    struct Sources {
        // The current user's settings while they are loaded; none while loading or failed.
        std::function<std::optional<UserSettingsEntity>()> loaded;
        // The device copy of the current user's settings (the defaults when there is none).
        std::function<UserSettingsEntity()> stored;
    };

    explicit SettingsAutoGates(Sources sources, QObject* parent = nullptr);
    ~SettingsAutoGates() override;

    bool autoSyncEnabled() const;
    bool autoProcessEnabled() const;

    // The settings may have changed: reads both switches and announces each one that went from off to on.
    void recheck();

Q_SIGNALS:
    void autoSyncTurnedOn();
    void autoProcessTurnedOn();

private:
    UserSettingsEntity current() const;

    Sources m_sources;
    bool m_lastSync = true;
    bool m_lastProcess = true;
};

// The processing queue as the automatic starters see it (the application mode's start after going online):
// a start is passed on only while `mayStart` says so, or when it resumes a run that is already under way (a
// run the user started, paused when the connection went). A refused start reports the queue idle, so the
// catch-up it was asked for ends at once. Everything else goes straight to the queue.
class GatedProcessingQueue final : public ProcessingQueueControl {
    Q_OBJECT
public:
    GatedProcessingQueue(std::shared_ptr<ProcessingQueueControl> queue, std::function<bool()> mayStart,
                         QObject* parent = nullptr);

    QCoro::Task<void> recoverStaleEntries() override;
    void startProcessing() override;
    void pauseProcessing() override;

private:
    std::shared_ptr<ProcessingQueueControl> m_queue;
    std::function<bool()> m_mayStart;
    QueueState m_queueState = QueueState::idle;
};

} // namespace qm
