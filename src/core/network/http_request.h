#pragma once

#include "core/network/cancel_token.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHttpMultiPart;
class QIODevice;

namespace qm {

// Query parameters in the order they are sent.
using HttpQuery = QList<std::pair<QString, QString>>;

// Limits of one request; an unset value takes the client's default.
struct HttpRequestOptions {
    // From the start of the request until the connection shows its first sign of life (a byte sent or
    // received).
    std::optional<std::chrono::milliseconds> connectTimeout;
    // While the body is uploading: the longest pause between two upload steps.
    std::optional<std::chrono::milliseconds> sendTimeout;
    // Once the request is sent: the longest wait for the answer, and then between two received chunks.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Largest answer body accepted, in bytes; a larger one fails instead of filling memory.
    std::optional<qint64> maxBodyBytes;
};

// One request as it travels through the interceptor chain. A value: an interceptor changes its own copy and
// passes it on; the retry step re-sends the copy it got with the failure.
class HttpRequest {
public:
    enum class BodyKind { none, bytes, multipart };

    HttpRequest() = default;
    HttpRequest(QByteArray method, QString path) : method(std::move(method)), path(std::move(path)) {}

    // "GET", "POST", ... in capitals.
    QByteArray method = QByteArrayLiteral("GET");
    // Relative to the client's base URL (appended to it as text, so "/links" under ".../api/v1/mobile" gives
    // ".../api/v1/mobile/links"), or an absolute URL that is used as it is.
    QString path;
    HttpQuery query;
    // Header names as given; look-ups ignore case. Client default headers are added under these.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Data that the interceptors read and write ("_retryCount", "_mobileSyncStartMs", ...).
    QVariantMap extras;
    HttpRequestOptions options;
    CancelToken cancelToken;
    // Unset: decided by the method (GET, HEAD, PUT, DELETE, PATCH and OPTIONS are; POST is not). A POST
    // that upserts or deletes by id may be marked idempotent so that the retry step may re-send it.
    std::optional<bool> idempotent;
    // When set, a successful answer's body is written here as it arrives instead of being kept in memory
    // (downloads to a file). The body cap still applies. Error answers are kept in memory as usual.
    std::shared_ptr<QIODevice> bodySink;
    // Called when the status and headers of an answer have arrived, before any of its body reaches the sink
    // (a resumed download decides there whether it appends). Runs inside a signal handler: must not throw.
    std::function<void(int statusCode, const QList<std::pair<QByteArray, QByteArray>>& headers)>
        onResponseHead;
    // False: the answer body is kept as bytes only and not decoded as JSON.
    bool decodeBody = true;

    // --- body
    BodyKind bodyKind() const { return m_bodyKind; }
    // Encodes the JSON value (object, array or scalar) and sets "Content-Type: application/json" unless a
    // content type is already set.
    void setJsonBody(const QJsonValue& value);
    // Already-encoded bytes (for example JSON written in a fixed key order).
    void setBody(QByteArray bytes, QByteArray contentType = QByteArrayLiteral("application/json"));
    // A multipart body (uploads). Never re-sent by the retry step.
    void setMultipartBody(std::shared_ptr<QHttpMultiPart> multipart);
    const QByteArray& bodyBytes() const { return m_bodyBytes; }
    const std::shared_ptr<QHttpMultiPart>& multipart() const { return m_multipart; }
    bool isMultipart() const { return m_bodyKind == BodyKind::multipart; }

    // --- headers (names compared without regard to case)
    std::optional<QByteArray> header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
    // Replaces every header of that name.
    void setHeader(QByteArray name, QByteArray value);
    void removeHeader(QByteArrayView name);

    // --- extras
    int extraInt(const QString& key, int fallback = 0) const;
    bool extraBool(const QString& key) const;

    bool isIdempotent() const;

    // The full URL: `path` under `baseUrl` (unless absolute) with the query appended, every key and value
    // percent-encoded ("+" included, so a time zone offset survives).
    QUrl resolvedUrl(const QString& baseUrl) const;
    // One path segment with everything but unreserved characters percent-encoded ("/" included), for ids,
    // tokens and names that go into a path. Every id goes into a path through this. Throws
    // ValidationException for the empty text, "." and "..", which no encoding keeps one segment.
    static QString encodePathSegment(const QString& segment);
    // "key=value&..." with every key and value percent-encoded.
    static QString encodeQuery(const HttpQuery& query);

private:
    BodyKind m_bodyKind = BodyKind::none;
    QByteArray m_bodyBytes;
    std::shared_ptr<QHttpMultiPart> m_multipart;
};

} // namespace qm
