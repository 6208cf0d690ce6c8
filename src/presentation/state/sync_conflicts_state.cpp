/*
 * Keeps one fetch of the conflicts as a Watch and derives loading, errorText and items from its
 * state. build() makes an empty watch for the current user, forwards its changes as
 * conflictsChanged and starts fetchInto(), which later puts a list or an error into it. The first
 * call of conflicts() triggers the first build; the property getters only read what is there and
 * start nothing.
 */
#include "presentation/state/sync_conflicts_state.h"

#include "core/errors/error_text.h"
#include "domain/entities/sync_conflict_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

namespace {

// The answer goes to the watch it was asked for: a list replaced meanwhile (another user, an invalidation)
// takes a late answer that nobody reads any more.
QCoro::Task<void> fetchInto(SyncRepository& repository,
                            std::shared_ptr<Watch<QList<SyncConflictEntity>>> watch) {
    // The coroutine holds its own shared pointer, so a watch already replaced in the state lives
    // until its answer is in.
    try {
        QList<SyncConflictEntity> list = co_await repository.getUnresolvedConflicts();
        watch->set(std::move(list));
    } catch (...) {
        watch->fail(std::current_exception());
    }
}

} // namespace

SyncConflictsState::SyncConflictsState(SyncRepository& repository, CurrentUserReader currentUser,
                                       QObject* parent)
    : QObject(parent), m_repository(repository), m_currentUser(std::move(currentUser)) {}

SyncConflictsState::~SyncConflictsState() {
    QObject::disconnect(m_connection);
}

std::shared_ptr<Watch<SyncConflictsState::ConflictList>> SyncConflictsState::conflicts() {
    if (!m_watch)
        build();
    return m_watch;
}

void SyncConflictsState::invalidate() {
    // Before the first read there is nothing to drop, and the next conflicts() call fetches
    // anyway.
    if (!m_watch)
        return;
    build();
    Q_EMIT conflictsChanged();
}

void SyncConflictsState::userChanged() {
    // Without a watch m_userId means nothing yet, so the call falls through to invalidate(), which
    // then returns at once.
    if (m_watch && m_currentUser() == m_userId)
        return;
    invalidate();
}

void SyncConflictsState::build() {
    // The old watch may still be waiting for its answer or be held by a caller; cutting it off
    // keeps its late change from being announced as one of the new list. The new connection is
    // made before the fetch starts, so an answer that comes at once is announced too.
    QObject::disconnect(m_connection);
    m_userId = m_currentUser();
    m_watch = Watch<ConflictList>::create();
    m_connection = connect(m_watch.get(), &WatchBase::changed, this, &SyncConflictsState::conflictsChanged);
    if (isSyncableUser(m_userId))
        fetchInto(m_repository, m_watch);
    else
        m_watch->set({});
}

bool SyncConflictsState::loading() const {
    // Neither a value nor an error means that the fetch is under way; before the first read there
    // is no watch and the answer is false.
    return m_watch && !m_watch->hasValue() && !m_watch->error();
}

QString SyncConflictsState::errorText() const {
    return m_watch && m_watch->error() ? userErrorText(m_watch->error()) : QString();
}

QVariantList SyncConflictsState::items() const {
    QVariantList out;
    if (!m_watch || !m_watch->hasValue())
        return out;
    for (const SyncConflictEntity& conflict : m_watch->current()) {
        out.append(QVariantMap{{QStringLiteral("id"), conflict.id()},
                               {QStringLiteral("entityType"), conflict.entityType()},
                               {QStringLiteral("entityId"), conflict.entityId()},
                               {QStringLiteral("localVersion"), conflict.localVersion()},
                               {QStringLiteral("remoteVersion"), conflict.remoteVersion()}});
    }
    return out;
}

} // namespace qm
