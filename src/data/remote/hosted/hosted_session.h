#pragma once

#include "data/remote/hosted/hosted_user.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace qm {

// A signed-in session of the hosted backend: the tokens, their expiry and the user.
struct HostedSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    std::optional<qint64> expiresAt; // seconds since 1970-01-01T00:00:00Z
    HostedUser user;

    // A session counts as expired this long before its expiry, so a token is never sent in its last moments.
    static constexpr std::chrono::seconds kExpiryMargin{10};

    // From a token answer or a stored session: "access_token" and "user" are required; "expires_at", else
    // "expires_in" counted from `now`. Throws std::runtime_error on anything else.
    static HostedSession fromJson(const QJsonObject& json, const QDateTime& now);
    QJsonObject toJson() const;

    bool isExpired(const QDateTime& now) const;
    // The moment the session counts as expired, absent when it never expires.
    std::optional<QDateTime> expiryTime() const;
};

} // namespace qm
