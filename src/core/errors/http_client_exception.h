#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace qm {

// A failure of the HTTP client layer itself (transport, time-out, cancellation or an error status), raised
// before any component has mapped it into an AppException. Its kind names are also the words that
// processing error codes and retry logs show.
class HttpClientException : public std::runtime_error {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancel,
        connectionError,
        unknown,
    };

    // `message` is the failure's own description and may be empty; `statusCode` is set for error responses.
    explicit HttpClientException(Kind kind, QString message = {}, std::optional<int> statusCode = {});

    Kind kind() const noexcept { return m_kind; }
    const QString& message() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }

    // "connectionTimeout", "badResponse", ...
    static QString kindName(Kind kind);
    // "HttpClientException [<kind>]: <message>", the same text what() gives.
    QString toString() const;

private:
    Kind m_kind;
    QString m_message;
    std::optional<int> m_statusCode;
};

} // namespace qm
