#pragma once

#include "core/errors/app_exception.h"

#include <optional>

namespace qm {

// A failure of the extension API client: the message, the HTTP status when there was an answer, and the
// server's error code when it sent one.
class ExtApiException : public AppException {
public:
    ExtApiException(QString message, std::optional<int> statusCode = {}, std::optional<QString> code = {});

    const std::optional<int>& statusCode() const noexcept { return m_statusCode; }
    const std::optional<QString>& code() const noexcept { return m_code; }

    QString typeName() const override { return QStringLiteral("ExtApiException"); }
    // "ExtApiException(<status>): <message>[ [<code>]]"
    QString describe() const;

private:
    std::optional<int> m_statusCode;
    std::optional<QString> m_code;
};

#define QM_DECLARE_EXT_EXCEPTION(Name, Text, Status)                                                         \
    class Name : public ExtApiException {                                                                    \
    public:                                                                                                  \
        Name() : ExtApiException(QStringLiteral(Text), Status) {}                                            \
        QString typeName() const override { return QStringLiteral(#Name); }                                  \
    };

QM_DECLARE_EXT_EXCEPTION(ExtApiUnauthorizedException, "Authentication required", 401)
QM_DECLARE_EXT_EXCEPTION(ExtApiNotFoundException, "Resource not found", 404)
QM_DECLARE_EXT_EXCEPTION(ExtApiDuplicateUrlException, "Duplicate link URL", 409)
QM_DECLARE_EXT_EXCEPTION(ExtApiRateLimitException, "Rate limit exceeded", 429)

#undef QM_DECLARE_EXT_EXCEPTION

// No answer arrived: the transport's own failure message.
class ExtApiNetworkException : public ExtApiException {
public:
    explicit ExtApiNetworkException(QString message)
        : ExtApiException(message.isEmpty() ? QStringLiteral("Network error") : std::move(message)) {}
    QString typeName() const override { return QStringLiteral("ExtApiNetworkException"); }
};

// The caller is no longer a member of the workspace it asked about.
class ExtApiWorkspaceAccessRevokedException : public ExtApiException {
public:
    explicit ExtApiWorkspaceAccessRevokedException(QString message)
        : ExtApiException(std::move(message), 403, QStringLiteral("workspace_access_revoked")) {}
    QString typeName() const override { return QStringLiteral("ExtApiWorkspaceAccessRevokedException"); }
};

} // namespace qm
