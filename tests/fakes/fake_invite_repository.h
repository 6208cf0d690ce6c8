/*
 * Declares an invite repository kept wholly in public fields: a test fills in the answers before
 * the code under test runs, then reads back which operations and tokens arrived.
 */
#pragma once

#include "fakes/fake_failure.h"

#include "domain/repositories/invite_repository.h"

#include <QList>
#include <QStringList>

namespace qmtest {

// Invites in memory: acceptByToken answers `acceptResult` for every token; records the tokens it was given.
class FakeInviteRepository final : public qm::InviteRepository {
public:
    // Only workspaceId is set here; the result's other members keep their own defaults.
    qm::AcceptInviteResult acceptResult{{.workspaceId = QStringLiteral("team-1")}};
    qm::InvitePreviewEntity preview{{.teamName = QStringLiteral("Team")}};
    QList<qm::TeamInviteEntity> invites;

    QStringList calls;
    QStringList acceptedTokens;
    FakeFailures failures;

    QCoro::Task<qm::InvitePreviewEntity> previewByToken(QString token) override;
    QCoro::Task<qm::AcceptInviteResult> acceptByToken(QString token) override;
    QCoro::Task<QList<qm::TeamInviteEntity>> listInvites(QString teamId) override;
    QCoro::Task<qm::TeamInviteEntity> createInvite(QString teamId, QString role) override;
};

} // namespace qmtest
