#pragma once

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace qm {

// What the API clients see of the signed-in session of the hosted backend.
struct AccessTokenSnapshot {
    QString accessToken;
    // The session's own expiry test (with whatever safety margin the session client applies).
    bool isExpired = false;
    bool hasRefreshToken = false;
    // For logs and diagnostics only.
    std::optional<QDateTime> expiresAt;
};

// The source of the "Authorization: Bearer" token of the API clients; the hosted-backend session client
// implements it. Runs on the UI thread.
class AccessTokenSource {
public:
    virtual ~AccessTokenSource();

    // The current session, or nothing when signed out.
    virtual std::optional<AccessTokenSnapshot> currentSession() const = 0;
    // Refreshes the session with its refresh token; afterwards currentSession() gives the new tokens.
    // Throws when the refresh fails. Callers never run two at once through AccessTokenResolver.
    virtual QCoro::Task<void> refreshSession() = 0;
};

} // namespace qm
