/*
 * Sends the requests for links, tags, categories and teams and turns the answers into models or
 * exceptions. A public call builds an HttpRequest and hands it to execute(), which runs it through
 * the pipeline: request steps add headers and token, and an error step refreshes the token or
 * waits and sends again. A failure that survives this is logged and rethrown as an ExtApiException
 * kind, while an answer of the wrong shape raises MalformedDataException. The steps and the client
 * share one Shared object, which must have its resolver and bridge before the pipeline is built.
 */
#include "core/extension/ext_api_client.h"

#include "core/errors/malformed_data_exception.h"
#include "core/extension/ext_api_exception.h"
#include "core/extension/extension_bridge.h"
#include "core/network/access_token_resolver.h"
#include "core/network/access_token_source.h"
#include "core/network/backend_reachability_interceptor.h"
#include "core/network/http_failure.h"
#include "core/network/http_interceptor.h"
#include "core/network/http_pipeline.h"
#include "core/network/retry_policy.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace qm {

namespace {

const QString kTag = QStringLiteral("ExtApiClient");
const QString kExtSuffix = QStringLiteral("/api/v1/ext");
const QString kApiSuffix = QStringLiteral("/api/v1");
// Doubles as a marker: execute() compares the parsed message with this text to learn that the body
// held nothing readable, so both uses must keep the same constant.
const QString kFallbackMessage = QStringLiteral("Request could not be processed");
// Kept in the request's extras, because a re-send is a new pass through the pipeline and the step
// itself holds no state per request.
const QString kRetryCountKey = QStringLiteral("_retryCount");
const QString kAuthRefreshRetriedKey = QStringLiteral("_authRefreshRetried");
// Crash reports get the server's message only this long: answers may echo user content.
constexpr qsizetype kReportedMessageChars = 200;

// A 401 gets here only when the refresh gave no token or its one re-send is already spent.
bool isNeverRetried(int status) {
    return status == 401 || status == 403 || status == 404 || status == 409 || status == 422 || status == 429;
}

bool isRetriedStatus(int status) {
    return status == 500 || status == 502 || status == 503 || status == 504;
}

// Turns a JSON value into text, with null and undefined both giving an empty string, so callers
// need just one emptiness check. Numbers use up to 17 significant digits, enough to keep a double
// exact: 42 gives "42". Objects and arrays become compact JSON.
QString nonNullText(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(value.isObject()
                                 ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

// All or nothing: one item that is not an object fails the whole list instead of being skipped. A
// missing key arrives as undefined and is refused as "not a list" too; an empty array gives an
// empty list.
QList<QJsonObject> objectList(const QJsonValue& value, const char* what) {
    if (!value.isArray())
        throw MalformedDataException(QStringLiteral("extension answer: ") + QLatin1String(what) + QStringLiteral(" is not a list"));
    QList<QJsonObject> objects;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject())
            throw MalformedDataException(QStringLiteral("extension answer: an item of ") + QLatin1String(what) + QStringLiteral(" is not an object"));
        objects.append(item.toObject());
    }
    return objects;
}

QString bearerOf(const HttpRequest& request) {
    const auto header = request.header("Authorization");
    if (!header || !header->startsWith("Bearer "))
        return {};
    // Seven is the length of "Bearer " with its space. The empty result for other headers makes
    // forceRefresh() ask for a current token instead of reporting a rejected one.
    return QString::fromUtf8(header->mid(7));
}

} // namespace

// --- shared state and the token ---------------------------------------------------------------------------

struct ExtApiClient::Shared {
    // May be null; both token functions then act as if there were no session.
    std::shared_ptr<AccessTokenSource> tokens;
    std::shared_ptr<AccessTokenResolver> resolver;
    std::shared_ptr<ExtensionBridge> bridge;
    // The outer optional tells whether the bridge was asked, the inner one what it answered.
    std::optional<std::optional<QString>> machineId;

    // Asks the bridge once and remembers the answer, even when it threw or gave an empty id, so
    // later requests do not ask again.
    std::optional<QString> resolveMachineId() {
        if (!machineId) {
            std::optional<QString> id;
            try {
                id = bridge->machineId();
            } catch (const std::exception&) {
            }
            // The conditional has the type std::optional<QString>, so the assignment fills the
            // outer optional even without an id. Assigning a bare std::nullopt would clear it and
            // the bridge would be asked at each request.
            machineId = (id && !id->isEmpty()) ? id : std::nullopt;
        }
        return *machineId;
    }

    // Best effort: a bridge that cannot store the token must not fail the request or the refresh
    // that obtained it.
    void syncExtensionToken(const QString& token) const {
        try {
            bridge->storeAccessToken(token);
        } catch (const std::exception&) {
        }
    }
};

namespace {

// Returns the new token, or empty when the session cannot refresh or the resolver gave none. A
// throw from the resolver is not caught here. The arguments are taken by value because the
// coroutine may outlive the caller's variables while it is suspended.
QCoro::Task<QString> forceRefresh(std::shared_ptr<ExtApiClient::Shared> shared, QString rejectedToken) {
    const std::optional<AccessTokenSnapshot> session =
        shared->tokens ? shared->tokens->currentSession() : std::nullopt;
    if (!session || !session->hasRefreshToken) {
        AppLogger::log(QStringLiteral("Extension token refresh skipped: no refresh token in current session"),
                       kTag);
        co_return QString();
    }
    AppLogger::log(QStringLiteral("Refreshing extension access token after auth challenge"), kTag);
    // The resolver shares one refresh between every caller (and every client of the session), and hands
    // out the session's newer token when another caller already refreshed it.
    QString token;
    // Without a rejected token there is nothing to compare with the session's, so the resolver is
    // simply asked for a usable one.
    if (rejectedToken.isEmpty()) {
        const AccessTokenResolver::Token resolved = co_await shared->resolver->accessToken();
        token = resolved.value;
    } else {
        token = co_await shared->resolver->tokenAfterRejection(rejectedToken);
    }
    if (token.isEmpty()) {
        AppLogger::ErrorOptions options;
        options.errorText = QStringLiteral("no token after refresh");
        AppLogger::error(QStringLiteral("Extension token refresh failed"), kTag, options);
        co_return QString();
    }
    // The extension gets the new token before the caller does, so the copy it holds follows the
    // session.
    shared->syncExtensionToken(token);
    AppLogger::log(QStringLiteral("Extension access token refreshed successfully"), kTag);
    co_return token;
}

// Tries three sources in order: the session's unexpired token, a refresh of the session, then the
// token held by the extension. An expired session without a refresh token therefore goes straight
// to the third. An empty result means that none had one.
QCoro::Task<QString> resolveAccessToken(std::shared_ptr<ExtApiClient::Shared> shared) {
    const std::optional<AccessTokenSnapshot> session =
        shared->tokens ? shared->tokens->currentSession() : std::nullopt;
    if (session) {
        if (!session->isExpired && !session->accessToken.isEmpty()) {
            shared->syncExtensionToken(session->accessToken);
            co_return session->accessToken;
        }
        if (session->hasRefreshToken) {
            // No token was rejected here, it merely expired or is empty, hence the empty argument.
            const QString refreshed = co_await forceRefresh(shared, QString());
            if (!refreshed.isEmpty())
                co_return refreshed;
        }
    }
    // Also reached when the refresh came back empty, but not when it threw: that leaves this
    // function and AuthStep catches it.
    std::optional<QString> extensionToken;
    try {
        extensionToken = shared->bridge->getToken();
    } catch (const std::exception&) {
    }
    co_return extensionToken.value_or(QString());
}

// Replaces the failure being handled when the request was cancelled meanwhile, so that the caller
// sees a cancellation and not the earlier 401 or 503.
HttpFailure cancelledFailure(const HttpFailure& current) {
    return HttpFailure(HttpClientException::Kind::cancel, QStringLiteral("The request was cancelled"),
                       current.request(), current.url());
}

} // namespace

// --- chain steps ----------------------------------------------------------------------------------------

class ExtApiClient::AuthStep final : public HttpInterceptor {
public:
    explicit AuthStep(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    unsigned phases() const override { return requestPhase; }

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        // A copy in the coroutine's own frame keeps the state alive across the co_await, even if
        // this step is destroyed meanwhile.
        const std::shared_ptr<Shared> shared = m_shared;
        request.setHeader("X-Source-Type", "browser_extension");
        if (const auto machineId = shared->resolveMachineId())
            request.setHeader("X-Machine-ID", machineId->toUtf8());
        request.setHeader("X-Browser-Name", "chrome");
        QString token;
        try {
            token = co_await resolveAccessToken(shared);
        } catch (const std::exception&) {
            // The request goes out without a token; the server's 401 then drives the refresh.
        }
        // With no token the headers stay as they are, so an Authorization header already on the
        // request is not replaced by an empty one.
        if (!token.isEmpty())
            request.setHeader("Authorization", "Bearer " + token.toUtf8());
        co_return request;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Adds the device id when the bridge has one. Unlike the machine id it is read anew for each
// request, and a throwing bridge or an empty id just leaves the header out.
class ExtApiClient::DeviceIdStep final : public HttpInterceptor {
public:
    explicit DeviceIdStep(std::shared_ptr<ExtensionBridge> bridge) : m_bridge(std::move(bridge)) {}
    unsigned phases() const override { return requestPhase; }

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        std::optional<QString> deviceId;
        try {
            deviceId = m_bridge->deviceId();
        } catch (const std::exception&) {
        }
        if (deviceId && !deviceId->isEmpty())
            request.setHeader("X-Quillmere-Device-Id", deviceId->toUtf8());
        co_return request;
    }

private:
    std::shared_ptr<ExtensionBridge> m_bridge;
};

// Holds the pipeline only to re-send through it, and only while the request's token is not cancelled:
// the client's pipeline cancels every request it still runs when it goes away.
class ExtApiClient::RetryStep final : public HttpInterceptor {
public:
    RetryStep(std::shared_ptr<Shared> shared, HttpPipeline* pipeline, Clock* waitClock)
        : m_shared(std::move(shared)), m_pipeline(pipeline), m_waitClock(waitClock) {}
    unsigned phases() const override { return errorPhase; }

    // Decides between passing the failure on and sending again. The checks run from the most final
    // to the most general: cancelled, offline, rejected token, hopeless 500, spent retries,
    // status. Whatever passes them all waits and is sent again with a higher count.
    QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure) override {
        // Held in the coroutine's frame because `request` below refers into it and is still read
        // after the waits.
        const HttpFailure current = std::move(failure);
        const HttpRequest& request = current.request();
        const int retryCount = request.extraInt(kRetryCountKey, 0);
        if (current.kind() == HttpClientException::Kind::cancel)
            co_return HttpErrorOutcome::next(current);
        if (retry_policy::stopOfflineTransportRetry(current, retryCount))
            co_return HttpErrorOutcome::next(current);

        const std::optional<int> status = current.responseStatus();
        // A rejected token: one shared refresh and one immediate re-send; a second 401 passes on.
        if (status == 401 && !request.extraBool(kAuthRefreshRetriedKey)) {
            const QString token = co_await forceRefresh(m_shared, bearerOf(request));
            // Must come before resend(): once the request is cancelled the pipeline may be gone,
            // and m_pipeline must not be touched.
            if (request.cancelToken.isCancelled())
                co_return HttpErrorOutcome::next(cancelledFailure(current));
            // An empty token falls through to the checks below, where 401 counts as never retried
            // and is passed on.
            if (!token.isEmpty()) {
                HttpRequest again = request;
                again.setHeader("Authorization", "Bearer " + token.toUtf8());
                // The flag allows one refresh per request. The retry count is left alone, so a 503
                // after the refresh still has all its retries.
                again.extras.insert(kAuthRefreshRetriedKey, true);
                co_return co_await resend(std::move(again));
            }
        }
        // This 500 is passed on at once although its status is otherwise retried. The text is
        // lower-cased first, so a detail of "Personal workspace missing" matches.
        if (status == 500 && current.hasResponse() &&
            readFastApiErrorMessage(current.response()->data)
                .toLower()
                .contains(QLatin1String("personal workspace missing")))
            co_return HttpErrorOutcome::next(current);
        // The count starts at 0, so with a limit of three the counts 0, 1 and 2 lead to another
        // send and 3 passes the failure on.
        if (retryCount >= retry_policy::maxRetries)
            co_return HttpErrorOutcome::next(current);
        if (status && isNeverRetried(*status))
            co_return HttpErrorOutcome::next(current);
        // An answer outside the retried statuses, such as 400, ends here. A failure without an
        // answer goes on to the wait.
        if (current.hasResponse() && !(status && isRetriedStatus(*status)))
            co_return HttpErrorOutcome::next(current);

        Clock& clock = m_waitClock ? *m_waitClock : Clock::system();
        // The delay is chosen by the count before it is raised, so the first wait uses 0.
        co_await retry_policy::waitUnlessCancelled(clock, retry_policy::delayBeforeRetry(retryCount),
                                                   request.cancelToken);
        // The wait also ends early on a cancel, and then the pipeline may no longer exist, so this
        // check must stay ahead of the re-send.
        if (request.cancelToken.isCancelled())
            co_return HttpErrorOutcome::next(cancelledFailure(current));
        HttpRequest again = request;
        again.extras.insert(kRetryCountKey, retryCount + 1);
        again.extras.insert(retry_policy::resentKey(), true);
        co_return co_await resend(std::move(again));
    }

private:
    // Sends through the whole pipeline and turns the thrown HttpFailure back into an outcome for
    // the chain. Other exceptions are not caught. After the try block exactly one of the two
    // optionals is set.
    QCoro::Task<HttpErrorOutcome> resend(HttpRequest request) {
        std::optional<HttpResponse> response;
        std::optional<HttpFailure> failure;
        try {
            response.emplace(co_await m_pipeline->send(std::move(request)));
        } catch (const HttpFailure& e) {
            failure.emplace(e);
        }
        if (response)
            co_return HttpErrorOutcome::resolve(std::move(*response));
        co_return HttpErrorOutcome::next(std::move(*failure));
    }

    std::shared_ptr<Shared> m_shared;
    // Not owned: the pipeline itself holds this step.
    HttpPipeline* m_pipeline;
    // May be null, in which case onError() takes the system clock.
    Clock* m_waitClock;
};

// --- client ---------------------------------------------------------------------------------------------

ExtApiClient::ExtApiClient(const QString& baseUrl, std::shared_ptr<AccessTokenSource> tokens, Options options)
    : m_root(stripToRoot(baseUrl)), m_shared(std::make_shared<Shared>()) {
    // Copied, not moved, because the resolver made below may still need the pointer.
    m_shared->tokens = tokens;
    m_shared->resolver = options.tokenResolver;
    m_shared->bridge = options.bridge;
    if (!m_shared->resolver)
        m_shared->resolver = std::make_shared<AccessTokenResolver>(std::move(tokens));
    // Has to precede the pipeline setup: DeviceIdStep gets its own copy of the bridge pointer and
    // would not see a later default.
    if (!m_shared->bridge)
        m_shared->bridge = std::make_shared<ExtensionBridge>();

    HttpClientOptions http;
    http.baseUrl = extBase();
    http.connectTimeout = options.connectTimeout;
    http.receiveTimeout = options.receiveTimeout;
    http.defaultHeaders = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    http.clock = options.clock;
    m_pipeline = std::make_unique<HttpPipeline>(std::move(http), options.network);
    m_pipeline->addInterceptor(std::make_shared<AuthStep>(m_shared));
    m_pipeline->addInterceptor(std::make_shared<DeviceIdStep>(m_shared->bridge));
    m_pipeline->addInterceptor(std::make_shared<BackendReachabilityInterceptor>());
    // Takes the raw pointer of the pipeline it is added to, so the pipeline must already exist.
    // Its clock falls back from retryClock to clock.
    m_pipeline->addInterceptor(std::make_shared<RetryStep>(
        m_shared, m_pipeline.get(), options.retryClock ? options.retryClock : options.clock));
}

// Defined here because the header only forward-declares HttpPipeline, and the unique_ptr needs the
// complete type to delete it.
ExtApiClient::~ExtApiClient() = default;

// At most one suffix is removed, so "host/api/v1/ext/" and "host/api/v1" both give "host", and
// extBase() can append its own suffix without doubling it.
QString ExtApiClient::stripToRoot(const QString& baseUrl) {
    QString root = baseUrl.trimmed();
    if (root.endsWith(u'/'))
        root.chop(1);
    if (root.endsWith(kExtSuffix))
        root.chop(kExtSuffix.size());
    else if (root.endsWith(kApiSuffix))
        root.chop(kApiSuffix.size());
    return root;
}

// " pt-BR " gives "pt". Blank text or a value that starts with "-" leaves an empty first part and
// counts as absent.
std::optional<QString> ExtApiClient::normalizeExtCatalogueLocale(const std::optional<QString>& value) {
    if (!value || value->isEmpty() || *value == u"system")
        return std::nullopt;
    const QString first = value->trimmed().toLower().section(u'-', 0, 0);
    if (first.isEmpty())
        return std::nullopt;
    return first;
}

QString ExtApiClient::extBase() const {
    return m_root + kExtSuffix;
}

HttpPipeline& ExtApiClient::pipeline() {
    return *m_pipeline;
}

// Returns the inner task directly and gives it a copy of the shared pointer, so the refresh itself
// does not depend on this client staying alive.
QCoro::Task<QString> ExtApiClient::forceRefreshAccessToken(QString rejectedToken) {
    return forceRefresh(m_shared, std::move(rejectedToken));
}

// Tries the shapes in turn: a text detail, a list of validation items, a structured error, then a
// plain message beside it. What fits none of them gives the fallback text.
QString ExtApiClient::readFastApiErrorMessage(const QJsonValue& body) {
    if (!body.isObject())
        return kFallbackMessage;
    const QJsonValue detail = body.toObject().value(QLatin1String("detail"));
    if (detail.isString() && !detail.toString().isEmpty())
        return detail.toString();
    // The first item with a non-empty "msg" wins. If no item has one, the array is not an object
    // either and the next check returns the fallback.
    if (detail.isArray()) {
        for (const QJsonValue& item : detail.toArray()) {
            if (!item.isObject())
                continue;
            const QString text = nonNullText(item.toObject().value(QLatin1String("msg")));
            if (!text.isEmpty())
                return text;
        }
    }
    if (!detail.isObject())
        return kFallbackMessage;
    const QJsonObject detailObject = detail.toObject();
    const QJsonValue error = detailObject.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QLatin1String("message"));
        if (!message.isNull() && !message.isUndefined()) {
            QString text = nonNullText(message);
            // The incident id is appended for reference: message "Save failed" with id 42 reads
            // "Save failed (ref: 42)".
            const QString incident = nonNullText(error.toObject().value(QLatin1String("incident_id")));
            if (!incident.isEmpty())
                text += QStringLiteral(" (ref: ") + incident + u')';
            return text;
        }
    }
    // Reached when "error" is not an object, for instance a bare code, or is an object without a
    // message.
    const QString message = nonNullText(detailObject.value(QLatin1String("message")));
    return message.isEmpty() ? kFallbackMessage : message;
}

// Needs an object at "detail" and at "error" inside it. toObject() of another type yields an empty
// object, so the lookups may run before the type checks. A numeric code 12 comes back as "12", a
// blank one as absent.
std::optional<QString> ExtApiClient::readFastApiErrorCode(const QJsonValue& body) {
    const QJsonValue detail = body.toObject().value(QLatin1String("detail"));
    const QJsonValue error = detail.toObject().value(QLatin1String("error"));
    if (!body.isObject() || !detail.isObject() || !error.isObject())
        return std::nullopt;
    const QString code = nonNullText(error.toObject().value(QLatin1String("code"))).trimmed();
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

// The single way out for the requests of this client: returns the answer, or logs the failure and
// throws the exception that fits its status. Errors other than HttpFailure pass through untouched.
QCoro::Task<HttpResponse> ExtApiClient::execute(HttpRequest request) {
    std::optional<HttpFailure> failed;
    try {
        co_return co_await m_pipeline->send(std::move(request));
    } catch (const HttpFailure& failure) {
        failed.emplace(failure);
    }
    const HttpFailure& failure = *failed;
    const std::optional<int> status = failure.responseStatus();
    // Without an answer the body is null, which yields the fallback message and no code.
    const QJsonValue body = failure.hasResponse() ? failure.response()->data : QJsonValue();
    const QString message = readFastApiErrorMessage(body);
    const std::optional<QString> code = readFastApiErrorCode(body);

    // The report carries the status, the code and a cut message: never the whole answer body.
    AppLogger::ErrorOptions report;
    // Code and message go in through one two-argument arg() call, which replaces both at once.
    // Chained calls would treat a "%3" inside the server's code as a placeholder.
    report.errorText = failure.hasResponse() ? QStringLiteral("status=%1 code=%2 message=%3")
                                                   .arg(status.value_or(0))
                                                   .arg(code.value_or(QStringLiteral("none")),
                                                        message.left(kReportedMessageChars))
                                             : failure.message().left(kReportedMessageChars);
    // The query is dropped from the logged URL because it can carry cursors and workspace ids.
    AppLogger::error(QStringLiteral("API ") + QString::fromLatin1(failure.request().method) + u' ' +
                         failure.url().toString(QUrl::RemoveQuery) + QStringLiteral(" → HTTP ") +
                         (status ? QString::number(*status) : QStringLiteral("network")),
                     kTag, report);

    // The body is empty here, so the transport's own message is the useful one.
    if (!status)
        throw ExtApiNetworkException(failure.message());
    switch (*status) {
    case 401:
        throw ExtApiUnauthorizedException();
    case 403:
        // This code alone gets its own type, so callers can tell a lost membership from other
        // refusals, which keep their code in the plain exception.
        if (code == u"workspace_access_revoked")
            throw ExtApiWorkspaceAccessRevokedException(message);
        throw ExtApiException(message, 403, code);
    // The types for 404, 409 and 429 carry fixed texts; the server's wording goes only to the log
    // above.
    case 404:
        throw ExtApiNotFoundException();
    case 409:
        throw ExtApiDuplicateUrlException();
    case 429:
        throw ExtApiRateLimitException();
    case 422:
    case 500:
    case 502:
    case 503:
        throw ExtApiException(message, *status);
    default:
        break;
    }
    // For the remaining statuses, such as 400, the server's text comes first, then the HTTP
    // client's message, then "Request failed".
    QString generic = message;
    if (generic == kFallbackMessage)
        generic = failure.message().isEmpty() ? QStringLiteral("Request failed") : failure.message();
    throw ExtApiException(generic, *status);
}

// Refuses only null and undefined. A body that is, say, an array passes, but the callers'
// toObject() makes it an empty object and objectList() then reports the missing "data".
QJsonValue ExtApiClient::requiredData(const HttpResponse& response) {
    if (response.data.isNull() || response.data.isUndefined())
        throw ExtApiException(QStringLiteral("Empty response body from ") + response.request.path,
                              response.statusCode);
    return response.data;
}

QCoro::Task<ExtLinksPage> ExtApiClient::getLinks(int limit, QString cursor, bool isPrivate,
                                                 QString sourceType, QString workspaceId) {
    HttpRequest request("GET", QStringLiteral("/links"));
    request.query.append({QStringLiteral("limit"), QString::number(limit)});
    // Empty arguments are left out of the query instead of being sent as empty values.
    if (!cursor.isEmpty())
        request.query.append({QStringLiteral("cursor"), cursor});
    // The filter is sent only when true; false adds no parameter, so it does not ask for public
    // links alone.
    if (isPrivate)
        request.query.append({QStringLiteral("is_private"), QStringLiteral("true")});
    if (!sourceType.isEmpty())
        request.query.append({QStringLiteral("source_type"), sourceType});
    if (!workspaceId.isEmpty())
        request.query.append({QStringLiteral("workspace_id"), workspaceId});
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = requiredData(response).toObject();

    ExtLinksPage page;
    for (const QJsonObject& link : objectList(body.value(QLatin1String("data")), "\"data\""))
        page.data.append(ExtLinkModel::fromJson(link));
    // A missing or null "meta" is accepted and leaves nextCursor absent; another type that is not
    // an object is an error.
    const QJsonValue meta = body.value(QLatin1String("meta"));
    if (meta.isObject()) {
        const QJsonValue next = meta.toObject().value(QLatin1String("next_cursor"));
        if (next.isString())
            page.nextCursor = next.toString();
        else if (!next.isNull() && !next.isUndefined())
            throw MalformedDataException(QStringLiteral("extension answer: \"next_cursor\" is not a text"));
        // Checked for its type but not stored in the page.
        const QJsonValue pageLimit = meta.toObject().value(QLatin1String("limit"));
        // toInteger() gives 0 for a number with a fraction, so 20.5 differs from it and is
        // refused, while 20 passes. The text "20" is refused as well.
        if (!pageLimit.isNull() && !pageLimit.isUndefined() &&
            !(pageLimit.isDouble() && pageLimit.toDouble() == double(pageLimit.toInteger())))
            throw MalformedDataException(QStringLiteral("extension answer: \"limit\" is not an integer"));
    } else if (!meta.isUndefined() && !meta.isNull()) {
        throw MalformedDataException(QStringLiteral("extension answer: \"meta\" is not an object"));
    }
    co_return page;
}

// An absent or null "data" is an error here, unlike the null that getCategories() accepts.
QCoro::Task<QList<ExtTagModel>> ExtApiClient::getTags(QString workspaceId) {
    HttpRequest request("GET", QStringLiteral("/tags"));
    if (!workspaceId.isEmpty())
        request.query.append({QStringLiteral("workspace_id"), workspaceId});
    const HttpResponse response = co_await execute(std::move(request));
    QList<ExtTagModel> tags;
    for (const QJsonObject& tag :
         objectList(requiredData(response).toObject().value(QLatin1String("data")), "\"data\""))
        tags.append(ExtTagModel::fromJson(tag));
    co_return tags;
}

QCoro::Task<QList<ExtCategoryModel>> ExtApiClient::getCategories() {
    std::optional<QString> locale;
    // The locale is optional: a throwing bridge or an unusable value leaves it absent, and the
    // request then asks for "en".
    try {
        locale = normalizeExtCatalogueLocale(m_shared->bridge->catalogueLocale());
    } catch (const std::exception&) {
    }
    HttpRequest request("GET", QStringLiteral("/global-categories"));
    request.query.append({QStringLiteral("locale"), locale.value_or(QStringLiteral("en"))});
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonValue data = requiredData(response).toObject().value(QLatin1String("data"));
    QList<ExtCategoryModel> categories;
    // Null means no categories. A missing key is undefined, not null, and still fails in
    // objectList().
    if (data.isNull())
        co_return categories;
    for (const QJsonObject& category : objectList(data, "\"data\""))
        categories.append(ExtCategoryModel::fromJson(category));
    co_return categories;
}

QCoro::Task<QList<QJsonObject>> ExtApiClient::listTeams() {
    // Built from the root because the team list lies outside the extension base that the other
    // requests are relative to.
    HttpRequest request("GET", m_root + QStringLiteral("/api/v1/mobile/teams"));
    const HttpResponse response = co_await execute(std::move(request));
    co_return objectList(requiredData(response).toObject().value(QLatin1String("data")), "\"data\"");
}

} // namespace qm
