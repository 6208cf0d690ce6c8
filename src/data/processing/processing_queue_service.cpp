/*
 * Works through a batch of link ids one after another, calling steps supplied from outside and
 * publishing progress by signals. runQueue is the gate: it lets one run in at a time and repeats
 * runOnce while that returns true. Pause, stop and re-check requests are plain flags that runOnce
 * reads between links or at the end of the batch, so calls must come from the event loop's thread.
 * The service can be destroyed while a step is awaited, so a run tests a QPointer before it
 * touches members again.
 */
#include "data/processing/processing_queue_service.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "domain/entities/link_processing_state.h"

#include <QPointer>

namespace qm {

namespace {

const QString kTag = QStringLiteral("ProcessingQueue");

// Call it only from a catch block: elsewhere current_exception() is null and the log entry loses
// its cause.
void logError(const QString& message) {
    AppLogger::error(message, kTag, {std::current_exception(), {}, {}, {}});
}

bool isTakenElsewhere(const QString& state) {
    return state == LinkProcessingState::processing || LinkProcessingState::processed.contains(state);
}

} // namespace

ProcessingQueueService::ProcessingQueueService(ProcessingQueueSteps steps, QObject* parent)
    : ProcessingQueueControl(parent), m_steps(std::move(steps)) {
    qRegisterMetaType<QueueProgress>();
    qRegisterMetaType<QueueState>();
}

ProcessingQueueService::~ProcessingQueueService() = default;

void ProcessingQueueService::startProcessing() {
    // The service is a parameter, not a capture: parameters are kept in the coroutine's frame,
    // while the lambda object is gone at the end of this statement.
    [](QPointer<ProcessingQueueService> self) -> QCoro::Task<void> {
        try {
            co_await self->runQueue();
        } catch (const AppException&) {
            logError(QStringLiteral("Queue run failed"));
        }
    }(this);
}

QCoro::Task<void> ProcessingQueueService::runQueue() {
    QPointer<ProcessingQueueService> self(this);
    bool again = true;
    while (again) {
        AppLogger::log(QStringLiteral("startProcessing() called — state=") + toString(m_progress.state) +
                           QStringLiteral(", hasProcessor=true"),
                       kTag);
        // A second caller returns at once: the flag is set before the first await, so two calls made in one
        // turn of the event loop cannot both start a run.
        if (m_running || m_progress.state == QueueState::processing) {
            // A start while a link is in flight (connectivity came back before it finished) undoes an
            // earlier pause: the run goes on with the links it had not taken yet.
            m_pauseRequested = false;
            co_return;
        }
        m_running = true;
        try {
            again = co_await runOnce();
        } catch (...) {
            if (self) {
                m_running = false;
                // A run that died must not leave the queue looking busy, or no later run would start.
                if (m_progress.state == QueueState::processing)
                    updateProgress(
                        m_progress.copyWith({.currentEntryId = [] { return std::optional<QString>(); },
                                             .state = QueueState::idle}));
            }
            // Passed on so that an awaiting caller learns of the failure; startProcessing and
            // requestReprocess log it instead.
            throw;
        }
        if (!self)
            co_return;
        // A re-run goes through the gate above again. It gets in because runOnce has set the state
        // back to idle before it returns true.
        m_running = false;
    }
}

// True asks runQueue for another batch, which happens only when this one reached its end and a
// re-check was requested meanwhile. Stop, pause and missing consent return false.
QCoro::Task<bool> ProcessingQueueService::runOnce() {
    QPointer<ProcessingQueueService> self(this);
    if (m_disposed)
        co_return false;
    // Cleared before the first await, so a pause or stop that arrives while the ids are loading
    // still counts. An older re-check request can go too, because the ids are read afresh below.
    m_stopRequested = false;
    m_pauseRequested = false;
    m_recheckRequested = false;
    if (consentMissing()) {
        AppLogger::log(QStringLiteral("AI consent not granted — nothing is processed"), kTag);
        updateProgress(m_progress.copyWith({.state = QueueState::idle}));
        co_return false;
    }

    const QStringList ids = co_await m_steps.pendingIds();
    if (!self)
        co_return false;
    if (ids.isEmpty()) {
        AppLogger::log(QStringLiteral("No pending entries to process"), kTag);
        updateProgress(m_progress.copyWith({.state = QueueState::idle}));
        co_return false;
    }
    // Skipped links count as neither processed nor failed, so the two counters may stay below the
    // total: of 5 ids with 2 skipped, 2 done and 1 failed, they end at 3.
    updateProgress(m_progress.copyWith({.totalPending = int(ids.size()),
                                        .processedCount = 0,
                                        .failedCount = 0,
                                        .state = QueueState::processing}));
    AppLogger::log(
        QStringLiteral("Starting queue: ") + QString::number(ids.size()) + QStringLiteral(" entries"), kTag);

    for (const QString& id : ids) {
        if (m_stopRequested) {
            AppLogger::log(QStringLiteral("Queue stopped by request"), kTag);
            updateProgress(m_progress.copyWith({.state = QueueState::stopped}));
            co_return false;
        }
        if (m_pauseRequested) {
            AppLogger::log(QStringLiteral("Queue paused by request"), kTag);
            updateProgress(m_progress.copyWith({.state = QueueState::paused}));
            co_return false;
        }
        // Asked again for each link, since consent can be withdrawn while an earlier link is being
        // processed.
        if (consentMissing()) {
            AppLogger::log(QStringLiteral("AI consent withdrawn — queue stops"), kTag);
            updateProgress(m_progress.copyWith(
                {.currentEntryId = [] { return std::optional<QString>(); }, .state = QueueState::idle}));
            co_return false;
        }
        // The link stays skipped until its count is reset, as requestReprocess does.
        if (m_loopDetector.hasReachedLimit(id)) {
            AppLogger::log(QStringLiteral("Skipping entry ") + id +
                               QStringLiteral(": exceeded retry limit this session"),
                           kTag);
            continue;
        }
        // The ids were read at the start of the batch, so by the time the fifth link's turn comes
        // another path may already have taken or finished it.
        if (m_steps.storedState) {
            std::optional<QString> state;
            bool readable = true;
            try {
                state = co_await m_steps.storedState(id);
            } catch (const AppException&) {
                // Unknown state: leave the link for a later run rather than risk processing it twice.
                logError(QStringLiteral("Could not read the processing state of entry ") + id);
                readable = false;
            }
            if (!self)
                co_return false;
            if (!readable)
                continue;
            if (state && isTakenElsewhere(*state)) {
                AppLogger::log(
                    QStringLiteral("Skipping entry ") + id + QStringLiteral(": state is ") + *state, kTag);
                continue;
            }
        }
        updateProgress(m_progress.copyWith({.currentEntryId = [id] { return std::optional<QString>(id); }}));

        // An AppException leaves this false and counts as an ordinary failure, so the batch goes
        // on. Other exceptions leave the loop and end the run in runQueue.
        bool succeeded = false;
        try {
            succeeded = co_await m_steps.processor(id);
        } catch (const AppException&) {
            logError(QStringLiteral("Failed to process entry ") + id);
        }
        if (!self)
            co_return false;
        if (succeeded) {
            m_loopDetector.reset(id);
            updateProgress(m_progress.copyWith({.processedCount = m_progress.processedCount + 1}));
        } else {
            co_await recordFailure(id);
            if (!self)
                co_return false;
            updateProgress(m_progress.copyWith({.failedCount = m_progress.failedCount + 1}));
        }
    }

    // m_running is still true while this is published, so a directly connected slot that calls
    // triggerIfIdle sets the re-check flag, which is read just below.
    updateProgress(m_progress.copyWith(
        {.currentEntryId = [] { return std::optional<QString>(); }, .state = QueueState::idle}));
    AppLogger::log(QStringLiteral("Queue complete: ") + QString::number(m_progress.processedCount) +
                       QStringLiteral(" processed, ") + QString::number(m_progress.failedCount) +
                       QStringLiteral(" failed"),
                   kTag);
    if (!m_recheckRequested)
        co_return false;
    m_recheckRequested = false;
    AppLogger::log(QStringLiteral("Re-triggering queue for newly added entries"), kTag);
    co_return true;
}

QCoro::Task<void> ProcessingQueueService::triggerIfIdle() {
    // Both tests are needed: while the pending ids are loading a run is going although the state
    // may still be idle. A paused or stopped queue is not idle either, so there only the flag is
    // set.
    if (!m_running && m_progress.state == QueueState::idle) {
        AppLogger::log(QStringLiteral("triggerIfIdle — kicking queue"), kTag);
        co_await runQueue();
        co_return;
    }
    AppLogger::log(QStringLiteral("triggerIfIdle — queue busy, will re-check after current batch"), kTag);
    m_recheckRequested = true;
}

void ProcessingQueueService::requestReprocess(const QString& linkId) {
    // Reset first, or the run could skip the link for its old failures. The id is not handed to
    // the run, which takes the link only if pendingIds lists it.
    m_loopDetector.reset(linkId);
    [](QPointer<ProcessingQueueService> self) -> QCoro::Task<void> {
        try {
            co_await self->triggerIfIdle();
        } catch (const AppException&) {
            logError(QStringLiteral("Queue run failed"));
        }
    }(this);
}

QCoro::Task<void> ProcessingQueueService::recordFailure(QString linkId) {
    // The failure is recorded by the left operand, so it counts even when no step for giving up
    // was supplied.
    if (!m_loopDetector.recordFailure(linkId) || !m_steps.markPermanentlyFailed)
        co_return;
    try {
        co_await m_steps.markPermanentlyFailed(linkId);
    } catch (const AppException&) {
        logError(QStringLiteral("Could not mark entry ") + linkId + QStringLiteral(" permanently failed"));
    }
}

QCoro::Task<void> ProcessingQueueService::recoverStaleEntries() {
    if (!m_steps.staleReset)
        co_return;
    try {
        const int count = co_await m_steps.staleReset();
        if (count > 0)
            AppLogger::log(QStringLiteral("Recovered ") + QString::number(count) +
                               QStringLiteral(" stale processing entries"),
                           kTag);
    } catch (const AppException&) {
        logError(QStringLiteral("Stale entry recovery failed"));
    }
}

// A link in flight is allowed to finish. m_disposed is not cleared again, so later runs end at the
// start of runOnce.
void ProcessingQueueService::dispose() {
    m_stopRequested = true;
    m_disposed = true;
}

void ProcessingQueueService::updateProgress(QueueProgress progress) {
    // After dispose the stream is closed: a link finishing late publishes nothing.
    if (m_disposed)
        return;
    // Stored before the signals go out, so a slot that reads currentProgress() sees the new
    // values.
    m_progress = std::move(progress);
    Q_EMIT progressChanged(m_progress);
    Q_EMIT queueStateChanged(m_progress.state);
}

} // namespace qm
