#pragma once

#include "domain/entities/team_member_entity.h"
#include "domain/entities/workspace_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace qm {

class CurrentUser;
class LinkRepository;
class WorkspaceRepository;

// The workspaces the switcher, the editors and the move sheet offer: the user's personal workspace (its
// row, else the stand-in) and the teams by name. A guest has the stand-in and no teams. Follows the
// current user.
class WorkspaceLists : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workspace lists belong to the application state")
    // The personal workspace's id and name (the stand-in's until its row is known).
    Q_PROPERTY(QString personalId READ personalId NOTIFY personalChanged)
    Q_PROPERTY(QString personalName READ personalName NOTIFY personalChanged)
    // Each an object with "id" and "name", by name.
    Q_PROPERTY(QVariantList teams READ teamItems NOTIFY teamsChanged)
public:
    QString personalId() const;
    QString personalName() const;
    QVariantList teamItems() const;
    WorkspaceLists(WorkspaceRepository& workspaces, LinkRepository& links, CurrentUser& user,
                   QObject* parent = nullptr);
    ~WorkspaceLists() override;

    // The personal workspace once known.
    const std::optional<WorkspaceEntity>& personal() const { return m_personal; }
    const QList<WorkspaceEntity>& teams() const { return m_teams; }
    // The signed-in user's teams are being read for the first time, or that read failed.
    bool teamsLoading() const { return m_teamsWatch && !m_teamsWatch->hasValue() && !m_teamsWatch->error(); }
    bool teamsFailed() const { return m_teamsWatch && !m_teamsWatch->hasValue() && m_teamsWatch->error(); }
    // The personal workspace first (the stand-in until its row is known), then the teams.
    QList<WorkspaceEntity> destinationOptions() const;
    // The signed-in user was told that this team is gone (the server no longer knows it, or them in it): it
    // is offered nowhere, although its row stays in the local table until the sync's purge of a revoked
    // workspace removes it. Kept per user until that purge, or until the user joins the team again.
    void forgetTeam(const QString& teamId);
    // The signed-in user joined this team again (accepted an invite to it): it is offered as any other.
    void offerTeamAgain(const QString& teamId);
    // Links in the workspace for the current user; `legacy` counts the user's links without a workspace
    // or in the user-id workspace too (the personal row). Read anew every time.
    QCoro::Task<int> entryCount(QString workspaceId, bool legacy);

Q_SIGNALS:
    void personalChanged();
    void teamsChanged();

private:
    void rebuild();
    void applyTeams();

    WorkspaceRepository& m_workspaces;
    LinkRepository& m_links;
    CurrentUser& m_user;
    std::optional<WorkspaceEntity> m_personal;
    QList<WorkspaceEntity> m_teams;
    // Per user id: the teams the user was told are gone.
    QHash<QString, QSet<QString>> m_forgotten;
    std::shared_ptr<Watch<std::optional<WorkspaceEntity>>> m_personalWatch;
    std::shared_ptr<Watch<QList<WorkspaceEntity>>> m_teamsWatch;
};

// Whether the current user may write in one workspace: not without a user; not while the member list is
// unknown (loading or failed: undetermined means read-only); not as a "viewer"; otherwise yes, also when
// the user is not among the members (personal workspaces have none).
class WorkspaceWriteAccess : public QObject {
    Q_OBJECT
public:
    WorkspaceWriteAccess(WorkspaceRepository& workspaces, CurrentUser& user, QString workspaceId,
                         QObject* parent = nullptr);
    ~WorkspaceWriteAccess() override;

    bool canWrite() const { return m_canWrite; }
    // The current user's role among the members, once the list is known.
    std::optional<QString> role() const;

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    void evaluate();

    WorkspaceRepository& m_workspaces;
    CurrentUser& m_user;
    QString m_workspaceId;
    std::shared_ptr<Watch<QList<TeamMemberEntity>>> m_members;
    bool m_canWrite = false;
};

} // namespace qm
