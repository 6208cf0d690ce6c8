#include "data/remote/hosted/hosted_session.h"

#include <stdexcept>

namespace qm {

HostedSession HostedSession::fromJson(const QJsonObject& json, const QDateTime& now) {
    HostedSession session;
    session.accessToken = json.value(QStringLiteral("access_token")).toString();
    if (session.accessToken.isEmpty())
        throw std::runtime_error("session without an access token");
    if (!json.value(QStringLiteral("user")).isObject())
        throw std::runtime_error("session without a user");
    session.user = HostedUser::fromJson(json.value(QStringLiteral("user")).toObject());
    session.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    session.tokenType = json.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    const QJsonValue expiresAt = json.value(QStringLiteral("expires_at"));
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    if (expiresAt.isDouble())
        session.expiresAt = qint64(expiresAt.toDouble());
    else if (expiresIn.isDouble())
        session.expiresAt = now.toSecsSinceEpoch() + qint64(expiresIn.toDouble());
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
