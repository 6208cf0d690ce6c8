// The state of single links the screens open: one shared state per link id, and the address of the link
// open on a detail view.

// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"

#include "data/processing/processing_queue_service.h"
#include "domain/repositories/workspace_repository.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/workspace_lists.h"

#include <QPointer>

namespace qm {

OpenLinkOriginalUrlNotifier& AppContainer::openLinkOriginalUrl() {
    return provide(m_openLinkOriginalUrl, "OpenLinkOriginalUrlNotifier",
                   [] { return std::make_unique<OpenLinkOriginalUrlNotifier>(); });
}

LinkStateFamily& AppContainer::linkStates() {
    return provide(m_linkStates, "LinkStateFamily", [&] {
        // Read now so that a missing database fails here rather than at the first link.
        linkRepository();
        apiCallLogRepository();
        return std::make_unique<LinkStateFamily>([this](const QString& linkId) {
            LinkDetailServices actions;
            if (hasBackend()) {
                SyncTriggerNotifier* sync = &syncTrigger();
                actions.triggerSync = [sync] { return sync->triggerSync(); };
            }
            // The queue is read when used: it exists only with a database, and a re-process must reach it.
            actions.triggerProcessingIfIdle = [this]() -> QCoro::Task<void> {
                if (std::shared_ptr<ProcessingQueueService> queue = processingQueueService())
                    co_await queue->triggerIfIdle();
            };
            actions.forgetProcessingFailures = [this](const QString& id) {
                if (std::shared_ptr<ProcessingQueueService> queue = processingQueueService())
                    queue->loopDetector().reset(id);
            };
            actions.queueState = [this] {
                std::shared_ptr<ProcessingQueueService> queue = processingQueueService();
                return toString(queue ? queue->currentProgress().state : QueueState::idle);
            };
            std::function<std::unique_ptr<WorkspaceWriteAccess>(const QString&)> writeAccess;
            if (hasBackend()) {
                writeAccess = [this](const QString& workspaceId) {
                    return std::make_unique<WorkspaceWriteAccess>(backend().workspaceRepository(),
                                                                  currentUser(), workspaceId);
                };
            }
            return std::make_unique<LinkState>(
                linkId,
                LinkState::Services{linkRepository(), apiCallLogRepository(), currentUser(), clock(),
                                    std::move(actions), std::move(writeAccess)});
        });
    });
}

std::shared_ptr<LinkState> AppContainer::linkState(const QString& linkId) {
    return linkStates().acquire(linkId);
}

} // namespace qm
