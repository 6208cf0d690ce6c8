/*
 * Runs a full sync through the repository in two forms that share trigger(). The awaitable form
 * hands its task to the caller, while start() raises the busy flag, launches runFullSync() without
 * awaiting it and leaves the outcome to state and signals.
 */
#include "presentation/state/sync_actions.h"

#include "domain/repositories/sync_repository.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

SyncActions::SyncActions(SyncRepository& repository, CurrentUserReader currentUser, QObject* parent)
    : QObject(parent), m_repository(repository), m_currentUser(std::move(currentUser)) {}

SyncActions::~SyncActions() = default;

QCoro::Task<void> SyncActions::triggerFullSync() {
    return trigger(false);
}

QCoro::Task<void> SyncActions::trigger(bool sinceCursor) {
    if (!isSyncableUser(m_currentUser()))
        co_return;
    if (sinceCursor)
        co_await m_repository.triggerFullSyncSinceCursor();
    else
        co_await m_repository.triggerFullSync();
}

QString SyncActions::errorMessage() const {
    return m_error ? failureMessage(m_error) : QString();
}

bool SyncActions::startFullSync() {
    return start(false);
}

bool SyncActions::startFullSyncSinceCursor() {
    return start(true);
}

bool SyncActions::start(bool sinceCursor) {
    if (m_busy)
        return false;
    // The flag must be up before the launch: a task starts at once, and for a guest it ends inside
    // this call, lowering the flag and emitting fullSyncFinished before true is returned.
    m_busy = true;
    m_error = nullptr;
    Q_EMIT changed();
    runFullSync(sinceCursor);
    return true;
}

QCoro::Task<void> SyncActions::runFullSync(bool sinceCursor) {
    QPointer<SyncActions> self(this);
    std::exception_ptr failure;
    try {
        co_await trigger(sinceCursor);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_busy = false;
    m_error = failure;
    Q_EMIT changed();
    // The local copy is read because a slot of changed() may start the next run, which clears
    // m_error.
    if (failure)
        Q_EMIT fullSyncFailed(failureMessage(failure));
    else
        Q_EMIT fullSyncFinished();
}

} // namespace qm
