/*
 * Reads values out of a request that is already split into path, query pairs, headers and body.
 * The lookups scan their lists in the order sent and stop at the first match, so a repeated header
 * or key yields its earliest value. The body is parsed anew on each call, as JSON or as form
 * parts; no result is cached.
 */
#include "fakes/backend/fake_http_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace qmtest {

QByteArray FakeHttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeHttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QString> FakeHttpRequest::queryValue(const QString& key) const {
    for (const auto& [k, v] : query) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

// The fallback serves only an absent key: for ?q= the result is the empty text, not the fallback.
QString FakeHttpRequest::queryValueOr(const QString& key, const QString& fallback) const {
    return queryValue(key).value_or(fallback);
}

QStringList FakeHttpRequest::queryKeys() const {
    QStringList keys;
    for (const auto& entry : query)
        keys.append(entry.first);
    return keys;
}

// Undefined, unlike an empty object, lets a caller tell a body that failed to parse from a body of
// {}.
QJsonValue FakeHttpRequest::json() const {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

namespace {

// name must be given in lower case, as only the key read from the header is lowered; the value
// keeps its case, which a boundary needs to match the body. From form-data; name="a" the name is
// a, since the piece without '=' is skipped.
QByteArray parameterOf(const QByteArray& headerValue, const QByteArray& name) {
    for (QByteArray piece : headerValue.split(';')) {
        piece = piece.trimmed();
        const int eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

QList<FakeMultipartPart> FakeHttpRequest::multipartParts() const {
    const QByteArray contentType = header("Content-Type");
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    const QByteArray boundary = parameterOf(contentType, "boundary");
    if (boundary.isEmpty())
        return {};
    const QByteArray delimiter = "--" + boundary;
    QList<FakeMultipartPart> parts;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        qsizetype start = pos + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        if (body.mid(start, 2) == "\r\n")
            start += 2;
        // The line break before a delimiter belongs to the delimiter, so it is searched for along
        // with it and stays out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        // A part with no delimiter after it was cut off: it is dropped, while the parts before it
        // are still returned.
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(start, next - start);
        const qsizetype headerEnd = chunk.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            FakeMultipartPart part;
            for (const QByteArray& line : chunk.left(headerEnd).split('\n')) {
                const int colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray key = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (key == "content-disposition") {
                    part.name = QString::fromUtf8(parameterOf(value, "name"));
                    part.filename = QString::fromUtf8(parameterOf(value, "filename"));
                } else if (key == "content-type") {
                    part.contentType = QString::fromUtf8(value);
                }
            }
            part.data = chunk.mid(headerEnd + 4);
            parts.append(part);
        }
        // Steps over the line break so that pos stands on the dashes again, as it did for the
        // first delimiter.
        pos = next + 2;
    }
    return parts;
}

} // namespace qmtest
