#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/sync/sync_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

struct MediaDownloadResult;
struct MediaUploadResult;

// The outcome of a differential sync: its result, or the message with which it handed the workspace over
// to a full sync.
struct DifferentialSyncOutcome {
    SyncResult result;
    std::optional<QString> fullSyncRequired;
};

// What the sync engine drives for each workspace, in the order of a workspace run: the remote-change volume
// test, the tombstone push, the full or differential sync, the remote delete pull and the media transfers,
// plus the sync event log. SyncEngineServicesImpl forwards each to its service; tests put fakes here to
// steer a run. Failures pass through unchanged.
class SyncEngineServices {
public:
    using Progress = std::function<void(const QString& phase, double progress)>;

    virtual ~SyncEngineServices();

    virtual QCoro::Task<bool> remoteLinkDiffExceedsFullSyncThreshold(QDateTime since,
                                                                     QString workspaceId) = 0;
    virtual QCoro::Task<void> pushLocalDeletes(QString userId, QString workspaceId) = 0;
    virtual QCoro::Task<SyncResult> performFullSync(QString userId, QString deviceId, QString workspaceId,
                                                    Progress progress, bool isPersonalWorkspace) = 0;
    // A full sync that may pull only what changed since the workspace's cursor: one the engine chose by itself
    // (no cursor, many remote changes, a differential sync that gave up) or one asked for since the cursor
    // (sign-in, guest data taken over). By default the same as performFullSync.
    virtual QCoro::Task<SyncResult> performFullSyncSinceCursor(QString userId, QString deviceId,
                                                               QString workspaceId, Progress progress,
                                                               bool isPersonalWorkspace);
    virtual QCoro::Task<DifferentialSyncOutcome>
    performDifferentialSync(QString userId, QString deviceId, QString workspaceId, Progress progress) = 0;
    // False when some deletes could not be fetched or applied (logged, not thrown).
    virtual QCoro::Task<bool> pullRemoteDeletes(QString workspaceId) = 0;
    virtual QCoro::Task<MediaUploadResult> uploadPendingMedia(QString userId, QString workspaceId) = 0;
    virtual QCoro::Task<MediaDownloadResult> downloadMissingMedia(QString userId, QString workspaceId) = 0;

    // Queues a sync event; never fails for network reasons.
    virtual QCoro::Task<void> logSyncEvent(QString deviceId, QString eventType, QString userId,
                                           std::optional<OrderedJsonObject> eventData, bool isDebug) = 0;
    virtual QCoro::Task<void> flushSyncLog() = 0;
};

} // namespace qm
