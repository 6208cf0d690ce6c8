#include "data/remote/hosted/hosted_errors.h"

#include "data/remote/hosted/hosted_http.h"

#include <QJsonObject>

namespace qm {

AuthException::AuthException(QString message, std::optional<int> statusCode, QString errorCode)
    : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_statusCode(statusCode),
      m_errorCode(std::move(errorCode)) {}

namespace {
QString firstText(const QJsonObject& json, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}
} // namespace

AuthException authExceptionFrom(const HostedHttpResponse& response) {
    const QJsonObject json = response.json().toObject();
    QString message = firstText(json, {"msg", "error_description", "message", "error"});
    if (message.isEmpty())
        message = QStringLiteral("Request failed with status %1").arg(response.status);
    return AuthException(message, response.status, firstText(json, {"error_code", "code", "error"}));
}

FunctionsClientException::FunctionsClientException(const QString& message)
    : std::runtime_error(message.toStdString()) {}

RealtimeSubscriptionException::RealtimeSubscriptionException(const QString& message)
    : std::runtime_error(message.toStdString()) {}

} // namespace qm
