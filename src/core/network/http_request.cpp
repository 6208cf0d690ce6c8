/*
 * Builds and inspects one outgoing request: its body, its headers, the extra values interceptors
 * keep in it, and its final URL. The body setters replace one another, so the body kind, the bytes
 * and the multipart pointer change together. Header look-up and removal share one case-insensitive
 * comparison. Keys and values of the query are percent-encoded when the URL is put together, but
 * the path is taken as it stands, so an id has to pass through encodePathSegment before it is put
 * into a path.
 */
#include "core/network/http_request.h"

#include "core/errors/app_exception.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray encodeJson(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: encode it inside an array and take the element's text.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The scalar 5 is written as "[5]"; dropping the first and last character leaves "5".
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

void HttpRequest::setJsonBody(const QJsonValue& value) {
    m_bodyKind = BodyKind::bytes;
    m_bodyBytes = encodeJson(value);
    m_multipart.reset();
    // A content type set earlier survives here, while setBody replaces it with its own argument.
    if (!hasHeader("Content-Type"))
        setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
}

void HttpRequest::setBody(QByteArray bytes, QByteArray contentType) {
    m_bodyKind = BodyKind::bytes;
    m_bodyBytes = std::move(bytes);
    m_multipart.reset();
    // An empty contentType leaves any Content-Type header already present untouched.
    if (!contentType.isEmpty())
        setHeader(QByteArrayLiteral("Content-Type"), std::move(contentType));
}

void HttpRequest::setMultipartBody(std::shared_ptr<QHttpMultiPart> multipart) {
    // A null pointer turns the request into one without a body.
    m_bodyKind = multipart ? BodyKind::multipart : BodyKind::none;
    m_bodyBytes.clear();
    m_multipart = std::move(multipart);
    // The multipart body brings its own content type with the boundary.
    removeHeader("Content-Type");
}

std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return std::nullopt;
}

void HttpRequest::setHeader(QByteArray name, QByteArray value) {
    // Must run before the move below, which empties name. The new header then goes to the end of
    // the list.
    removeHeader(name);
    headers.append({std::move(name), std::move(value)});
}

void HttpRequest::removeHeader(QByteArrayView name) {
    headers.removeIf([name](const auto& pair) { return sameName(pair.first, name); });
}

int HttpRequest::extraInt(const QString& key, int fallback) const {
    const auto it = extras.constFind(key);
    if (it == extras.cend())
        return fallback;
    bool ok = false;
    // Text holding a number converts too: "3" gives 3, while "abc" gives the fallback.
    const int value = it->toInt(&ok);
    return ok ? value : fallback;
}

bool HttpRequest::extraBool(const QString& key) const {
    const auto it = extras.constFind(key);
    // Only a stored bool counts; the text "true" or the number 1 gives false.
    return it != extras.cend() && it->typeId() == QMetaType::Bool && it->toBool();
}

bool HttpRequest::isIdempotent() const {
    // An explicit flag wins over the method in both directions.
    if (idempotent)
        return *idempotent;
    static const QByteArray kIdempotent[] = {"GET", "HEAD", "PUT", "DELETE", "PATCH", "OPTIONS"};
    for (const auto& name : kIdempotent) {
        // The comparison is case-sensitive, so "get" would not count as idempotent.
        if (method == name)
            return true;
    }
    return false;
}

QString HttpRequest::encodePathSegment(const QString& segment) {
    // Percent-encoding leaves dots alone, and Qt resolves dot segments before sending: "." and ".." could
    // only ever address another resource, and an empty segment the collection itself.
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        throw ValidationException(QStringLiteral("Invalid id for a request path"));
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString HttpRequest::encodeQuery(const HttpQuery& query) {
    QByteArray encoded;
    for (const auto& [key, value] : query) {
        // Each pair adds at least "=", so this test is false only before the first pair, even when
        // keys and values are empty.
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key);
        encoded += '=';
        encoded += QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(encoded);
}

QUrl HttpRequest::resolvedUrl(const QString& baseUrl) const {
    const bool absolute = path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                          path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    QString text = absolute ? path : baseUrl + path;
    if (!query.isEmpty()) {
        // A "?" already in the path or base URL is continued: "/links?a=1" with b=2 gives
        // "/links?a=1&b=2".
        text += text.contains(u'?') ? u'&' : u'?';
        text += encodeQuery(query);
    }
    // StrictMode yields an invalid QUrl for malformed text instead of repairing it; nothing is
    // thrown here.
    return QUrl(text, QUrl::StrictMode);
}

} // namespace qm
