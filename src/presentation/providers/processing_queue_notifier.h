#pragma once

#include "data/processing/queue_progress.h"

#include <QObject>

#include <functional>

namespace qm {

class ConnectivityService;
class ProcessingQueueService;

// The processing queue as the application wires and watches it: follows the queue's progress, restarts it
// on every reconnect while the user's AI consent is granted, and asks for a sync when a run that processed
// links falls idle so that the enriched rows reach the server.
class ProcessingQueueNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool processing READ isProcessing NOTIFY progressChanged)
    Q_PROPERTY(int totalPending READ totalPending NOTIFY progressChanged)
    Q_PROPERTY(int processedCount READ processedCount NOTIFY progressChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY progressChanged)
public:
    ProcessingQueueNotifier(ProcessingQueueService& queue, ConnectivityService& connectivity,
                            std::function<bool()> consentGranted, std::function<void()> triggerSync,
                            QObject* parent = nullptr);
    ~ProcessingQueueNotifier() override;

    const QueueProgress& progress() const { return m_progress; }
    bool isProcessing() const { return m_progress.state == QueueState::processing; }
    int totalPending() const { return m_progress.totalPending; }
    int processedCount() const { return m_progress.processedCount; }
    int failedCount() const { return m_progress.failedCount; }

    // Unregisters the reconnect callback and stops listening.
    void dispose();

Q_SIGNALS:
    void progressChanged();

private:
    void onReconnect();
    void onProgress(const QueueProgress& progress);

    ProcessingQueueService& m_queue;
    std::function<bool()> m_consentGranted;
    std::function<void()> m_triggerSync;
    std::function<void()> m_unregisterReconnect;
    QMetaObject::Connection m_progressConnection;
    QueueProgress m_progress;
};

} // namespace qm
