#include "presentation/state/sync_actions.h"

#include "domain/repositories/sync_repository.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

SyncActions::SyncActions(SyncRepository& repository, CurrentUserReader currentUser, QObject* parent)
    : QObject(parent), m_repository(repository), m_currentUser(std::move(currentUser)) {}

SyncActions::~SyncActions() = default;

QCoro::Task<void> SyncActions::triggerFullSync() {
    if (!isSyncableUser(m_currentUser()))
        co_return;
    co_await m_repository.triggerFullSync();
}

QString SyncActions::errorMessage() const {
    return m_error ? failureMessage(m_error) : QString();
}

bool SyncActions::startFullSync() {
    if (m_busy)
        return false;
    m_busy = true;
    m_error = nullptr;
    Q_EMIT changed();
    runFullSync();
    return true;
}

QCoro::Task<void> SyncActions::runFullSync() {
    QPointer<SyncActions> self(this);
    std::exception_ptr failure;
    try {
        co_await triggerFullSync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    m_error = failure;
    Q_EMIT changed();
    if (failure)
        Q_EMIT fullSyncFailed(failureMessage(failure));
    else
        Q_EMIT fullSyncFinished();
}

} // namespace qm
