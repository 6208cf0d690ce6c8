#pragma once

#include "domain/entities/team_invite_entity.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace qm {

class CurrentUser;
class InviteRepository;

struct InviteFlowState {
    std::exception_ptr error; // the last failure
    std::optional<TeamInviteEntity> lastCreatedInvite;
};

// Lists and creates the invites of a team for its settings screen. A guest gets nothing and the server is
// not asked. Failures are kept in the state and rethrown (NetworkException with the API's message, else
// "Failed to list invites" / "Failed to create invite").
class InviteFlowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The team invites belong to the application state")
    // The message of the last failure; empty when none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasCreatedInvite READ hasCreatedInvite NOTIFY changed)
public:
    QString errorMessage() const;
    bool hasCreatedInvite() const { return m_state.lastCreatedInvite.has_value(); }
    InviteFlowController(InviteRepository& invites, CurrentUser& user, QObject* parent = nullptr);
    ~InviteFlowController() override;

    const InviteFlowState& state() const { return m_state; }

    QCoro::Task<QList<TeamInviteEntity>> listInvites(QString workspaceId);
    // role: "owner" or "member"; no limit of uses and no expiry of our own.
    QCoro::Task<std::optional<TeamInviteEntity>> createInvite(QString workspaceId, QString role);

Q_SIGNALS:
    void changed();

private:
    void setError(std::exception_ptr error);

    InviteRepository& m_invites;
    CurrentUser& m_user;
    InviteFlowState m_state;
};

} // namespace qm
