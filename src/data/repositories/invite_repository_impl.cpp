/*
 * Passes invite calls on to the remote source and gives their failures a text of the repository's
 * own. Calls other than the preview first ask the auth repository for a current user and stop
 * before any request when there is none. Creating an invite asks again after the server has
 * answered.
 */
#include "data/repositories/invite_repository_impl.h"

#include "core/errors/app_exception.h"
#include "data/remote/mobile_invite_remote_source_impl.h"
#include "data/repositories/workspace_repository_failure.h"
#include "domain/repositories/auth_repository.h"

namespace qm {

InviteRepositoryImpl::InviteRepositoryImpl(MobileInviteRemoteSourceImpl& remote,
                                           std::shared_ptr<AuthRepository> auth)
    : m_remote(remote), m_auth(std::move(auth)) {}

// Serves as a gate: the callers here await it for its exception and drop the id. They make the
// first check outside their try block, so "Authentication required" reaches the caller without
// passing through rethrowRemoteFailure.
QCoro::Task<QString> InviteRepositoryImpl::requireUserId() {
    const std::optional<UserEntity> user = co_await m_auth->getCurrentUser();
    if (!user)
        throw NetworkException(QStringLiteral("Authentication required"));
    co_return user->id();
}

QCoro::Task<InvitePreviewEntity> InviteRepositoryImpl::previewByToken(QString token) {
    try {
        co_return co_await m_remote.previewByToken(token);
    } catch (...) {
        // Must be called inside the handler, since it gets only the message and not the exception,
        // and must not return, since no co_return follows it.
        rethrowRemoteFailure(QStringLiteral("Failed to preview invite"));
    }
}

QCoro::Task<AcceptInviteResult> InviteRepositoryImpl::acceptByToken(QString token) {
    co_await requireUserId();
    try {
        co_return co_await m_remote.acceptByToken(token);
    } catch (...) {
        rethrowRemoteFailure(QStringLiteral("Failed to accept invite"));
    }
}

QCoro::Task<QList<TeamInviteEntity>> InviteRepositoryImpl::listInvites(QString teamId) {
    co_await requireUserId();
    try {
        co_return co_await m_remote.listInvites(teamId);
    } catch (...) {
        rethrowRemoteFailure(QStringLiteral("Failed to list invites"));
    }
}

QCoro::Task<TeamInviteEntity> InviteRepositoryImpl::createInvite(QString teamId, QString role) {
    co_await requireUserId();
    try {
        TeamInviteEntity invite = co_await m_remote.createInvite(teamId, role);
        // The server has created the invite by now, but a user who signed out meanwhile does not get it.
        co_await requireUserId();
        co_return invite;
    } catch (...) {
        rethrowRemoteFailure(QStringLiteral("Failed to create invite"));
    }
}

} // namespace qm
