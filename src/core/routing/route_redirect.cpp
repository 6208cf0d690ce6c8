/*
 * Decides whether a navigation must go somewhere else first. The address is put in order before
 * anything else: broken invite links and foreign addresses go home, and an invite in another form
 * is swapped for its canonical location. What needs no rewriting is then judged against the
 * sign-in state and the parked invite. An empty result leaves the navigation as it is.
 */
#include "core/routing/route_redirect.h"

#include "core/routing/auth_state_source.h"
#include "core/routing/join_invite.h"
#include "core/routing/pending_invite_source.h"
#include "core/utils/app_logger.h"
#include "core/utils/team_invite_link.h"

#include <QUrl>

namespace qm {

QCoro::Task<std::optional<QString>> resolveJoinInviteRedirect(QString location, bool authenticated,
                                                              std::optional<QString> parkedToken,
                                                              bool addressAutoJoin, bool parkedAutoJoin,
                                                              PendingInviteSource* invites) {
    if (isJoinInviteLocation(location) && !authenticated) {
        // Parking is awaited before "/auth" is returned, so the pass that follows sign-in can find
        // the token.
        co_await invites->park(*joinInviteTokenFromLocation(location), addressAutoJoin);
        co_return QStringLiteral("/auth");
    }
    co_return authRedirect(location, authenticated, parkedToken, addressAutoJoin || parkedAutoJoin);
}

std::optional<QString> authRedirect(const QString& location, bool authenticated,
                                    const std::optional<QString>& parkedToken, bool autoJoin) {
    // These are prefixes, so "/profile/edit" needs a user as well.
    const bool needsUser = location.startsWith(QLatin1String("/profile")) ||
                           location.startsWith(QLatin1String("/sync")) ||
                           location.startsWith(QLatin1String("/device-pairing"));
    if (needsUser && !authenticated)
        return QStringLiteral("/auth");
    const QString token = parkedToken.value_or(QString()).trimmed();
    // A parked invite takes over only from these two pages; a signed-in user elsewhere is not
    // pulled away.
    const bool onEntry = location == QLatin1String("/auth") || location == QLatin1String("/");
    // A token that no invite location accepts would be sent home again, and back, until the limit.
    if (authenticated && isValidInviteToken(token) && onEntry)
        return joinInvitePath(token) + (autoJoin ? QStringLiteral("?auto=1") : QString());
    // Reached on "/auth" only when no valid invite is parked, as the branch above covers that page
    // too.
    if (authenticated && location == QLatin1String("/auth"))
        return QStringLiteral("/");
    return std::nullopt;
}

QString addressPathForLog(const QString& address) {
    return QUrl(address).path(QUrl::FullyEncoded);
}

// `invites` is used again after the co_await and must outlive the task, while `auth` is read only
// before it.
QCoro::Task<std::optional<QString>> routeRedirect(QString address, const AuthStateSource* auth,
                                                  PendingInviteSource* invites) {
    const QUrl uri(address);
    const QString location = uri.path(QUrl::FullyDecoded);
    const bool addressAutoJoin = hasAutoJoinFlag(uri);

    const std::optional<QString> invite = joinInviteLocationFromIncomingUri(uri);
    // A token without a location means an invite link whose token was rejected.
    if (!invite && joinInviteTokenFromIncomingUri(uri)) {
        AppLogger::log(QStringLiteral("Redirecting invite link with an invalid token to home"),
                       QStringLiteral("Router"));
        co_return QStringLiteral("/");
    }
    if (invite) {
        const QUrl canonical(*invite);
        if (location != canonical.path(QUrl::FullyDecoded) || addressAutoJoin != hasAutoJoinFlag(canonical))
            co_return *invite;
    } else if (!address.startsWith(QLatin1Char('/'))) {
        AppLogger::log(QStringLiteral("Redirecting non-app URI to home: ") + addressPathForLog(address),
                       QStringLiteral("Router"));
        co_return QStringLiteral("/");
    }

    // No verdict before the first state arrives, or a user whose session is still loading could be
    // sent to "/auth"; changed() runs the redirect again.
    if (auth->isLoading())
        co_return std::nullopt;

    const bool authenticated = auth->isAuthenticated();
    const std::optional<QString> parked = co_await invites->parkedToken();
    co_return co_await resolveJoinInviteRedirect(location, authenticated, parked, addressAutoJoin,
                                                 invites->parkedAutoJoin(), invites);
}

} // namespace qm
