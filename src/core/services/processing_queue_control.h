#pragma once

#include <QCoroTask>
#include <QObject>

namespace qm {

// States the link-processing queue reports.
enum class QueueState { idle, processing, paused, stopped };

// What the application mode needs of the link-processing queue: reset stale entries, start, pause, and
// hear when it falls idle. The queue itself implements it; until it exists the idle queue below stands in.
class ProcessingQueueControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProcessingQueueControl() override;

    // Puts links left "processing" for too long back to pending; failures are the queue's to log.
    virtual QCoro::Task<void> recoverStaleEntries() = 0;
    // Starts working through the pending links; returns at once.
    virtual void startProcessing() = 0;
    // Asks the queue to stop after the current entry.
    virtual void pauseProcessing() = 0;

Q_SIGNALS:
    void queueStateChanged(qm::QueueState state);
};

// A queue with nothing to do: every call returns at once and it never reports progress.
class IdleProcessingQueue final : public ProcessingQueueControl {
    Q_OBJECT
public:
    using ProcessingQueueControl::ProcessingQueueControl;
    QCoro::Task<void> recoverStaleEntries() override { co_return; }
    void startProcessing() override {}
    void pauseProcessing() override {}
};

} // namespace qm

Q_DECLARE_METATYPE(qm::QueueState)
