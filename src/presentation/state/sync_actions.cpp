#include "presentation/state/sync_actions.h"

#include "domain/repositories/sync_repository.h"

namespace qm {

QCoro::Task<void> SyncActions::triggerFullSync() {
    if (!isSyncableUser(m_currentUser()))
        co_return;
    co_await m_repository.triggerFullSync();
}

} // namespace qm
