#pragma once

#include "core/network/http_request.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace qm {

// An answer of the server, success or error status alike.
struct HttpResponse {
    int statusCode = 0;
    // The reason phrase of the status line ("Service Unavailable"); may be empty.
    QString statusMessage;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The raw body; empty when it was written to the request's body sink.
    QByteArray body;
    // The decoded body: null for an empty body, the JSON value when the body is JSON, else the body as text.
    QJsonValue data;
    // Number of body bytes received (also when they went to a sink).
    qint64 bodySize = 0;
    // The request as it was sent, after every request interceptor, and its resolved URL.
    HttpRequest request;
    QUrl url;

    std::optional<QByteArray> header(QByteArrayView name) const;
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }

    // The decoded form of a body: null when empty; JSON when it parses (objects, arrays and scalars); text
    // otherwise.
    static QJsonValue decodeBody(const QByteArray& body);
    // The body as text for a log line: JSON compact, text as it is, "null" for none; cut to `maxChars`.
    static QString bodyForLog(const QJsonValue& data, qsizetype maxChars = 300);
};

} // namespace qm
