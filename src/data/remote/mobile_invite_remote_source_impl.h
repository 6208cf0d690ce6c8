#pragma once

#include "domain/entities/accept_invite_result.h"
#include "domain/entities/invite_preview_entity.h"
#include "domain/entities/team_invite_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace qm {

class Clock;
class MobileApiClient;

// Invites of the application's own API; keeps no state. Tokens reach it from the invite-link parser.
class MobileInviteRemoteSourceImpl {
public:
    // A newly created invite reports this many uses until the list is read again.
    static constexpr int kNewInviteMaxUses = 20;

    MobileInviteRemoteSourceImpl(MobileApiClient& api, Clock& clock);

    QCoro::Task<QList<TeamInviteEntity>> listInvites(QString teamId);
    // `role` is "owner" or "member". Sent once.
    QCoro::Task<TeamInviteEntity> createInvite(QString teamId, QString role);
    QCoro::Task<InvitePreviewEntity> previewByToken(QString token);
    // Sent once.
    QCoro::Task<AcceptInviteResult> acceptByToken(QString token);

private:
    MobileApiClient& m_api;
    Clock& m_clock;
};

} // namespace qm
