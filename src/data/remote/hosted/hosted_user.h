#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

// One sign-in identity of a hosted-backend user. `identityId` names it for unlinking; `id` is the
// provider's own subject id.
struct HostedIdentity {
    QString id;
    QString identityId;
    QString provider;
    QJsonObject identityData;
    QJsonObject raw;

    static HostedIdentity fromJson(const QJsonObject& json);
};

// The hosted backend's user as its authentication answers it. The raw object is kept so a stored session
// writes back every field the server sent.
struct HostedUser {
    QString id;
    QString email;
    QJsonObject userMetadata;
    QList<HostedIdentity> identities;
    // The server's text as sent (ISO-8601), absent when the server sent none.
    std::optional<QString> lastSignInAt;
    QJsonObject raw;

    // Throws std::runtime_error when the object has no non-empty "id".
    static HostedUser fromJson(const QJsonObject& json);
    QJsonObject toJson() const { return raw; }
};

} // namespace qm
