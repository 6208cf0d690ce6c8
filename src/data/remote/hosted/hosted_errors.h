#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace qm {

struct HostedHttpResponse;

// A failure that the hosted backend's authentication reported (an error status with its message), or, as
// AuthRetryableFetchException, a request that failed in transit. Not an AppException: the account code
// decides what each becomes. Messages are the server's own texts or ours and never carry a token.
class AuthException : public std::runtime_error {
public:
    explicit AuthException(QString message, std::optional<int> statusCode = {}, QString errorCode = {});

    const QString& message() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    // The server's machine-readable code ("invalid_grant", "identity_already_exists"), empty when none.
    const QString& errorCode() const noexcept { return m_errorCode; }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    QString m_errorCode;
};

// An AuthException from an error answer of the authentication endpoints: the server's message and code.
AuthException authExceptionFrom(const HostedHttpResponse& response);

// The request never got an answer (refused, reset, timed out); trying again may help.
class AuthRetryableFetchException : public AuthException {
public:
    using AuthException::AuthException;
};

// A server-function call that failed on the client side (no answer at all). Error statuses are answers.
class FunctionsClientException : public std::runtime_error {
public:
    explicit FunctionsClientException(const QString& message);
};

// A realtime table stream that could not subscribe or lost its connection.
class RealtimeSubscriptionException : public std::runtime_error {
public:
    explicit RealtimeSubscriptionException(const QString& message);
};

} // namespace qm
