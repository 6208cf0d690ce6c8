/*
 * Turns invite links of different shapes into one in-app location. An incoming address is reduced
 * to a trimmed token, the token is checked, and the location is rebuilt from it, so a path link
 * and a host link for the same token end as the same string.
 */
#include "core/routing/join_invite.h"

#include "core/utils/team_invite_link.h"

#include <QUrl>
#include <QUrlQuery>

namespace qm {

namespace {
const QString kJoinPrefix = QStringLiteral("/join/");
}

QString joinInvitePath(const QString& token) {
    // Encoded, so that no token can add a segment, a query or a fragment to the location.
    return kJoinPrefix + inviteTokenPathSegment(token.trimmed());
}

bool isJoinInviteLocation(const QString& location) {
    if (!location.startsWith(kJoinPrefix))
        return false;
    const QString token = location.mid(kJoinPrefix.size());
    // Expects a bare path, since a query would be counted as part of the token.
    return !token.isEmpty() && !token.contains(QLatin1Char('/'));
}

std::optional<QString> joinInviteTokenFromLocation(const QString& location) {
    if (!isJoinInviteLocation(location))
        return std::nullopt;
    return location.mid(kJoinPrefix.size());
}

bool hasAutoJoinFlag(const QUrl& uri) {
    return QUrlQuery(uri).queryItemValue(QStringLiteral("auto"), QUrl::FullyDecoded) == QLatin1String("1");
}

std::optional<QString> joinInviteTokenFromIncomingUri(const QUrl& uri) {
    // Decoding comes first, so "/join/a%2Fb" reads as "/join/a/b" and fails the one-segment test.
    const QString path = uri.path(QUrl::FullyDecoded);
    if (isJoinInviteLocation(path))
        return joinInviteTokenFromLocation(path)->trimmed();
    if (uri.host() != QLatin1String("join"))
        return std::nullopt;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.first().trimmed().isEmpty())
        return std::nullopt;
    return segments.first().trimmed();
}

std::optional<QString> joinInviteLocationFromIncomingUri(const QUrl& uri) {
    const std::optional<QString> token = joinInviteTokenFromIncomingUri(uri);
    if (!token || !isValidInviteToken(*token))
        return std::nullopt;
    QString location = joinInvitePath(*token);
    if (hasAutoJoinFlag(uri))
        location += QStringLiteral("?auto=1");
    return location;
}

} // namespace qm
