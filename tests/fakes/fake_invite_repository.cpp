/*
 * Serves invite calls from preset results and an in-memory invite list. Every operation logs its
 * name before an armed failure can throw, so failed calls still count. Created invites join the
 * same list that listInvites filters by team.
 */
#include "fakes/fake_invite_repository.h"

#include <QUuid>

namespace qmtest {

QCoro::Task<qm::InvitePreviewEntity> FakeInviteRepository::previewByToken(QString) {
    calls.append(QStringLiteral("previewByToken"));
    failures.throwIfArmed(QStringLiteral("previewByToken"));
    co_return qm::InvitePreviewEntity(preview); // a copy: co_return of a member lvalue would move from it
}

QCoro::Task<qm::AcceptInviteResult> FakeInviteRepository::acceptByToken(QString token) {
    calls.append(QStringLiteral("acceptByToken"));
    // Recorded before the failure check, so acceptedTokens also holds tokens whose acceptance
    // threw.
    acceptedTokens.append(token);
    failures.throwIfArmed(QStringLiteral("acceptByToken"));
    // Copies the member, so repeated calls keep returning the same preset result.
    co_return qm::AcceptInviteResult(acceptResult);
}

QCoro::Task<QList<qm::TeamInviteEntity>> FakeInviteRepository::listInvites(QString teamId) {
    calls.append(QStringLiteral("listInvites"));
    failures.throwIfArmed(QStringLiteral("listInvites"));
    QList<qm::TeamInviteEntity> result;
    for (const qm::TeamInviteEntity& invite : invites) {
        if (invite.workspaceId() == teamId)
            result.append(invite);
    }
    co_return result;
}

QCoro::Task<qm::TeamInviteEntity> FakeInviteRepository::createInvite(QString teamId, QString) {
    calls.append(QStringLiteral("createInvite"));
    failures.throwIfArmed(QStringLiteral("createInvite"));
    // Read once, so expiresAt lies exactly seven days after createdAt.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    qm::TeamInviteEntity invite({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 .workspaceId = teamId,
                                 .token = token,
                                 .maxUses = 20,
                                 .expiresAt = now.addDays(7),
                                 .createdAt = now});
    // Stored only after the failure check above, so a failed creation leaves the list unchanged.
    invites.append(invite);
    co_return invite;
}

} // namespace qmtest
