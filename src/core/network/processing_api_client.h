#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace qm {

class AppEnvironment;
class Clock;
class HttpInterceptor;
class HttpPipeline;
struct ProcessingRequest;
struct ProcessingResponse;

// Where and how the link-processing endpoint is reached.
struct ProcessingApiConfig {
    // Ends in "/api/v1".
    QString baseUrl;
    // Sent as a bearer token; unset sends no "Authorization" header.
    std::optional<QString> apiKey;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds receiveTimeout{30'000};
    std::chrono::milliseconds sendTimeout{60'000};

    // Trimmed, one trailing "/" cut, "/api/v1" appended unless already there; an empty text takes the
    // built-in API_BASE_URL.
    static QString processingBaseUrl(const QString& apiBaseUrl);
    // From API_BASE_URL and QM_API_KEY of the environment (an environment that is not loaded counts as empty;
    // an empty key means none).
    static ProcessingApiConfig fromEnvironment(const AppEnvironment& environment);
};

// Extra data and limits of one call.
struct ProcessingCallOptions {
    HttpRequestOptions limits;
    QVariantMap extras;
};

// The HTTP client of the link-processing endpoint. A processing call is costly and not idempotent: it is
// sent once, whatever retry step the chain holds; other calls may be retried by ProcessingRetryInterceptor.
// Failures leave post()/postMultipart() as NetworkException or HttpException with the HTTP failure as cause.
class ProcessingApiClient {
public:
    static constexpr std::chrono::milliseconds defaultProcessReceiveTimeout{120'000};

    explicit ProcessingApiClient(ProcessingApiConfig config, Clock* clock = nullptr,
                                 QNetworkAccessManager* network = nullptr);
    ~ProcessingApiClient();
    ProcessingApiClient(const ProcessingApiClient&) = delete;
    ProcessingApiClient& operator=(const ProcessingApiClient&) = delete;

    const ProcessingApiConfig& config() const { return m_config; }
    // Appends a step at the end of the chain.
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    // Appends the client's own chain, in this order: backend reachability, ProcessingRetryInterceptor
    // (waiting on `retryWaitClock`, or the client's clock when null), ExtensionHeadersInterceptor,
    // ProcessingLogInterceptor.
    void addStandardInterceptors(Clock* retryWaitClock = nullptr);

    // POST of JSON bytes to `path` under the base URL.
    QCoro::Task<HttpResponse> post(QString path, QByteArray json, ProcessingCallOptions options);
    QCoro::Task<HttpResponse> postMultipart(QString path, std::shared_ptr<QHttpMultiPart> formData,
                                            ProcessingCallOptions options);

    // One processing call to "/process": JSON body, or multipart with "data" and "file" when the request has
    // a file; the processing receive limit and the call's extra data; the answer read as ProcessingResponse
    // (a ProgrammingError when it does not have the answer's shape).
    QCoro::Task<ProcessingResponse> process(ProcessingRequest request);
    // The same call, answering the raw response so that the caller decides how to treat a body it cannot
    // read.
    QCoro::Task<HttpResponse> sendProcess(ProcessingRequest request);

    // The receive limit of process(); tests shorten it.
    void setProcessReceiveTimeout(std::chrono::milliseconds limit) { m_processReceiveTimeout = limit; }

    // Closes the HTTP client; no request may follow.
    void dispose();

private:
    QCoro::Task<HttpResponse> send(HttpRequest request);

    ProcessingApiConfig m_config;
    std::unique_ptr<HttpPipeline> m_pipeline;
    std::chrono::milliseconds m_processReceiveTimeout = defaultProcessReceiveTimeout;
};

} // namespace qm
