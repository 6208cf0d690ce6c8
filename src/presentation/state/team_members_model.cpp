/*
 * Presents a team's members as list rows, fed by a watch on the member list. Each change of the
 * current user runs rebuild(), which drops the old watch and opens a new one for a signed-in user
 * who is not a guest. Each signal of the watch then runs take(), which copies its value into the
 * model's own list and works out the loading and failed flags. Views read only that copy, so rows
 * change solely inside a model reset.
 */
#include "presentation/state/team_members_model.h"

#include "domain/repositories/workspace_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/helpers/language_follow.h"

namespace qm {

TeamMembersModel::TeamMembersModel(QString workspaceId, WorkspaceRepository& workspaces, CurrentUser& user,
                                   QObject* parent)
    : QAbstractListModel(parent), m_workspaceId(std::move(workspaceId)), m_workspaces(workspaces),
      m_user(user) {
    connect(&user, &CurrentUser::changed, this, &TeamMembersModel::rebuild);
    // The page words each row from its values ("You", the role): the rows are announced again when the
    // interface language changes, so what their delegates word follows it.
    followLanguage(this, [this] {
        // With no rows the last index would be row -1, which is invalid, so an empty model
        // announces nothing.
        if (const int rows = rowCount({}); rows > 0)
            Q_EMIT dataChanged(index(0), index(rows - 1));
    });
    rebuild();
}

TeamMembersModel::~TeamMembersModel() {
    if (m_watch)
        m_watch->disconnect(this);
}

void TeamMembersModel::rebuild() {
    // The watch is a shared pointer and may live on elsewhere after the reset below; left
    // connected, it would go on calling take() for a user who has changed.
    if (m_watch)
        m_watch->disconnect(this);
    m_watch.reset();
    if (m_user.id() && !m_user.isGuest()) {
        m_watch = m_workspaces.watchMembers(m_workspaceId);
        connect(m_watch.get(), &WatchBase::changed, this, &TeamMembersModel::take);
    }
    // Run at once rather than on the next signal: the new watch may already hold a value, and
    // without a watch no signal would come to empty the list.
    take();
}

void TeamMembersModel::take() {
    const bool loading = m_watch && !m_watch->hasValue() && !m_watch->error();
    const bool failed = m_watch && m_watch->error();
    // A failed read keeps the members last shown.
    if (!failed && !loading) {
        // Taken before the swap, so that three members replaced by three others reset the rows
        // without a countChanged().
        const int before = count();
        beginResetModel();
        m_members = m_watch ? m_watch->current() : QList<TeamMemberEntity>();
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
    }
    if (loading != m_loading || failed != m_failed) {
        m_loading = loading;
        m_failed = failed;
        Q_EMIT statusChanged();
    }
}

int TeamMembersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TeamMembersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const TeamMemberEntity& member = m_members.at(index.row());
    switch (role) {
    case UserIdRole:
        return member.userId();
    case RoleRole:
        return member.role();
    case DisplayNameRole:
        return member.displayName().value_or(QString());
    case EmailRole:
        return member.email().value_or(QString());
    case JoinedAtRole:
        return member.joinedAt();
    case IsSelfRole:
        // With nobody signed in there is no id to compare, and no row is marked as the user's own.
        return m_user.id() && *m_user.id() == member.userId();
    default:
        return {};
    }
}

QHash<int, QByteArray> TeamMembersModel::roleNames() const {
    return {{UserIdRole, "userId"}, {RoleRole, "role"},         {DisplayNameRole, "displayName"},
            {EmailRole, "email"},   {JoinedAtRole, "joinedAt"}, {IsSelfRole, "isSelf"}};
}

} // namespace qm
