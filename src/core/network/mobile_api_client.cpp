/*
 * Builds the request chain for the application's own REST API and turns its request failures into
 * one exception type. The constructor reduces the given URL to a bare root, derives the base of
 * relative paths from it and then adds the interceptors to the pipeline. execute() sends a request
 * down that pipeline, and requiredData() checks that the answer has a body. The auth and retry
 * steps share one token resolver.
 */
#include "core/network/mobile_api_client.h"

#include "core/errors/quillmere_api_exception.h"
#include "core/network/access_token_resolver.h"
#include "core/network/backend_reachability_interceptor.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/network/installation_device_interceptor.h"
#include "core/network/mobile_api_auth_interceptor.h"
#include "core/network/mobile_api_retry_interceptor.h"
#include "core/network/sync_log_interceptor.h"

#include <exception>

namespace qm {

namespace {
const QString kMobileSuffix = QStringLiteral("/api/v1/mobile");
const QString kApiSuffix = QStringLiteral("/api/v1");
} // namespace

MobileApiClient::MobileApiClient(const QString& baseUrl, std::shared_ptr<AccessTokenSource> tokens,
                                 std::shared_ptr<DeviceIdSource> deviceIds)
    : MobileApiClient(baseUrl, std::move(tokens), std::move(deviceIds), Options{}) {}

MobileApiClient::MobileApiClient(const QString& baseUrl, std::shared_ptr<AccessTokenSource> tokens,
                                 std::shared_ptr<DeviceIdSource> deviceIds, Options options)
    : m_root(stripToRoot(baseUrl)), m_contentLocale(std::move(options.contentLocale)),
      m_tokenResolver(options.tokenResolver) {
    // With a shared resolver in the options, `tokens` is not used at all; it only feeds a resolver
    // made here.
    if (!m_tokenResolver)
        m_tokenResolver = std::make_shared<AccessTokenResolver>(std::move(tokens));

    HttpClientOptions http;
    http.baseUrl = mobileBase();
    http.connectTimeout = options.connectTimeout;
    http.receiveTimeout = options.receiveTimeout;
    http.defaultHeaders = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    http.clock = options.clock;
    m_pipeline = std::make_unique<HttpPipeline>(std::move(http), options.network);

    m_pipeline->addInterceptor(std::make_shared<MobileApiAuthInterceptor>(m_tokenResolver));
    if (deviceIds)
        m_pipeline->addInterceptor(std::make_shared<InstallationDeviceInterceptor>(std::move(deviceIds)));
    m_pipeline->addInterceptor(
        std::make_shared<SyncLogInterceptor>(mobileBase(), options.clock, options.diagLog));
    m_pipeline->addInterceptor(std::make_shared<BackendReachabilityInterceptor>());
    m_pipeline->addInterceptor(std::make_shared<MobileApiRetryInterceptor>(
        m_pipeline.get(), m_tokenResolver, options.retryClock ? options.retryClock : options.clock,
        options.diagLog));
}

// Defined here because the header only forward-declares HttpPipeline, and unique_ptr needs the
// complete type to delete it.
MobileApiClient::~MobileApiClient() = default;

// Both suffix checks run one after the other on what is left: " host/api/v1/mobile/ " is trimmed,
// loses its slash and then the mobile suffix, giving "host"; "host/api/v1" is cut by the second
// check only.
QString MobileApiClient::stripToRoot(const QString& baseUrl) {
    QString root = baseUrl.trimmed();
    if (root.endsWith(u'/'))
        root.chop(1);
    if (root.endsWith(kMobileSuffix))
        root.chop(kMobileSuffix.size());
    if (root.endsWith(kApiSuffix))
        root.chop(kApiSuffix.size());
    return root;
}

QString MobileApiClient::mobileBase() const {
    return m_root + kMobileSuffix;
}

QString MobileApiClient::deviceResolveUrl() const {
    return m_root + QStringLiteral("/api/v1/devices/resolve");
}

HttpPipeline& MobileApiClient::pipeline() {
    return *m_pipeline;
}

QCoro::Task<HttpResponse> MobileApiClient::execute(HttpRequest request) {
    std::optional<QuillmereApiException> mapped;
    std::exception_ptr transport;
    try {
        co_return co_await m_pipeline->send(std::move(request));
    } catch (const HttpFailure& failure) {
        mapped.emplace(QuillmereApiException::fromRequestFailure(
            failure.responseStatus(), failure.message(),
            failure.hasResponse() ? failure.response()->data : QJsonValue(QJsonValue::Undefined)));
        // An answered failure has already handed its status and body to the mapping, so only an
        // unanswered one is kept.
        if (!failure.hasResponse())
            transport = std::current_exception();
    }
    // Without an answer the transport's failure rides along (nested), so a time-out still reads as one.
    if (transport) {
        // throw_with_nested() nests the exception being handled at that moment. The handler above
        // has ended, so the failure is rethrown to make it current again.
        try {
            std::rethrow_exception(transport);
        } catch (...) {
            std::throw_with_nested(*mapped);
        }
    }
    throw *mapped;
}

QJsonValue MobileApiClient::requiredData(const HttpResponse& response) {
    // JSON null counts as missing too, while an empty object or array passes.
    if (response.data.isNull() || response.data.isUndefined()) {
        QuillmereApiException::Fields fields;
        fields.statusCode = response.statusCode;
        throw QuillmereApiException(QStringLiteral("Empty response body from ") + response.request.path,
                                    std::move(fields));
    }
    return response.data;
}

HttpQuery MobileApiClient::workspaceOnlyQuery(const QString& workspaceId) {
    if (workspaceId.isEmpty())
        return {};
    return {{QStringLiteral("workspace_id"), workspaceId}};
}

HttpQuery& MobileApiClient::withWorkspaceId(HttpQuery& query, const QString& workspaceId) {
    if (!workspaceId.isEmpty())
        query.append({QStringLiteral("workspace_id"), workspaceId});
    return query;
}

} // namespace qm
