/*
 * Joins status code and message into the one text that what() and toString() share, such as
 * "MobileApiException(404): Resource not found".
 */
#include "core/errors/mobile_api_exception.h"

namespace qm {

namespace {
QString textForm(const QString& message, int statusCode) {
    return QStringLiteral("MobileApiException(") + QString::number(statusCode) + QStringLiteral("): ") +
           message;
}
} // namespace

// The base text is built before the message is moved into its member.
MobileApiException::MobileApiException(QString message, int statusCode)
    : std::runtime_error(textForm(message, statusCode).toStdString()), m_message(std::move(message)),
      m_statusCode(statusCode) {}

QString MobileApiException::toString() const {
    return textForm(m_message, m_statusCode);
}

MobileApiNotFoundException::MobileApiNotFoundException()
    : MobileApiException(QStringLiteral("Resource not found"), 404) {}

} // namespace qm
