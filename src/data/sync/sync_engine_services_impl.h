/*
 * Declares the production implementation of the engine's service interface, a thin layer that
 * holds references to five sync services and no state of its own.
 */
#pragma once

#include "data/sync/sync_engine_services.h"

#include <memory>

namespace qm {

// Forward declarations are enough for reference members and parameters; the implementation file
// includes the full service headers.
class DifferentialSyncService;
class FullSyncService;
class MediaSyncService;
class SoftDeleteSync;
class SyncLoggerService;

// The engine's workspace steps over the application's sync services, each call forwarded as it is; a
// differential sync that asks for a full one (RequiresFullSyncException) is reported in the outcome.
class SyncEngineServicesImpl final : public SyncEngineServices {
public:
    // Stores the references and does nothing else, so no sync work starts here.
    SyncEngineServicesImpl(FullSyncService& fullSync, DifferentialSyncService& differentialSync,
                           SoftDeleteSync& softDeletes, MediaSyncService& media, SyncLoggerService& logger);

    QCoro::Task<bool> remoteLinkDiffExceedsFullSyncThreshold(QDateTime since, QString workspaceId) override;
    QCoro::Task<void> pushLocalDeletes(QString userId, QString workspaceId) override;
    QCoro::Task<SyncResult> performFullSync(QString userId, QString deviceId, QString workspaceId,
                                            Progress progress, bool isPersonalWorkspace) override;
    // Overrides the base default, which would run an ordinary full sync, to ask the full sync
    // service for changes since the cursor.
    QCoro::Task<SyncResult> performFullSyncSinceCursor(QString userId, QString deviceId, QString workspaceId,
                                                       Progress progress, bool isPersonalWorkspace) override;
    // A set fullSyncRequired in the outcome means the workspace still has to be synced in full.
    QCoro::Task<DifferentialSyncOutcome> performDifferentialSync(QString userId, QString deviceId,
                                                                 QString workspaceId,
                                                                 Progress progress) override;
    QCoro::Task<bool> pullRemoteDeletes(QString workspaceId) override;
    QCoro::Task<MediaUploadResult> uploadPendingMedia(QString userId, QString workspaceId) override;
    QCoro::Task<MediaDownloadResult> downloadMissingMedia(QString userId, QString workspaceId) override;
    QCoro::Task<void> logSyncEvent(QString deviceId, QString eventType, QString userId,
                                   std::optional<OrderedJsonObject> eventData, bool isDebug) override;
    QCoro::Task<void> flushSyncLog() override;

private:
    // None of the services is owned. They must outlive this object and its unfinished tasks, which
    // go on using them after a suspension.
    FullSyncService& m_fullSync;
    DifferentialSyncService& m_differentialSync;
    SoftDeleteSync& m_softDeletes;
    MediaSyncService& m_media;
    SyncLoggerService& m_logger;
};

} // namespace qm
