/*
 * Builds one version-check request from the options, sends it and turns the JSON answer into a
 * result. checkForUpdate() first derives the version and the API root with the two static helpers,
 * stops early without a root, and then validates the answer field by field. A transport failure,
 * an unexpected status or a malformed field ends in a log entry and an empty optional.
 */
#include "presentation/state/app_update_service.h"

#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/utils/app_logger.h"

#include <QJsonObject>

namespace qm {

namespace {

const QString kTag = QStringLiteral("AppUpdateService");
const QString kApiSuffix = QStringLiteral("/api/v1");

// A text field that may be missing or null; another kind is a malformed answer.
std::optional<QString> optionalText(const QJsonObject& answer, const QString& key) {
    const QJsonValue value = answer.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // The exception ends in the catch-all of checkForUpdate(), so one field of the wrong kind
    // discards the whole answer.
    if (!value.isString())
        throw std::runtime_error(QStringLiteral("Version-check field %1 is not text").arg(key).toStdString());
    return value.toString();
}

} // namespace

QString AppUpdateService::apiRoot(const QString& apiBaseUrl) {
    QString root = apiBaseUrl.trimmed();
    if (root.isEmpty())
        return {};
    if (root.endsWith(u'/'))
        root.chop(1);
    // The slash is gone by now, so "host/api/v1/" is recognised as complete and becomes
    // "host/api/v1", while "host/" becomes the same by getting the suffix.
    if (!root.endsWith(kApiSuffix))
        root += kApiSuffix;
    return root;
}

QString AppUpdateService::resolveCurrentVersion(const QString& packageVersion, const QString& buildNumber) {
    const QStringList pieces = packageVersion.split(u'.');
    // Missing and blank pieces both count as "0": package version "2" with build 9 gives 2.0.9. A
    // third piece is never read, because the build number takes its place.
    const auto piece = [&](int i) {
        const QString text = i < pieces.size() ? pieces.at(i).trimmed() : QString();
        return text.isEmpty() ? QStringLiteral("0") : text;
    };
    return piece(0) + u'.' + piece(1) + u'.' + buildNumber;
}

QCoro::Task<std::optional<AppUpdateCheckResult>> AppUpdateService::checkForUpdate() {
    // A service is made for one check and may be gone before the answer comes: the frame keeps its own copy.
    const Options options = m_options;
    const QString current = resolveCurrentVersion(options.packageVersion, options.buildNumber);
    const QString root = apiRoot(options.apiBaseUrl);
    if (root.isEmpty()) {
        AppLogger::log(QStringLiteral("No API base URL configured — skipping"), kTag);
        co_return std::nullopt;
    }
    try {
        HttpClientOptions http;
        http.connectTimeout = kConnectTimeout;
        http.receiveTimeout = kReceiveTimeout;
        http.clock = options.clock;
        // The copied options hold plain pointers to the clock and the network manager, so both
        // must outlive the check.
        HttpPipeline client(http, options.network);
        HttpRequest request(QByteArrayLiteral("GET"), root + QStringLiteral("/releases/version-check"));
        request.query = {{QStringLiteral("current"), current}, {QStringLiteral("platform"), kPlatform}};
        const HttpResponse response = co_await client.send(request);
        if (response.statusCode != 200 || response.data.isNull() || response.data.isUndefined()) {
            AppLogger::log(QStringLiteral("Version-check returned status %1").arg(response.statusCode), kTag);
            co_return std::nullopt;
        }
        // JSON of another kind, such as an array, turns into an empty object here and then fails
        // the updateAvailable test.
        const QJsonObject answer = response.data.toObject();
        if (!answer.value(QStringLiteral("updateAvailable")).isBool()) {
            AppLogger::log(QStringLiteral("Version-check response missing updateAvailable"), kTag);
            co_return std::nullopt;
        }
        optionalText(answer, QStringLiteral("currentVersion")); // checked, not used
        AppUpdateCheckResult result;
        result.updateAvailable = answer.value(QStringLiteral("updateAvailable")).toBool();
        result.latestVersion = optionalText(answer, QStringLiteral("latestVersion"));
        result.downloadUrl = optionalText(answer, QStringLiteral("downloadUrl"));
        // The store page comes from the build's options, not from the answer.
        if (options.production && !options.storeUrl.isEmpty())
            result.storeUrl = options.storeUrl;
        co_return result;
    } catch (const HttpClientException& failure) {
        AppLogger::ErrorOptions logOptions;
        logOptions.error = std::current_exception();
        AppLogger::error(QStringLiteral("Failed to check for app update: ") +
                             HttpClientException::kindName(failure.kind()),
                         kTag, logOptions);
    } catch (...) {
        AppLogger::ErrorOptions logOptions;
        logOptions.error = std::current_exception();
        AppLogger::error(QStringLiteral("Unexpected error checking for app update"), kTag, logOptions);
    }
    // Both handlers only log and then continue here.
    co_return std::nullopt;
}

} // namespace qm
