/*
 * Links the processing queue to connectivity, consent and sync. Progress from the queue is copied
 * into m_progress and announced again, and a finished run calls the sync function. A reconnect
 * starts the queue only after the consent function has agreed. Both subscriptions are made in the
 * constructor and ended in dispose().
 */
#include "presentation/providers/processing_queue_notifier.h"

#include "core/errors/app_exception.h"
#include "core/services/connectivity_service.h"
#include "core/utils/app_logger.h"
#include "data/processing/processing_queue_service.h"

#include <QPointer>

namespace qm {

namespace {
const QString kTag = QStringLiteral("ProcessingQueue");
} // namespace

ProcessingQueueNotifier::ProcessingQueueNotifier(ProcessingQueueService& queue,
                                                 ConnectivityService& connectivity,
                                                 std::function<bool()> consentGranted,
                                                 std::function<void()> triggerSync, QObject* parent)
    : QObject(parent), m_queue(queue), m_consentGranted(std::move(consentGranted)),
      m_triggerSync(std::move(triggerSync)), m_progress(queue.currentProgress()) {
    m_progressConnection =
        connect(&queue, &ProcessingQueueService::progressChanged, this, &ProcessingQueueNotifier::onProgress);
    m_unregisterReconnect = connectivity.onReconnect([self = QPointer<ProcessingQueueNotifier>(this)] {
        if (self)
            self->onReconnect();
    });
}

ProcessingQueueNotifier::~ProcessingQueueNotifier() {
    dispose();
}

void ProcessingQueueNotifier::dispose() {
    // Clearing the function makes a second call harmless, as when dispose() is called by hand and
    // then by the destructor.
    if (m_unregisterReconnect) {
        m_unregisterReconnect();
        m_unregisterReconnect = nullptr;
    }
    disconnect(m_progressConnection);
}

void ProcessingQueueNotifier::onReconnect() {
    // A missing consent function counts as no consent.
    if (!m_consentGranted || !m_consentGranted()) {
        AppLogger::log(
            QStringLiteral("Connectivity restored but AI consent not granted — skipping queue retrigger"),
            kTag);
        return;
    }
    AppLogger::log(QStringLiteral("Connectivity restored — checking processing queue for pending work"),
                   kTag);
    // The queue is a parameter and not a capture: the lambda object dies at the end of this
    // statement, while parameters live on in the coroutine's frame.
    [](QPointer<ProcessingQueueService> queue) -> QCoro::Task<void> {
        try {
            co_await queue->triggerIfIdle();
        } catch (const AppException&) {
            AppLogger::error(QStringLiteral("Queue run after reconnect failed"), kTag,
                             {std::current_exception(), {}, {}, {}});
        }
    }(&m_queue);
}

void ProcessingQueueNotifier::onProgress(const QueueProgress& progress) {
    // Stored before the signal, so that slots reading the getters see the new numbers.
    m_progress = progress;
    Q_EMIT progressChanged();
    // A run that ends with 0 processed links asks for no sync.
    if (progress.state == QueueState::idle && progress.processedCount > 0 && m_triggerSync) {
        AppLogger::log(QStringLiteral("Queue finished (") + QString::number(progress.processedCount) +
                           QStringLiteral(" processed). Triggering sync to pull enriched data."),
                       kTag);
        m_triggerSync();
    }
}

} // namespace qm
