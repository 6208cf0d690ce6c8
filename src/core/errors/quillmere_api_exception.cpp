/*
 * Turns a failed request into one exception, taking the best message and extra fields the JSON
 * body offers. fromRequestFailure() starts from the client's message, asks parseStructuredError()
 * for an error object, and reads the plain "detail" forms only when there is none. Values of the
 * wrong type never make the conversion itself fail: they are skipped, or end the reading with what
 * was gathered so far. The constructor and toString() share buildWhat(), so both give the same
 * text.
 */
#include "core/errors/quillmere_api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace qm {

namespace {

const QString kNetworkError = QStringLiteral("Network error");

// A value that is neither text nor null where the envelope needs text: reading stops there.
struct EnvelopeTypeError {};

// Missing and null both count as absent. Any other non-text value throws, which ends the reading
// of the whole envelope in fromRequestFailure().
std::optional<QString> textOrNull(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw EnvelopeTypeError{};
    return value.toString();
}

QString numberText(double value) {
    double integral = 0;
    // JSON numbers arrive as doubles, so a whole one is printed as an integer: 42.0 gives "42",
    // while 2.5 stays "2.5". The bound lies below 2^53, where doubles still hold every integer
    // exactly and the cast to qint64 cannot overflow.
    if (std::modf(value, &integral) == 0.0 && std::abs(value) < 9.0e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 17);
}

// The text form of any JSON value: text as it is, other values as compact JSON.
QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

// Code and details appear only when set: status 409, message "Taken", code "dup" and no details
// give "QuillmereApiException(409): Taken [dup]". A missing status prints as "null".
QString buildWhat(const QString& message, const QuillmereApiException::Fields& fields) {
    QString text = QStringLiteral("QuillmereApiException(") +
                   (fields.statusCode ? QString::number(*fields.statusCode) : QStringLiteral("null")) +
                   QStringLiteral("): ") + message;
    if (fields.code)
        text += QStringLiteral(" [") + *fields.code + u']';
    if (fields.details)
        text += QStringLiteral(" (") + *fields.details + u')';
    return text;
}

} // namespace

QuillmereApiException::QuillmereApiException(QString message, Fields fields)
    : std::runtime_error(buildWhat(message, fields).toStdString()), m_message(std::move(message)),
      m_fields(std::move(fields)) {}

QString QuillmereApiException::toString() const {
    return buildWhat(m_message, m_fields);
}

// Accepts three shapes, in this order: an object under "error", an object under "detail.error", or
// a text under "detail.error" with its message beside it. An object under "error" wins even if
// "detail" is present too.
std::optional<QJsonObject> QuillmereApiException::parseStructuredError(const QJsonObject& body) {
    const QJsonValue error = body.value(QLatin1String("error"));
    if (error.isObject())
        return error.toObject();
    const QJsonValue detail = body.value(QLatin1String("detail"));
    if (!detail.isObject())
        return std::nullopt;
    const QJsonObject detailObject = detail.toObject();
    const QJsonValue inner = detailObject.value(QLatin1String("error"));
    if (inner.isObject())
        return inner.toObject();
    // Rebuilds the flat shape as an error object, so the caller reads one layout:
    // {"error":"dup","message":"Taken"} inside "detail" becomes code "dup" and message "Taken".
    // Its other keys are not carried over.
    if (inner.isString()) {
        QJsonObject structured;
        structured.insert(QLatin1String("code"), inner);
        structured.insert(QLatin1String("message"), detailObject.value(QLatin1String("message")));
        return structured;
    }
    return std::nullopt;
}

std::optional<QString> QuillmereApiException::stringifyDetailsField(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return textForm(value);
}

QuillmereApiException QuillmereApiException::fromRequestFailure(std::optional<int> statusCode,
                                                                const QString& clientMessage,
                                                                const QJsonValue& body) {
    // The fallback message, kept unless the body supplies a non-empty one.
    QString message = clientMessage.isEmpty() ? kNetworkError : clientMessage;
    Fields fields;
    fields.statusCode = statusCode;
    if (!body.isObject())
        return QuillmereApiException(std::move(message), std::move(fields));

    const QJsonObject object = body.toObject();
    try {
        if (const auto structured = parseStructuredError(object)) {
            const QJsonObject& error = *structured;
            // The order of reads matters: a code that is not text stops everything after it, while
            // a message that is not text still leaves the code set but skips details, existing
            // link and blocked items.
            fields.code = textOrNull(error.value(QLatin1String("code")));
            if (const auto text = textOrNull(error.value(QLatin1String("message"))); text && !text->isEmpty())
                message = *text;
            fields.details = stringifyDetailsField(error.value(QLatin1String("details")));
            const QJsonValue existing = error.value(QLatin1String("existing_link_id"));
            // Checked without textOrNull(), so a wrong type here is ignored and the blocked items
            // are still read.
            if (existing.isString() && !existing.toString().isEmpty())
                fields.existingLinkId = existing.toString();
            const QJsonValue blocked = error.value(QLatin1String("blocked"));
            if (blocked.isArray()) {
                QList<QJsonObject> items;
                for (const QJsonValue& item : blocked.toArray()) {
                    if (item.isObject())
                        items.append(item.toObject());
                }
                // Set for any array, so an empty list means the body had a "blocked" array without
                // objects, and an unset field means it had no such array.
                fields.blocked = std::move(items);
            }
        } else {
            const QJsonValue detail = object.value(QLatin1String("detail"));
            if (detail.isString() && !detail.toString().isEmpty()) {
                message = detail.toString();
            } else if (detail.isArray()) {
                // Takes the first entry with a usable "msg": [{"msg":""},{"msg":"Too long"}] gives
                // "Too long". Entries that are not objects are passed over, and if none fits the
                // client's message stays.
                for (const QJsonValue& item : detail.toArray()) {
                    if (!item.isObject())
                        continue;
                    const QJsonValue msg = item.toObject().value(QLatin1String("msg"));
                    if (msg.isUndefined() || msg.isNull())
                        continue;
                    // textForm() rather than textOrNull(), so a "msg" that is a number or an
                    // object is shown as text instead of ending the search.
                    const QString text = textForm(msg);
                    if (!text.isEmpty()) {
                        message = text;
                        break;
                    }
                }
            }
        }
    } catch (const EnvelopeTypeError&) {
        // A malformed envelope only yields fewer fields.
    }
    return QuillmereApiException(std::move(message), std::move(fields));
}

} // namespace qm
