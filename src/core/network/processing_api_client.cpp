/*
 * Sends link-processing calls over an HttpPipeline and turns its failures into the application's
 * exceptions. The configuration fixes the base URL, default headers and time limits when the
 * client is built; interceptors are appended afterwards, and their order matters. process() calls
 * sendProcess(), which builds a JSON or multipart body and goes through post() or postMultipart();
 * both end in send(), the one place where requests enter the pipeline and failures are mapped.
 * dispose() drops the pipeline, after which sending or adding an interceptor throws
 * ProgrammingError.
 */
#include "core/network/processing_api_client.h"

#include "core/config/app_environment.h"
#include "core/config/define_table.h"
#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/network/backend_reachability_interceptor.h"
#include "core/network/extension_headers_interceptor.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/network/processing_log_interceptor.h"
#include "core/network/processing_request.h"
#include "core/network/processing_response.h"
#include "core/network/processing_retry_interceptor.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QLoggingCategory>

namespace qm {

namespace {
Q_LOGGING_CATEGORY(lcApiClient, "ApiClient")

const QString kApiSuffix = QStringLiteral("/api/v1");
// Relative to the base URL, which already ends in "/api/v1".
const QString kProcessPath = QStringLiteral("/process");

// Asks the environment only once it is loaded; before that each key counts as unset.
std::optional<QString> environmentValue(const AppEnvironment& environment, const QString& key) {
    if (!environment.isLoaded())
        return std::nullopt;
    return environment.find(key);
}

// The application's failure for a failure of the HTTP client, the HTTP failure kept as its cause.
std::exception_ptr mapFailure(const HttpFailure& failure) {
    // A copy, so the cause outlives the catch block in send() that the failure came from.
    const std::exception_ptr cause = std::make_exception_ptr(failure);
    using Kind = HttpClientException::Kind;
    switch (failure.kind()) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
        return std::make_exception_ptr(NetworkException(QStringLiteral("Request timed out"), cause));
    case Kind::badCertificate:
        return std::make_exception_ptr(NetworkException(QStringLiteral("Certificate error"), cause));
    case Kind::badResponse:
        // The status message is read only if a response exists; otherwise the text is empty.
        return std::make_exception_ptr(
            makeHttpException(failure.hasResponse() ? failure.response()->statusMessage : QString(), cause));
    case Kind::cancel:
        return std::make_exception_ptr(NetworkException(QStringLiteral("Request cancelled"), cause));
    case Kind::connectionError:
        return std::make_exception_ptr(NetworkException(QStringLiteral("Connection failed"), cause));
    case Kind::unknown:
        break;
    }
    // Reached by Kind::unknown and by a kind the switch does not list, so the result is never a
    // null pointer, which could not be rethrown.
    return std::make_exception_ptr(NetworkException(QStringLiteral("Unknown network error"), cause));
}

// The bytes are held in memory, which suits short fields; the media file is streamed from a device
// instead.
QHttpPart formField(const QString& name, const QByteArray& data) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(data);
    return part;
}
HttpRequest postRequest(QString path, ProcessingCallOptions options) {
    HttpRequest request(QByteArrayLiteral("POST"), std::move(path));
    request.options = options.limits;
    request.extras = std::move(options.extras);
    return request;
}
} // namespace

QString ProcessingApiConfig::processingBaseUrl(const QString& apiBaseUrl) {
    QString url = apiBaseUrl.trimmed();
    if (url.isEmpty())
        url = DefineTable::builtIn().value(QStringLiteral("API_BASE_URL")).trimmed();
    if (url.endsWith(u'/'))
        url.chop(1);
    if (!url.endsWith(kApiSuffix))
        url += kApiSuffix;
    return url;
}

// An unset address is passed on as an empty text, which makes processingBaseUrl() take the
// built-in one.
ProcessingApiConfig ProcessingApiConfig::fromEnvironment(const AppEnvironment& environment) {
    ProcessingApiConfig config;
    config.baseUrl =
        processingBaseUrl(environmentValue(environment, QStringLiteral("API_BASE_URL")).value_or(QString()));
    const std::optional<QString> key = environmentValue(environment, QStringLiteral("QM_API_KEY"));
    if (key && !key->isEmpty())
        config.apiKey = *key;
    return config;
}

ProcessingApiClient::ProcessingApiClient(ProcessingApiConfig config, Clock* clock,
                                         QNetworkAccessManager* network)
    : m_config(std::move(config)) {
    HttpClientOptions http;
    http.baseUrl = m_config.baseUrl;
    http.connectTimeout = m_config.connectTimeout;
    http.receiveTimeout = m_config.receiveTimeout;
    http.sendTimeout = m_config.sendTimeout;
    http.defaultHeaders = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                           {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    // An empty key can still arrive in a config that was not made by fromEnvironment(), so it is
    // tested again here.
    if (m_config.apiKey && !m_config.apiKey->isEmpty())
        http.defaultHeaders.append(
            {QByteArrayLiteral("Authorization"), "Bearer " + m_config.apiKey->toUtf8()});
    http.clock = clock;
    // The options are moved into the pipeline, so everything in them has to be set before this
    // point.
    m_pipeline = std::make_unique<HttpPipeline>(std::move(http), network);
    // The key itself never reaches the log.
    qCInfo(lcApiClient).noquote() << QStringLiteral("ApiClient init — baseUrl=") + m_config.baseUrl +
                                         QStringLiteral(", hasKey=") +
                                         (m_config.apiKey ? QStringLiteral("true") : QStringLiteral("false"));
}

// Defined here because HttpPipeline is only declared in the header, and unique_ptr needs the full
// type to delete it.
ProcessingApiClient::~ProcessingApiClient() = default;

void ProcessingApiClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    if (!m_pipeline)
        throw ProgrammingError("ProcessingApiClient used after dispose()");
    m_pipeline->addInterceptor(std::move(interceptor));
}

// On a disposed client the first call throws, before the retry step is given a null pipeline. That
// step holds a plain pointer to the pipeline, so it must not be used after dispose(). A second
// call would append the whole chain again.
void ProcessingApiClient::addStandardInterceptors(Clock* retryWaitClock) {
    addInterceptor(std::make_shared<BackendReachabilityInterceptor>());
    addInterceptor(std::make_shared<ProcessingRetryInterceptor>(m_pipeline.get(), retryWaitClock));
    addInterceptor(std::make_shared<ExtensionHeadersInterceptor>());
    addInterceptor(std::make_shared<ProcessingLogInterceptor>());
}

// A repeated call does nothing; config() stays readable.
void ProcessingApiClient::dispose() {
    m_pipeline.reset();
}

QCoro::Task<HttpResponse> ProcessingApiClient::post(QString path, QByteArray json,
                                                    ProcessingCallOptions options) {
    HttpRequest request = postRequest(std::move(path), std::move(options));
    request.setBody(std::move(json));
    return send(std::move(request));
}

QCoro::Task<HttpResponse> ProcessingApiClient::postMultipart(QString path,
                                                             std::shared_ptr<QHttpMultiPart> formData,
                                                             ProcessingCallOptions options) {
    HttpRequest request = postRequest(std::move(path), std::move(options));
    request.setMultipartBody(std::move(formData));
    return send(std::move(request));
}

// As this is a coroutine, the ProgrammingError reaches the caller when the task is awaited.
QCoro::Task<HttpResponse> ProcessingApiClient::send(HttpRequest request) {
    if (!m_pipeline)
        throw ProgrammingError("ProcessingApiClient used after dispose()");
    // A processing call is never re-sent, whatever retry step the owner adds.
    request.idempotent = false;
    // Set last, so it replaces a value the caller may have put under this key.
    request.extras.insert(QStringLiteral("_retryCount"), 3);
    std::exception_ptr mapped;
    try {
        co_return co_await m_pipeline->send(std::move(request));
    } catch (const HttpFailure& failure) {
        // Only HttpFailure is translated; other exceptions leave unchanged.
        mapped = mapFailure(failure);
    }
    std::rethrow_exception(mapped);
}

// A body that cannot be read throws here after the call has already been made, and the raw answer
// is lost to the caller; sendProcess() keeps it.
QCoro::Task<ProcessingResponse> ProcessingApiClient::process(ProcessingRequest request) {
    const HttpResponse response = co_await sendProcess(std::move(request));
    co_return ProcessingResponse::fromJson(response.data);
}

QCoro::Task<HttpResponse> ProcessingApiClient::sendProcess(ProcessingRequest request) {
    ProcessingCallOptions options;
    // Overrides the client's general receive limit for this call: by default 120 seconds instead
    // of 30.
    options.limits.receiveTimeout = m_processReceiveTimeout;
    options.extras = {{QStringLiteral("noReceiveTimeoutRetry"), true},
                      {QStringLiteral("linkId"), request.linkId},
                      {QStringLiteral("transactionId"), request.transactionId},
                      {QStringLiteral("callType"), request.callType}};
    HttpResponse response;
    if (request.hasFile()) {
        // Relies on hasFile() being true only when localMediaPath is set. The file is opened
        // before the form is built, so an unreadable one throws StorageException and nothing is
        // sent.
        auto file = std::make_unique<QFile>(*request.localMediaPath);
        if (!file->open(QIODevice::ReadOnly))
            throw StorageException(QStringLiteral("Media file not readable"));
        auto form = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        form->append(formField(QStringLiteral("data"), request.toJsonString()));
        QHttpPart filePart;
        // Only the file name is sent, without its folder. A quote in it would end the quoted value
        // early, so a"b.mp4 is sent as a_b.mp4.
        filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"file\"; filename=\"%1\"")
                               .arg(QFileInfo(*request.localMediaPath).fileName().replace(u'"', u'_')));
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        // The part reads from the device while sending and does not own it, so the file has to
        // stay open until the upload ends.
        filePart.setBodyDevice(file.get());
        // The form becomes the file's owner before the unique_ptr lets go, so the file lives
        // exactly as long as the form and is deleted with it.
        file->setParent(form.get());
        file.release();
        form->append(filePart);
        response = co_await postMultipart(kProcessPath, std::move(form), std::move(options));
    } else {
        response = co_await post(kProcessPath, request.toJsonString(), std::move(options));
    }
    co_return response;
}

} // namespace qm
