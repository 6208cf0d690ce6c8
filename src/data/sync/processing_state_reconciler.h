#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

class AppDatabase;
class MobileApiClient;
class MobileLinkRecord;
class ProcessingLinkMergeGuard;
class TitleEditLock;

struct ProcessingReconcileStats {
    int checked = 0;
    int healed = 0;
    int stillPending = 0;
    int errors = 0;

    // {"checked", "healed", "still_pending", "errors"}
    QJsonObject toEventData() const;
    bool operator==(const ProcessingReconcileStats&) const = default;
};

// Sweeps the user's links still waiting for processing or whose processing failed, asks the server for each
// one's state and merges final outcomes into the local row. It writes the processing columns only: the
// favourite flag, the read state and a locked title stay, and a row with an unsent local edit keeps its
// change time and stays unsynced, so the sync still pushes the edit.
class ProcessingStateReconciler {
public:
    static constexpr int kMaxLinksPerSweep = 25;

    // Logs a sync event (device id, event type, user id, data, severity), e.g.
    // SyncLoggerService::logSyncEvent.
    using EventSink = std::function<void(QString, QString, QString, QJsonObject, QString)>;

    ProcessingStateReconciler(MobileApiClient& api, AppDatabase& db, EventSink logEvent,
                              int maxLinksPerSweep = kMaxLinksPerSweep);
    // The guard and lock default to the process-wide ones.
    ProcessingStateReconciler(MobileApiClient& api, AppDatabase& db, EventSink logEvent,
                              TitleEditLock& titleLock, ProcessingLinkMergeGuard& mergeGuard,
                              int maxLinksPerSweep = kMaxLinksPerSweep);
    ~ProcessingStateReconciler();
    ProcessingStateReconciler(const ProcessingStateReconciler&) = delete;
    ProcessingStateReconciler& operator=(const ProcessingStateReconciler&) = delete;

    // A sweep still waiting for the server when the reconciler goes (its owner closed) ends at its next
    // step without touching anything: it answers the stats counted so far, without logging its event.
    QCoro::Task<ProcessingReconcileStats> reconcile(QString deviceId, QString userId);

private:
    QCoro::Task<bool> mergeRemote(QString userId, MobileLinkRecord record);

    MobileApiClient& m_api;
    AppDatabase& m_db;
    EventSink m_logEvent;
    TitleEditLock& m_titleLock;
    ProcessingLinkMergeGuard& m_mergeGuard;
    int m_maxLinksPerSweep;
    // False once the reconciler is gone; a running sweep checks it after every wait.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qm
