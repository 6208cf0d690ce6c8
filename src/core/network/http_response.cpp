/*
 * Looks up answer headers, turns a raw body into a JSON value and turns such a value into short
 * log text. Decoding reports no parse error: a body that is not valid JSON comes back as a string.
 */
#include "core/network/http_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QJsonValue HttpResponse::decodeBody(const QByteArray& body) {
    // A body of whitespace alone therefore counts as empty and decodes to null.
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QJsonValue(QJsonValue::Null);
    const char first = trimmed.front();
    QJsonParseError error{};
    if (first == '{' || first == '[') {
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
        if (error.error == QJsonParseError::NoError) {
            if (document.isObject())
                return document.object();
            return document.array();
        }
    } else if (first == '"' || first == '-' || (first >= '0' && first <= '9') || trimmed == "true" ||
               trimmed == "false" || trimmed == "null") {
        // A JSON scalar at the top: parse it as the element of an array.
        const QJsonDocument document = QJsonDocument::fromJson('[' + trimmed + ']', &error);
        // The size check keeps text such as "1,2" from passing as a scalar: wrapped, it parses as
        // an array of two elements, so it stays text.
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().at(0);
    }
    // The untrimmed body is used, so text keeps its outer whitespace.
    return QString::fromUtf8(body);
}

QString HttpResponse::bodyForLog(const QJsonValue& data, qsizetype maxChars) {
    QString text;
    if (data.isUndefined() || data.isNull())
        text = QStringLiteral("null");
    else if (data.isString())
        text = data.toString();
    else if (data.isObject())
        text = QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact));
    else if (data.isArray())
        text = QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact));
    else if (data.isBool())
        text = data.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = QString::number(data.toDouble(), 'g', 17);
    if (text.size() > maxChars) {
        // The ellipsis comes on top of the limit: with 300, a longer text ends up 301 characters
        // long.
        text.truncate(maxChars);
        text += QStringLiteral("…");
    }
    return text;
}

} // namespace qm
