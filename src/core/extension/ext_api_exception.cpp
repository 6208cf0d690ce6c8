/*
 * Builds the extension client's exception and its one-line text; the message lives in the
 * AppException base, the status and code here.
 */
#include "core/extension/ext_api_exception.h"

namespace qm {

ExtApiException::ExtApiException(QString message, std::optional<int> statusCode, std::optional<QString> code)
    : AppException(std::move(message)), m_statusCode(statusCode), m_code(std::move(code)) {}

QString ExtApiException::describe() const {
    QString text = QStringLiteral("ExtApiException(") +
                   (m_statusCode ? QString::number(*m_statusCode) : QStringLiteral("null")) +
                   QStringLiteral("): ") + message();
    // Without a code the text ends after the message, as in "ExtApiException(404): Resource not
    // found".
    if (m_code)
        text += QStringLiteral(" [") + *m_code + u']';
    return text;
}

} // namespace qm
