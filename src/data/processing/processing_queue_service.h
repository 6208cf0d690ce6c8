#pragma once

#include "core/services/processing_queue_control.h"
#include "data/processing/loop_detector.h"
#include "data/processing/queue_progress.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm {

// What the queue works with. The first two are required; the others may stay empty.
struct ProcessingQueueSteps {
    // The ids to process, in order (the owner's pending, re-process and retryable failed links).
    std::function<QCoro::Task<QStringList>()> pendingIds;
    // Processes one link; true on success.
    std::function<QCoro::Task<bool>(QString)> processor;
    // The link's stored processing state, read right before it is taken.
    std::function<QCoro::Task<std::optional<QString>>(QString)> storedState;
    // Puts links stuck in "processing" back in line; how many.
    std::function<QCoro::Task<int>()> staleReset;
    // Gives up on a link for good.
    std::function<QCoro::Task<void>(QString)> markPermanentlyFailed;
    // Whether anything may be sent for processing now (the user's AI consent). Empty: always.
    std::function<bool()> mayProcess;
};

// Sends the owner's unfinished links through processing one at a time, oldest first, and publishes its
// progress. A run takes the pending ids once; requests that arrive during a run fold into one re-run after
// it. Pause and stop take effect between links, never within one. Nothing is taken while the user's
// consent is missing. All on the event loop.
class ProcessingQueueService final : public ProcessingQueueControl {
    Q_OBJECT
public:
    explicit ProcessingQueueService(ProcessingQueueSteps steps, QObject* parent = nullptr);
    ~ProcessingQueueService() override;

    const QueueProgress& currentProgress() const { return m_progress; }
    LoopDetector& loopDetector() { return m_loopDetector; }

    // One run (and the re-runs asked for meanwhile); returns at once while a run is going. A failure of the
    // pending-ids source ends it before anything is published.
    QCoro::Task<void> runQueue();
    // A run without waiting for it; its failure is logged.
    void startProcessing() override;
    // Starts a run when idle; otherwise asks for one more run after the current one.
    QCoro::Task<void> triggerIfIdle();
    // The user asked for this link again: its failure streak is forgotten and a run is asked for (without
    // waiting for it; a failure is logged).
    void requestReprocess(const QString& linkId);
    void pauseProcessing() override { m_pauseRequested = true; }
    QCoro::Task<void> recoverStaleEntries() override;
    // Stops before the next link and publishes nothing more.
    void dispose();

Q_SIGNALS:
    void progressChanged(const qm::QueueProgress& progress);

private:
    QCoro::Task<bool> runOnce();
    QCoro::Task<void> recordFailure(QString linkId);
    void updateProgress(QueueProgress progress);
    bool consentMissing() const { return m_steps.mayProcess && !m_steps.mayProcess(); }

    ProcessingQueueSteps m_steps;
    LoopDetector m_loopDetector;
    QueueProgress m_progress;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_pauseRequested = false;
    bool m_recheckRequested = false;
    bool m_disposed = false;
};

} // namespace qm
