#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qm {

// Wire records of the team, member and invite endpoints. Required texts must be JSON strings and integers
// int-compatible numbers: anything else is malformed and throws MalformedDataException.

// One team as the signed-in user sees it.
struct MobileTeamRecord {
    QString id;
    QString name;                            // empty when the server sent none
    QString role = QStringLiteral("member"); // the user's role: "owner" or "member"
    qint64 memberCount = 0;
    QDateTime createdAt;
    qint64 maxTeamSize = 0;

    static MobileTeamRecord fromJson(const QJsonObject& json);
};

// One member of a team.
struct MobileMemberRecord {
    QString userId;
    QString role = QStringLiteral("member");
    QDateTime joinedAt;
    std::optional<QString> displayName;
    std::optional<QString> email;

    static MobileMemberRecord fromJson(const QJsonObject& json);
};

// The answer of a dissolve request; "done" once the team is gone.
struct MobileDissolveProgress {
    QString status;
    qint64 done = 0;
    qint64 total = 0;

    static MobileDissolveProgress fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

// One invite of a team as the invite list shows it (no token).
struct MobileInviteListItem {
    QString id;
    qint64 uses = 0;
    qint64 maxUses = 0;
    QDateTime expiresAt;
    QDateTime createdAt;
    QString createdBy;
    std::optional<QDateTime> revokedAt;

    static MobileInviteListItem fromJson(const QJsonObject& json);
};

struct MobileCreateInviteResponse {
    QString token;
    QString deepLink;
    QString qrPayload;
    QDateTime expiresAt;
    QString inviteId;

    static MobileCreateInviteResponse fromJson(const QJsonObject& json);
};

struct MobileInvitePreview {
    QString teamName;
    std::optional<QString> inviterDisplayName;
    qint64 memberCount = 0;
    bool isFull = false;

    static MobileInvitePreview fromJson(const QJsonObject& json);
};

struct MobileAcceptInviteResponse {
    QString workspaceId;
    QString role = QStringLiteral("member");
    bool alreadyMember = false;

    static MobileAcceptInviteResponse fromJson(const QJsonObject& json);
};

} // namespace qm
