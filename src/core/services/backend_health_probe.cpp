/*
 * Reduces one GET on the backend's health URL to a yes or no, with an empty URL and every
 * exception counting as no.
 */
#include "core/services/backend_health_probe.h"

#include "core/network/http_pipeline.h"

namespace qm {

QString quillmereHealthUrl(const QString& baseUrl) {
    QString url = baseUrl.trimmed();
    // A loop, so "host/api/v1//" loses both slashes, matches the suffix test below and becomes
    // "host/api/v1/health"; a base of slashes alone ends up empty.
    while (url.endsWith(u'/'))
        url.chop(1);
    if (url.isEmpty())
        return {};
    return url + (url.endsWith(QLatin1String("/api/v1")) ? QStringLiteral("/health")
                                                         : QStringLiteral("/api/v1/health"));
}

QCoro::Task<bool> probeQuillmereHealth(QString baseUrl, HealthProbeOptions options) {
    const QString url = quillmereHealthUrl(baseUrl);
    if (url.isEmpty())
        co_return false;
    HttpClientOptions http;
    http.connectTimeout = options.connectTimeout;
    http.receiveTimeout = options.receiveTimeout;
    http.clock = options.clock;
    // A client per probe: a hanging backend costs this probe its limits and nothing else.
    HttpPipeline client(std::move(http));
    HttpRequest request(QByteArrayLiteral("GET"), url);
    // Only the status is looked at, so the body's format cannot influence the result.
    request.decodeBody = false;
    bool healthy = false;
    try {
        const HttpResponse response = co_await client.send(std::move(request));
        healthy = response.statusCode == 200;
    } catch (...) {
        healthy = false;
    }
    co_return healthy;
}

} // namespace qm
