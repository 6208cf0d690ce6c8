#include "data/remote/hosted/hosted_session.h"

#include "core/errors/malformed_data_exception.h"

#include <optional>

namespace qm {

HostedSession HostedSession::fromJson(const QJsonObject& json, const QDateTime& now) {
    HostedSession session;
    session.accessToken = json.value(QStringLiteral("access_token")).toString();
    if (session.accessToken.isEmpty())
        throw MalformedDataException(QStringLiteral("session without an access token"));
    if (!json.value(QStringLiteral("user")).isObject())
        throw MalformedDataException(QStringLiteral("session without a user"));
    session.user = HostedUser::fromJson(json.value(QStringLiteral("user")).toObject());
    session.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    session.tokenType = json.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    const QJsonValue expiresAt = json.value(QStringLiteral("expires_at"));
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    // Seconds beyond a few thousand years are not a time but a broken answer.
    constexpr double kLimit = 1e11;
    auto seconds = [](const QJsonValue& value) -> std::optional<qint64> {
        if (!value.isDouble())
            return std::nullopt;
        const double d = value.toDouble();
        if (!(d > -kLimit && d < kLimit))
            throw MalformedDataException(QStringLiteral("session expiry out of range"));
        return qint64(d);
    };
    if (const auto at = seconds(expiresAt))
        session.expiresAt = *at;
    else if (const auto in = seconds(expiresIn))
        session.expiresAt = now.toSecsSinceEpoch() + *in;
    return session;
}

QJsonObject HostedSession::toJson() const {
    QJsonObject json{{QStringLiteral("access_token"), accessToken},
                     {QStringLiteral("refresh_token"), refreshToken},
                     {QStringLiteral("token_type"), tokenType},
                     {QStringLiteral("user"), user.toJson()}};
    if (expiresAt)
        json.insert(QStringLiteral("expires_at"), double(*expiresAt));
    return json;
}

std::optional<QDateTime> HostedSession::expiryTime() const {
    if (!expiresAt)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*expiresAt - kExpiryMargin.count(), Qt::UTC);
}

bool HostedSession::isExpired(const QDateTime& now) const {
    const std::optional<QDateTime> expiry = expiryTime();
    return expiry && now >= *expiry;
}

} // namespace qm
