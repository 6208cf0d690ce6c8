/*
 * Resolves which workspace is active for the current user and keeps its row up to date. build and
 * switchWorkspace turn an id into a row through resolve; follow then watches that row, and
 * onEmission applies what the watch reports or falls back to the personal workspace when the row
 * is gone. The choice is stored per user, and the user's own id stands for the personal workspace.
 * m_epoch lets a newer build or switch overtake an older one, and m_followToken outdates the
 * emissions of a dropped watch.
 */
#include "presentation/state/active_workspace.h"

#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/workspace_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_scope.h"

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("ActiveWorkspace");

bool isLive(const std::optional<WorkspaceEntity>& row) {
    return row && !row->isDeleted();
}

} // namespace

ActiveWorkspace::ActiveWorkspace(WorkspaceRepository& workspaces, PreferenceStore& preferences,
                                 CurrentUser& user, std::function<void()> triggerBackgroundSync,
                                 QObject* parent)
    : QObject(parent), m_workspaces(workspaces), m_preferences(preferences), m_user(user),
      m_triggerBackgroundSync(std::move(triggerBackgroundSync)) {
    // The constructor itself starts no build; this covers changes of the user. The task can be
    // dropped because a QCoro task starts at once and runs on without its handle.
    connect(&user, &CurrentUser::changed, this, [this] { build(); });
}

ActiveWorkspace::~ActiveWorkspace() {
    unfollow();
}

std::optional<WorkspaceEntity> ActiveWorkspace::data() const {
    // m_value keeps the previous row while loading or after an error, so the status decides
    // whether it is handed out.
    if (m_status != Status::data)
        return std::nullopt;
    return m_value;
}

QCoro::Task<void> ActiveWorkspace::build() {
    QPointer<ActiveWorkspace> self(this);
    const quint64 epoch = ++m_epoch;
    unfollow();
    const QString userId = m_user.idOrGuest();
    if (m_user.isGuest()) {
        setData(personalWorkspaceEntity(userId));
        co_return;
    }
    setLoading();
    const QString candidate = storedChoice(userId);
    std::optional<WorkspaceEntity> resolved;
    std::exception_ptr failure;
    try {
        resolved = co_await resolve(candidate, userId, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || epoch != m_epoch)
        co_return;
    if (failure) {
        setError(failure);
        co_return;
    }
    // resolve gives a value whenever it does not throw, so the dereference holds here.
    follow(resolved->id(), userId);
    setData(*resolved);
}

QCoro::Task<std::optional<WorkspaceEntity>> ActiveWorkspace::switchWorkspace(QString workspaceId) {
    QPointer<ActiveWorkspace> self(this);
    if (m_user.isGuest() || !m_user.id())
        co_return std::nullopt;
    const QString userId = *m_user.id();
    const quint64 epoch = ++m_epoch;
    // The old watch stays until the new row is resolved, so a switch that fails to resolve keeps
    // the stored choice and the followed row.
    setLoading();
    std::optional<WorkspaceEntity> resolved;
    try {
        resolved = co_await resolve(workspaceId, userId, true);
        if (!self)
            co_return resolved;
        if (epoch == m_epoch) {
            // The choice must be stored before follow, which may handle a row at once: onEmission
            // compares the followed id with it. The resolved id is stored, not the requested one,
            // since asking for u1 may give the personal row w7.
            m_preferences.setString(activeWorkspacePrefsKey(userId), resolved->id());
            m_preferences.sync();
            follow(resolved->id(), userId);
            setData(*resolved);
            if (m_triggerBackgroundSync)
                m_triggerBackgroundSync();
        }
    } catch (...) {
        // An overtaken switch still throws to its caller but leaves the state to the newer one.
        if (self && epoch == m_epoch)
            setError(std::current_exception());
        throw;
    }
    co_return resolved;
}

// For user u1, a deleted w7 gives the built personal entity when missingIsError is false and
// throws when it is true. The id u1 itself tries the personal row first and does not throw when
// that is missing.
QCoro::Task<std::optional<WorkspaceEntity>> ActiveWorkspace::resolve(QString candidate, QString userId,
                                                                     bool missingIsError) {
    WorkspaceRepository& workspaces = m_workspaces;
    const std::optional<WorkspaceEntity> row = co_await workspaces.getWorkspace(candidate);
    if (isLive(row))
        co_return row;
    if (candidate == userId) {
        const std::optional<WorkspaceEntity> personal = co_await workspaces.getPersonalWorkspace(userId);
        if (isLive(personal))
            co_return personal;
    } else if (missingIsError) {
        throw ValidationException(QStringLiteral("Workspace not found"));
    }
    co_return personalWorkspaceEntity(userId);
}

void ActiveWorkspace::follow(const QString& workspaceId, const QString& userId) {
    unfollow();
    const quint64 token = ++m_followToken;
    m_followedId = workspaceId;
    m_followed = m_workspaces.watchWorkspace(workspaceId);
    auto handle = [this, token, workspaceId, userId] {
        if (!m_followed || token != m_followToken || !m_followed->hasValue())
            return;
        onEmission(token, workspaceId, userId, m_followed->current());
    };
    m_followConnection = connect(m_followed.get(), &WatchBase::changed, this, handle);
    if (m_followed->hasValue())
        handle();
}

void ActiveWorkspace::unfollow() {
    // Raising the token also stops an onEmission suspended on a query, which disconnecting alone
    // would not reach.
    ++m_followToken;
    disconnect(m_followConnection);
    m_followed.reset();
    m_followedId.reset();
}

QCoro::Task<void> ActiveWorkspace::onEmission(quint64 followToken, QString workspaceId, QString userId,
                                              std::optional<WorkspaceEntity> row) {
    QPointer<ActiveWorkspace> self(this);
    WorkspaceRepository& workspaces = m_workspaces;
    const QString stored = storedChoice(userId);
    if (workspaceId != stored) {
        // With nothing stored, the choice reads as the user's own id while the personal row may
        // have another: u1 following w7 compares w7 with u1. Such a mismatch is accepted when the
        // row is personal or absent.
        const bool personalUnderOwnId =
            stored == userId && (!row || row->kind() == WorkspaceEntity::kPersonalKind);
        if (!personalUnderOwnId)
            co_return;
    }
    if (isLive(row)) {
        setData(*row);
        co_return;
    }
    try {
        if (workspaceId != userId) {
            // A missing or deleted row is confirmed by a direct query before the choice is given
            // up.
            const std::optional<WorkspaceEntity> again = co_await workspaces.getWorkspace(workspaceId);
            if (!self || followToken != m_followToken)
                co_return;
            if (isLive(again)) {
                setData(*again);
                co_return;
            }
        }
        const std::optional<WorkspaceEntity> personal = co_await workspaces.getPersonalWorkspace(userId);
        if (!self || followToken != m_followToken)
            co_return;
        if (isLive(personal) && personal->id() != workspaceId) {
            storeChoice(userId, personal->id());
            follow(personal->id(), userId);
            setData(*personal);
            co_return;
        }
        // Set before the new watch starts, so a live row that watch already holds replaces this
        // built value.
        setData(personalWorkspaceEntity(userId));
        // When the own id is already followed, its watch stays and can pick up a row that appears
        // later; following it again here could repeat this handling without end.
        if (workspaceId != userId) {
            storeChoice(userId, userId);
            follow(userId, userId);
        }
    } catch (const std::exception& error) {
        // This emission changes nothing; later ones are still handled.
        AppLogger::log(QStringLiteral("Active workspace update failed: ") + QString::fromUtf8(error.what()),
                       kLogTag);
    }
}

QString ActiveWorkspace::storedChoice(const QString& userId) const {
    return m_preferences.getString(activeWorkspacePrefsKey(userId)).value_or(userId);
}

// A failed write does not stop the fallback in onEmission. switchWorkspace writes the key itself,
// so there the failure reaches the caller.
void ActiveWorkspace::storeChoice(const QString& userId, const QString& workspaceId) {
    try {
        m_preferences.setString(activeWorkspacePrefsKey(userId), workspaceId);
    } catch (const std::exception&) {
        // The old choice stays stored.
    }
}

void ActiveWorkspace::setData(WorkspaceEntity value) {
    m_value = std::move(value);
    m_error = nullptr;
    m_status = Status::data;
    Q_EMIT changed();
}

void ActiveWorkspace::setLoading() {
    m_status = Status::loading;
    m_error = nullptr;
    Q_EMIT changed();
}

void ActiveWorkspace::setError(std::exception_ptr error) {
    m_error = std::move(error);
    m_status = Status::error;
    Q_EMIT changed();
}

} // namespace qm
