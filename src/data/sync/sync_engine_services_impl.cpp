/*
 * Forwards the engine's workspace steps to the sync services held by reference and awaits their
 * tasks, so results and exceptions reach the engine as the services produced them. Two steps do
 * more than forward. A differential sync that gives up with RequiresFullSyncException is turned
 * into an outcome the engine can test, and logSyncEvent() packs its arguments into
 * SyncEventDetails. Logged events wait in the logger's queue until flushSyncLog() or another flush
 * posts them.
 */
#include "data/database/app_database.h"

#include "data/sync/sync_engine_services_impl.h"

#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/media_sync_service.h"
#include "data/sync/requires_full_sync_exception.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_logger_service.h"

namespace qm {

SyncEngineServicesImpl::SyncEngineServicesImpl(FullSyncService& fullSync,
                                               DifferentialSyncService& differentialSync,
                                               SoftDeleteSync& softDeletes, MediaSyncService& media,
                                               SyncLoggerService& logger)
    : m_fullSync(fullSync), m_differentialSync(differentialSync), m_softDeletes(softDeletes), m_media(media),
      m_logger(logger) {}

QCoro::Task<bool> SyncEngineServicesImpl::remoteLinkDiffExceedsFullSyncThreshold(QDateTime since,
                                                                                 QString workspaceId) {
    co_return co_await m_differentialSync.remoteLinkDiffExceedsFullSyncThreshold(since, workspaceId);
}

QCoro::Task<void> SyncEngineServicesImpl::pushLocalDeletes(QString userId, QString workspaceId) {
    co_await m_softDeletes.pushLocalDeletes(userId, workspaceId);
}

QCoro::Task<SyncResult> SyncEngineServicesImpl::performFullSync(QString userId, QString deviceId,
                                                                QString workspaceId, Progress progress,
                                                                bool isPersonalWorkspace) {
    co_return co_await m_fullSync.performFullSync(userId, deviceId, workspaceId, std::move(progress),
                                                  isPersonalWorkspace);
}

QCoro::Task<SyncResult> SyncEngineServicesImpl::performFullSyncSinceCursor(QString userId, QString deviceId,
                                                                           QString workspaceId, Progress progress,
                                                                           bool isPersonalWorkspace) {
    // The explicit pull mode is the only difference from performFullSync() above, which leaves
    // that argument to the service's default.
    co_return co_await m_fullSync.performFullSync(userId, deviceId, workspaceId, std::move(progress),
                                                  isPersonalWorkspace, FullSyncPull::changesSinceCursor);
}

QCoro::Task<DifferentialSyncOutcome> SyncEngineServicesImpl::performDifferentialSync(QString userId,
                                                                                     QString deviceId,
                                                                                     QString workspaceId,
                                                                                     Progress progress) {
    // Set only when the service asks for a full sync, so the engine must look at this field before
    // it uses the result.
    std::optional<QString> fullSyncRequired;
    // Only the handover is caught here. Any other exception, such as a network failure, passes
    // through to the awaiting engine and is not mistaken for a request for a full sync.
    try {
        SyncResult result = co_await m_differentialSync.performDifferentialSync(userId, deviceId, workspaceId,
                                                                                std::move(progress));
        co_return DifferentialSyncOutcome{std::move(result), std::nullopt};
    } catch (const RequiresFullSyncException& handOver) {
        fullSyncRequired = handOver.message();
    }
    // Reached only after a handover: the result is default-constructed and says nothing about rows
    // synced, while the message tells why a full sync is needed.
    co_return DifferentialSyncOutcome{SyncResult{}, fullSyncRequired};
}

QCoro::Task<bool> SyncEngineServicesImpl::pullRemoteDeletes(QString workspaceId) {
    // Uses the variant that reports success, because the interface promises false when some
    // deletes could not be fetched or applied.
    co_return co_await m_softDeletes.pullRemoteDeletesApplied(workspaceId);
}

QCoro::Task<MediaUploadResult> SyncEngineServicesImpl::uploadPendingMedia(QString userId,
                                                                          QString workspaceId) {
    co_return co_await m_media.uploadPendingMedia(userId, workspaceId);
}

QCoro::Task<MediaDownloadResult> SyncEngineServicesImpl::downloadMissingMedia(QString userId,
                                                                              QString workspaceId) {
    co_return co_await m_media.downloadMissingMedia(userId, workspaceId);
}

QCoro::Task<void> SyncEngineServicesImpl::logSyncEvent(QString deviceId, QString eventType, QString userId,
                                                       std::optional<OrderedJsonObject> eventData,
                                                       bool isDebug) {
    // The severity keeps its default of "info", so an event logged on this path never starts a
    // flush by itself; only the "error" severity does that.
    SyncEventDetails details;
    details.eventData = std::move(eventData);
    details.isDebug = isDebug;
    m_logger.logSyncEvent(deviceId, eventType, userId, details);
    // Nothing is awaited above. The co_return makes the function a coroutine, as the interface
    // asks, and since a QCoro task starts at once the event is already queued when the call
    // returns.
    co_return;
}

QCoro::Task<void> SyncEngineServicesImpl::flushSyncLog() {
    co_await m_logger.flush();
}

} // namespace qm
