#pragma once

#include "domain/entities/accept_invite_result.h"
#include "domain/entities/invite_preview_entity.h"
#include "domain/entities/team_invite_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace qm {

// Team invites (remote only). Failures are NetworkException; every operation but previewByToken fails with
// "Authentication required" before any request when nobody is signed in.
class InviteRepository {
public:
    virtual ~InviteRepository() = default;

    // Works signed out. "Failed to preview invite".
    virtual QCoro::Task<InvitePreviewEntity> previewByToken(QString token) = 0;
    // "Failed to accept invite".
    virtual QCoro::Task<AcceptInviteResult> acceptByToken(QString token) = 0;
    // "Failed to list invites".
    virtual QCoro::Task<QList<TeamInviteEntity>> listInvites(QString teamId) = 0;
    // role: "owner" or "member". "Failed to create invite".
    virtual QCoro::Task<TeamInviteEntity> createInvite(QString teamId, QString role) = 0;
};

} // namespace qm
