/*
 * Gives performFullSyncSinceCursor() a default that hands its arguments on to the virtual
 * performFullSync(), so an implementation that makes no difference between the two pulls needs to
 * override only one of them.
 */
#include "data/sync/sync_engine_services.h"

namespace qm {

SyncEngineServices::~SyncEngineServices() = default;

QCoro::Task<SyncResult> SyncEngineServices::performFullSyncSinceCursor(QString userId, QString deviceId,
                                                                       QString workspaceId, Progress progress,
                                                                       bool isPersonalWorkspace) {
    co_return co_await performFullSync(std::move(userId), std::move(deviceId), std::move(workspaceId),
                                       std::move(progress), isPersonalWorkspace);
}

} // namespace qm
