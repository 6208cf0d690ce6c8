/*
 * Translates team invite calls of the API into domain entities, with one request per method and
 * failures passed on unchanged. Listing and creating both give a TeamInviteEntity but fill
 * different fields, because the two answers carry different data. The clock serves only to date a
 * new invite.
 */
#include "data/remote/mobile_invite_remote_source_impl.h"

#include "core/network/mobile_api_client.h"
#include "core/network/mobile_team_records.h"
#include "core/utils/clock.h"

namespace qm {

MobileInviteRemoteSourceImpl::MobileInviteRemoteSourceImpl(MobileApiClient& api, Clock& clock)
    : m_api(api), m_clock(clock) {}

QCoro::Task<QList<TeamInviteEntity>> MobileInviteRemoteSourceImpl::listInvites(QString teamId) {
    // The team id is passed without a move because the loop below still writes it into every
    // entity.
    const QList<MobileInviteListItem> items = co_await m_api.listTeamInvites(teamId);
    QList<TeamInviteEntity> invites;
    invites.reserve(items.size());
    for (const MobileInviteListItem& item : items) {
        // Token, deep link and QR payload are not set for listed invites; only createInvite fills
        // them.
        TeamInviteEntity::Fields f;
        f.id = item.id;
        f.workspaceId = teamId;
        f.maxUses = int(item.maxUses);
        f.uses = int(item.uses);
        f.expiresAt = item.expiresAt;
        f.revokedAt = item.revokedAt;
        f.createdAt = item.createdAt;
        invites.append(TeamInviteEntity(std::move(f)));
    }
    co_return invites;
}

QCoro::Task<TeamInviteEntity> MobileInviteRemoteSourceImpl::createInvite(QString teamId, QString role) {
    const MobileCreateInviteResponse created = co_await m_api.createTeamInvite(teamId, std::move(role));
    TeamInviteEntity::Fields f;
    f.id = created.inviteId;
    f.workspaceId = teamId;
    f.token = created.token;
    f.deepLink = created.deepLink;
    f.qrPayload = created.qrPayload;
    // The use limit, the use count and the creation time are set on this side, not taken from the
    // answer. A new invite thus starts at 0 of 20 uses.
    f.maxUses = kNewInviteMaxUses;
    f.uses = 0;
    f.expiresAt = created.expiresAt;
    // This is the local clock's time in UTC, so it can differ from the creation time that
    // listInvites later reports.
    f.createdAt = m_clock.now().toUTC();
    co_return TeamInviteEntity(std::move(f));
}

QCoro::Task<InvitePreviewEntity> MobileInviteRemoteSourceImpl::previewByToken(QString token) {
    const MobileInvitePreview preview = co_await m_api.previewInvite(std::move(token));
    // The fields are given by position, so their order must match InvitePreviewEntity::Fields.
    co_return InvitePreviewEntity(InvitePreviewEntity::Fields{preview.teamName, preview.inviterDisplayName,
                                                              int(preview.memberCount), preview.isFull});
}

QCoro::Task<AcceptInviteResult> MobileInviteRemoteSourceImpl::acceptByToken(QString token) {
    const MobileAcceptInviteResponse accepted = co_await m_api.acceptInvite(std::move(token));
    co_return AcceptInviteResult(
        AcceptInviteResult::Fields{accepted.workspaceId, accepted.role, accepted.alreadyMember});
}

} // namespace qm
