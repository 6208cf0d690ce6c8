#pragma once

#include "domain/entities/team_member_entity.h"
#include "domain/repositories/watch.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace qm {

class CurrentUser;
class WorkspaceRepository;

// The members of one team as its screens list them, following the local copy of the member list. A guest
// (or nobody) has no member lists: the model is empty and never loading. Made for one screen and dropped
// with it.
//
// Roles: "userId", "role" (owner, admin, editor or viewer as the server says), "displayName" and "email"
// (empty when the server sent none), "joinedAt" (a date-time) and "isSelf" (the member is the current user).
class TeamMembersModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A team's members are made by the application state")
    Q_PROPERTY(QString workspaceId READ workspaceId CONSTANT)
    Q_PROPERTY(bool loading READ isLoading NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ isFailed NOTIFY statusChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        RoleRole,
        DisplayNameRole,
        EmailRole,
        JoinedAtRole,
        IsSelfRole
    };

    TeamMembersModel(QString workspaceId, WorkspaceRepository& workspaces, CurrentUser& user,
                     QObject* parent = nullptr);
    ~TeamMembersModel() override;

    const QString& workspaceId() const { return m_workspaceId; }
    bool isLoading() const { return m_loading; }
    bool isFailed() const { return m_failed; }
    int count() const { return static_cast<int>(m_members.size()); }
    const QList<TeamMemberEntity>& members() const { return m_members; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void statusChanged();
    void countChanged();

private:
    void rebuild();
    void take();

    QString m_workspaceId;
    WorkspaceRepository& m_workspaces;
    CurrentUser& m_user;
    std::shared_ptr<Watch<QList<TeamMemberEntity>>> m_watch;
    QList<TeamMemberEntity> m_members;
    bool m_loading = false;
    bool m_failed = false;
};

} // namespace qm
