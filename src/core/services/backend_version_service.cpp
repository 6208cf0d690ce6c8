/*
 * Fetches the backend's health answer and extracts its version text, turning every failure into an
 * empty result plus a log line. buildHealthUrl() prepares the address that the caller hands to the
 * constructor; fetchVersion() uses that address as it was given.
 */
#include "core/services/backend_version_service.h"

#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/utils/app_logger.h"

#include <QJsonObject>
#include <QJsonValue>

namespace qm {

namespace {
const QString kTag = QStringLiteral("BackendVersionService");
}

BackendVersionService::BackendVersionService(QString healthUrl)
    : BackendVersionService(std::move(healthUrl), Options()) {}

BackendVersionService::BackendVersionService(QString healthUrl, Options options)
    : m_healthUrl(std::move(healthUrl)), m_options(options) {}

QString BackendVersionService::buildHealthUrl(const QString& baseUrl) {
    QString url = baseUrl.trimmed();
    // The slash has to go first, or the suffix test would miss "/api/v1/". For example
    // "host/api/v1/" becomes "host/api/v1", then "host" (the suffix has 7 characters), then
    // "host/api/v1/health".
    if (url.endsWith(u'/'))
        url.chop(1);
    if (url.endsWith(QLatin1String("/api/v1")))
        url.chop(7);
    return url + QStringLiteral("/api/v1/health");
}

QCoro::Task<std::optional<QString>> BackendVersionService::fetchVersion() const {
    // Members are read only before the wait; after it the coroutine works with its own locals.
    const QString url = m_healthUrl;
    HttpClientOptions http;
    http.connectTimeout = m_options.connectTimeout;
    http.receiveTimeout = m_options.receiveTimeout;
    http.clock = m_options.clock;
    // A fresh client per call: nothing of an earlier attempt (or of the API client) is reused.
    HttpPipeline client(std::move(http));
    HttpRequest request(QByteArrayLiteral("GET"), url);
    std::optional<QString> version;
    try {
        const HttpResponse response = co_await client.send(std::move(request));
        // A body that is not a JSON object yields an empty object here, and its missing "version"
        // fails the isString() test, so odd answers need no separate handling.
        const QJsonValue value = response.data.toObject().value(QStringLiteral("version"));
        if (response.statusCode == 200 && value.isString())
            version = value.toString();
    } catch (const HttpFailure& failure) {
        // Known transport failures are logged by their kind alone; the handler below attaches the
        // exception itself, since nothing else is known about it.
        AppLogger::error(QStringLiteral("Failed to fetch backend version: ") +
                             HttpClientException::kindName(failure.kind()),
                         kTag);
        co_return std::nullopt;
    } catch (...) {
        AppLogger::error(QStringLiteral("Unexpected error fetching backend version"), kTag,
                         {std::current_exception(), {}, {}, {}});
        co_return std::nullopt;
    }
    if (version) {
        AppLogger::log(QStringLiteral("Backend version: ") + *version, kTag);
        co_return version;
    }
    // Reached by an answer with another status or without a text version; this is logged as
    // ordinary information, not as an error.
    AppLogger::log(QStringLiteral("Backend health check returned no version"), kTag);
    co_return std::nullopt;
}

} // namespace qm
