/*
 * Presents the sync status of the current user as plain values for the screens. build() takes
 * either the repository's watch or a finished one with a default status, and forwards its changes
 * as statusChanged. The getters go through status() and fall back to false, 0.0 or an empty value
 * while no status has arrived. userChanged() swaps the watch only when the user differs from the
 * one it was built for.
 */
#include "presentation/state/sync_status_state.h"

#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"

namespace qm {

SyncStatusState::SyncStatusState(SyncRepository& repository, CurrentUserReader currentUser, QObject* parent)
    : QObject(parent), m_repository(repository), m_currentUser(std::move(currentUser)) {
    // The status follows the user signed in now; a later change of user rebuilds it.
    build();
}

SyncStatusState::~SyncStatusState() {
    QObject::disconnect(m_connection);
}

std::shared_ptr<Watch<SyncStatusEntity>> SyncStatusState::watch() {
    if (!m_built)
        build();
    return m_watch;
}

void SyncStatusState::userChanged() {
    const std::optional<QString> userId = m_currentUser();
    if (m_built && userId == m_userId)
        return;
    build();
    // Holders of the old watch must call watch() again. statusChanged follows because the new
    // watch may already hold a value, for which it sends no change of its own.
    Q_EMIT watchReplaced();
    Q_EMIT statusChanged();
}

void SyncStatusState::build() {
    // A holder may keep the old watch alive, so its connection has to be cut here, or the former
    // user's changes would still emit statusChanged.
    QObject::disconnect(m_connection);
    m_userId = m_currentUser();
    m_built = true;
    if (isSyncableUser(m_userId)) {
        m_watch = m_repository.watchSyncStatus();
    } else {
        // Nothing of the guest's is synced: one idle status and no more.
        m_watch = Watch<SyncStatusEntity>::of(SyncStatusEntity());
        m_watch->complete();
    }
    m_connection = connect(m_watch.get(), &WatchBase::changed, this, &SyncStatusState::statusChanged);
}

// The pointer leads into the watch's own value: use it at once and do not keep it past a change or
// a rebuild.
const SyncStatusEntity* SyncStatusState::status() const {
    return m_watch && m_watch->hasValue() ? &m_watch->current() : nullptr;
}

bool SyncStatusState::syncing() const {
    const SyncStatusEntity* s = status();
    return s && s->isSyncing();
}

QString SyncStatusState::currentPhase() const {
    const SyncStatusEntity* s = status();
    return s ? s->currentPhase().value_or(QString()) : QString();
}

// 0.0 stands both for no status yet and for a status that carries no progress.
double SyncStatusState::progress() const {
    const SyncStatusEntity* s = status();
    return s ? s->progress().value_or(0.0) : 0.0;
}

QString SyncStatusState::errorMessage() const {
    const SyncStatusEntity* s = status();
    return s ? s->errorMessage().value_or(QString()) : QString();
}

QStringList SyncStatusState::failedPhases() const {
    const SyncStatusEntity* s = status();
    return s ? s->syncFailedPhases().value_or(QStringList()) : QStringList();
}

// An invalid QDateTime means that no time of a last sync is known.
QDateTime SyncStatusState::lastSyncAt() const {
    const SyncStatusEntity* s = status();
    return s ? s->lastSyncAt().value_or(QDateTime()) : QDateTime();
}

} // namespace qm
