#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

class AuthStateSource;
class PendingInviteSource;

// Parks the invite of a signed-out user and sends them to "/auth"; otherwise defers to authRedirect().
QCoro::Task<std::optional<QString>> resolveJoinInviteRedirect(QString location, bool authenticated,
                                                              std::optional<QString> parkedToken,
                                                              bool addressAutoJoin, bool parkedAutoJoin,
                                                              PendingInviteSource* invites);

// Sign-in requirements and the parked invite of a user who has just signed in.
std::optional<QString> authRedirect(const QString& location, bool authenticated,
                                    const std::optional<QString>& parkedToken, bool autoJoin);

// What the log may show of an address: its path. Queries and fragments can carry one-time sign-in codes
// and tokens, and error lines reach crash reporting.
QString addressPathForLog(const QString& address);

// One pass of the redirect for the full address of a navigation: the location to go to instead, or nothing.
QCoro::Task<std::optional<QString>> routeRedirect(QString address, const AuthStateSource* auth,
                                                  PendingInviteSource* invites);

} // namespace qm
