/*
 * Builds one text from the kind and the message and uses it for both what() and toString(), so the
 * two agree. The status code is stored beside it and does not appear in the text.
 */
#include "core/errors/http_client_exception.h"

namespace qm {

namespace {
QString textForm(HttpClientException::Kind kind, const QString& message) {
    return QStringLiteral("HttpClientException [") + HttpClientException::kindName(kind) +
           QStringLiteral("]: ") + message;
}
} // namespace

// The base class is initialized first, so textForm() reads the message before it is moved into
// m_message.
HttpClientException::HttpClientException(Kind kind, QString message, std::optional<int> statusCode)
    : std::runtime_error(textForm(kind, message).toStdString()), m_kind(kind), m_message(std::move(message)),
      m_statusCode(statusCode) {}

QString HttpClientException::kindName(Kind kind) {
    switch (kind) {
    case Kind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case Kind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case Kind::badCertificate:
        return QStringLiteral("badCertificate");
    case Kind::badResponse:
        return QStringLiteral("badResponse");
    case Kind::cancel:
        return QStringLiteral("cancel");
    case Kind::connectionError:
        return QStringLiteral("connectionError");
    // Shares the return after the switch, which also gives a value outside the enumerators a name.
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString HttpClientException::toString() const {
    return textForm(m_kind, m_message);
}

} // namespace qm
