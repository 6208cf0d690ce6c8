#pragma once

#include <QString>

#include <optional>

class QUrl;

namespace qm {

// "/join/" followed by the trimmed token, percent-encoded as one path segment.
QString joinInvitePath(const QString& token);
// A location "/join/<token>" whose token is not empty and has no "/".
bool isJoinInviteLocation(const QString& location);
std::optional<QString> joinInviteTokenFromLocation(const QString& location);
// The trimmed token of an address that is an invite link (a "/join/<token>" path or the host "join" with a
// first path segment), valid or not; nothing when the address is no invite link.
std::optional<QString> joinInviteTokenFromIncomingUri(const QUrl& uri);
// The canonical invite location for an address opened from outside ("/join/<token>", with "?auto=1" when the
// address asks for it), or nothing when the address is not an invite or its token is not a valid one.
std::optional<QString> joinInviteLocationFromIncomingUri(const QUrl& uri);
// Whether the address's query parameter "auto" equals "1".
bool hasAutoJoinFlag(const QUrl& uri);

} // namespace qm
