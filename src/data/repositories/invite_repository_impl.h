#pragma once

#include "domain/repositories/invite_repository.h"

#include <memory>

namespace qm {

class AuthRepository;
class MobileInviteRemoteSourceImpl;

// Team invites on the server, behind a sign-in requirement (except the preview, which works signed out)
// and the repositories' error reporting. Keeps no state.
class InviteRepositoryImpl final : public InviteRepository {
public:
    InviteRepositoryImpl(MobileInviteRemoteSourceImpl& remote, std::shared_ptr<AuthRepository> auth);

    QCoro::Task<InvitePreviewEntity> previewByToken(QString token) override;
    QCoro::Task<AcceptInviteResult> acceptByToken(QString token) override;
    QCoro::Task<QList<TeamInviteEntity>> listInvites(QString teamId) override;
    QCoro::Task<TeamInviteEntity> createInvite(QString teamId, QString role) override;

private:
    QCoro::Task<QString> requireUserId();

    MobileInviteRemoteSourceImpl& m_remote;
    std::shared_ptr<AuthRepository> m_auth;
};

} // namespace qm
