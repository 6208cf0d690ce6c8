#include "data/remote/hosted/hosted_http.h"

#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

QUrl hostedUrl(const QUrl& base, const QString& path, const QueryParams& query) {
    QUrl url = base;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // `path` arrives encoded (ids as one encoded segment each): kept as it is, never encoded twice.
    url.setPath(basePath + path, QUrl::TolerantMode);
    QStringList parts;
    for (const auto& [key, value] : query)
        parts.append(
            QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    url.setQuery(parts.isEmpty() ? QString() : parts.join(QLatin1Char('&')));
    return url;
}

QJsonValue HostedHttpResponse::json() const {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue();
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue();
}

HostedHttp::HostedHttp(QString anonKey, Clock& clock, std::chrono::milliseconds receiveTimeout)
    : m_anonKey(std::move(anonKey)) {
    HttpClientOptions options;
    options.receiveTimeout = receiveTimeout;
    options.defaultHeaders = {{QByteArrayLiteral("apikey"), m_anonKey.toUtf8()}};
    options.clock = &clock;
    m_pipeline = std::make_unique<HttpPipeline>(std::move(options));
}

HostedHttp::~HostedHttp() = default;

QCoro::Task<HostedHttpResponse> HostedHttp::send(HostedHttpRequest request) {
    HttpRequest httpRequest(request.method, request.url.toString(QUrl::FullyEncoded));
    httpRequest.decodeBody = false;
    for (auto& [name, value] : request.headers)
        httpRequest.setHeader(name, value);
    if (!request.body.isEmpty())
        httpRequest.setBody(request.body);
    httpRequest.options.receiveTimeout = request.receiveTimeout;
    std::optional<HostedHttpResponse> answer;
    try {
        const HttpResponse response = co_await m_pipeline->send(std::move(httpRequest));
        answer = HostedHttpResponse{response.statusCode, response.body};
    } catch (const HttpFailure& failure) {
        // An error status is an answer here; the callers read the server's message from it.
        if (!failure.hasResponse())
            throw HostedTransportError(HttpClientException::kindName(failure.kind()) + QStringLiteral(": ") +
                                       failure.message());
        answer = HostedHttpResponse{failure.response()->statusCode, failure.response()->body};
    }
    co_return *answer;
}

} // namespace qm
