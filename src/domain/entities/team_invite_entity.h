/*
 * Holds one team invite as a value that has no setters: it is built from a filled Fields, read
 * through accessors, and changed only by copyWith, which yields another invite. Identity rests on
 * the id alone, in both comparison and hash, so two copies with different use counts still count
 * as the same invite.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// One invite of a team. Listed invites carry no token, link or QR payload; a new one carries all three.
class TeamInviteEntity {
public:
    struct Fields {
        QString id;
        QString workspaceId;
        std::optional<QString> token;
        std::optional<QString> deepLink;
        std::optional<QString> qrPayload;
        int maxUses = 0;
        int uses = 0;
        QDateTime expiresAt;
        // Empty until a revocation time is set; copyWith can set or replace it but not take it
        // back.
        std::optional<QDateTime> revokedAt;
        QDateTime createdAt;
    };

    // Each given value replaces its field; none of them can clear a field.
    struct CopyWith {
        std::optional<QString> id;
        std::optional<QString> workspaceId;
        std::optional<QString> token;
        std::optional<QString> deepLink;
        std::optional<QString> qrPayload;
        std::optional<int> maxUses;
        std::optional<int> uses;
        std::optional<QDateTime> expiresAt;
        std::optional<QDateTime> revokedAt;
        std::optional<QDateTime> createdAt;
    };

    explicit TeamInviteEntity(Fields fields) : m(std::move(fields)) {}

    TeamInviteEntity copyWith(const CopyWith& changes) const;

    // The accessors that return references point into this invite, so a result must not outlive
    // it.
    const QString& id() const { return m.id; }
    const QString& workspaceId() const { return m.workspaceId; }
    const std::optional<QString>& token() const { return m.token; }
    const std::optional<QString>& deepLink() const { return m.deepLink; }
    const std::optional<QString>& qrPayload() const { return m.qrPayload; }
    int maxUses() const { return m.maxUses; }
    int uses() const { return m.uses; }
    const QDateTime& expiresAt() const { return m.expiresAt; }
    const std::optional<QDateTime>& revokedAt() const { return m.revokedAt; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const Fields& fields() const { return m; }

    // Compares ids only: an invite equals its copyWith result unless the id was changed, so
    // equality can't show whether uses or revokedAt differ.
    friend bool operator==(const TeamInviteEntity& a, const TeamInviteEntity& b) { return a.m.id == b.m.id; }
    QString toString() const;

private:
    Fields m;
};

size_t qHash(const TeamInviteEntity& invite, size_t seed = 0) noexcept;

} // namespace qm
