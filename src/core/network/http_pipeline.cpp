#include "core/network/http_pipeline.h"

#include "core/errors/programming_error.h"
#include "core/network/http_failure.h"
#include "core/network/http_interceptor.h"
#include "core/utils/clock.h"

#include <QCoroSignal>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace qm {

namespace {

using Kind = HttpClientException::Kind;
using std::chrono::milliseconds;

std::optional<milliseconds> g_connectTimeoutCap;

struct DeleteLater {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};

// What the signal handlers of one transfer learned; read after the reply has finished.
struct TransferState {
    enum class Phase { connecting, sending, receiving };
    Phase phase = Phase::connecting;
    std::optional<Kind> timedOut;
    milliseconds timedOutAfter{0};
    bool cancelled = false;
    bool overCap = false;
    bool streaming = false; // the body goes to the sink
    bool sinkFailed = false;
    int status = 0;
    qint64 received = 0;
    QByteArray body;
    TimerHandle timer;
};

Kind kindForNetworkError(QNetworkReply::NetworkError error, TransferState::Phase phase) {
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::badCertificate;
    case QNetworkReply::TimeoutError:
        return phase == TransferState::Phase::connecting ? Kind::connectionTimeout : Kind::receiveTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::OperationCanceledError: // aborted by the stack itself, not by us
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    // The connection closed before the answer of a request that is only ever sent once (OneShotBody).
    case QNetworkReply::ContentReSendError:
        return Kind::connectionError;
    default:
        return Kind::unknown;
    }
}

QString timeoutMessage(Kind kind, milliseconds limit) {
    const QString ms = QString::number(limit.count());
    switch (kind) {
    case Kind::connectionTimeout:
        return QStringLiteral("The connection took longer than %1ms and was aborted").arg(ms);
    case Kind::sendTimeout:
        return QStringLiteral("Sending the request took longer than %1ms and was aborted").arg(ms);
    default:
        return QStringLiteral("Receiving the answer took longer than %1ms and was aborted").arg(ms);
    }
}

// The body of a request that must reach the server at most once. Qt's HTTP stack silently sends a request
// again when its connection closes before the first answer byte, which for a POST that creates something can
// create it twice; a sequential, unbuffered body cannot be rewound, so that second send cannot happen and the
// request fails instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_offset);
        if (count <= 0)
            return m_offset >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

// True when the answer announced a body length it did not deliver. Qt drops the length header of an answer it
// decompresses itself, so a length still there counts the bytes read; a HEAD answer and the statuses without
// a body announce a length they never send.
bool endedShortOfItsLength(const QNetworkReply& reply, const QByteArray& verb, qint64 received) {
    if (verb == "HEAD")
        return false;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 204 || status == 304 || (status >= 100 && status < 200))
        return false;
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return false;
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    return received < length.toLongLong();
}

QByteArray verbOf(const HttpRequest& request) {
    return request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUpper();
}

const QString kClientClosed = QStringLiteral("the client was closed");

// Headers that identify or authorise the caller: a request that carries one never follows a redirect.
bool carriesCredentials(const HttpRequest& request, const HttpClientOptions& options) {
    static const QByteArrayView kCredentialHeaders[] = {
        "Authorization", "Proxy-Authorization", "apikey", "Cookie", "X-Quillmere-Device-Id", "X-Machine-ID"};
    for (const QByteArrayView name : kCredentialHeaders) {
        if (request.hasHeader(name))
            return true;
        for (const auto& header : options.defaultHeaders) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

bool isHttpsAddress(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

} // namespace

// What a running request needs of its client; shared with every request so that it outlives the client.
struct HttpPipeline::Core {
    HttpClientOptions options;
    QNetworkAccessManager* network = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownedNetwork;
    bool closed = false;
    // The cancel token of every request still running, by the id of its run.
    std::map<std::uint64_t, CancelToken> running;
    std::uint64_t nextRun = 0;
    std::map<std::uint64_t, HttpPipeline::CancelSource> cancelSources;
    std::uint64_t nextCancelSource = 0;

    QNetworkAccessManager& manager() {
        if (!network) {
            ownedNetwork = std::make_unique<QNetworkAccessManager>();
            network = ownedNetwork.get();
        }
        return *network;
    }
    Clock& clock() const { return options.clock ? *options.clock : Clock::system(); }
};

namespace {

// Keeps one request listed as running for as long as it lives.
class RunningRequest {
public:
    RunningRequest(std::shared_ptr<HttpPipeline::Core> core, CancelToken token) : m_core(std::move(core)) {
        m_id = ++m_core->nextRun;
        m_core->running.emplace(m_id, std::move(token));
    }
    RunningRequest(const RunningRequest&) = delete;
    RunningRequest& operator=(const RunningRequest&) = delete;
    ~RunningRequest() { m_core->running.erase(m_id); }

private:
    std::shared_ptr<HttpPipeline::Core> m_core;
    std::uint64_t m_id = 0;
};

QCoro::Task<HttpResponse> transportOn(std::shared_ptr<HttpPipeline::Core> core, HttpRequest request);

} // namespace

HttpPipeline::HttpPipeline(HttpClientOptions options, QNetworkAccessManager* network)
    : m_core(std::make_shared<Core>()), m_options(m_core->options) {
    m_core->options = std::move(options);
    m_core->network = network;
}

HttpPipeline::~HttpPipeline() {
    m_core->closed = true;
    // Cancelling only queues the aborts and wake-ups: no request resumes inside this destructor.
    auto running = m_core->running;
    for (auto& [id, token] : running)
        token.cancel(kClientClosed);
}

void HttpPipeline::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    m_interceptors.push_back(std::move(interceptor));
}

std::uint64_t HttpPipeline::addCancelSource(CancelSource source) {
    const std::uint64_t id = ++m_core->nextCancelSource;
    m_core->cancelSources.emplace(id, std::move(source));
    return id;
}

void HttpPipeline::removeCancelSource(std::uint64_t id) {
    m_core->cancelSources.erase(id);
}

Clock& HttpPipeline::clock() const {
    return m_core->clock();
}

void HttpPipeline::setConnectTimeoutCap(std::optional<milliseconds> cap) {
    g_connectTimeoutCap = cap;
}

std::optional<milliseconds> HttpPipeline::connectTimeoutCap() {
    return g_connectTimeoutCap;
}

QCoro::Task<HttpResponse> HttpPipeline::send(HttpRequest request) {
    // Nothing below touches `this`: the client may be gone when a step or the transfer resumes.
    const std::shared_ptr<Core> core = m_core;
    HttpRequest current = std::move(request);
    // This run's own token: cancelled by the caller's token, and by the client when it goes away (which ends
    // a transfer or a retry wait of a step at once).
    const CancelToken callerToken = current.cancelToken;
    CancelToken run;
    const CancelToken::Registration forward(
        callerToken, [callerToken, run]() mutable { run.cancel(callerToken.reason()); });
    std::vector<CancelToken::Registration> shared;
    for (const auto& [id, source] : core->cancelSources) {
        if (const std::optional<CancelToken> token = source())
            shared.emplace_back(*token, [token = *token, run]() mutable { run.cancel(token.reason()); });
    }
    current.cancelToken = run;
    // Ended by a shared cancellation before it started: no step sees it. (A caller's own cancelled token takes
    // the usual way, through the steps to the transport, which sends nothing.)
    if (run.isCancelled() && !callerToken.isCancelled()) {
        QString message = QStringLiteral("The request was cancelled");
        if (!run.reason().isEmpty())
            message += QStringLiteral(": ") + run.reason();
        throw HttpFailure(Kind::cancel, message, current, resolveUrl(current));
    }
    const RunningRequest listed(core, run);
    // The chain may change while a request runs (it should not); iterate over a copy.
    const auto interceptors = m_interceptors;
    for (const auto& interceptor : interceptors) {
        if (core->closed)
            break;
        if (interceptor->phases() & HttpInterceptor::requestPhase)
            current = co_await interceptor->onRequest(std::move(current));
    }

    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    try {
        response.emplace(co_await transportOn(core, std::move(current)));
    } catch (const HttpFailure& e) {
        failure.emplace(e);
    }
    // The steps of a client that went away may hold on to it: none runs again.
    if (core->closed) {
        if (failure && failure->kind() == Kind::cancel)
            throw *failure;
        throw HttpFailure(Kind::cancel, QStringLiteral("The request was cancelled: ") + kClientClosed,
                          response ? response->request : failure->request(),
                          response ? response->url : failure->url());
    }

    if (response) {
        for (const auto& interceptor : interceptors) {
            if (interceptor->phases() & HttpInterceptor::responsePhase) {
                HttpResponse next = co_await interceptor->onResponse(std::move(*response));
                response.emplace(std::move(next));
            }
        }
        co_return std::move(*response);
    }

    for (const auto& interceptor : interceptors) {
        if (!(interceptor->phases() & HttpInterceptor::errorPhase))
            continue;
        HttpErrorOutcome outcome = co_await interceptor->onError(*failure);
        if (core->closed && !outcome.isResolved() && outcome.failure().kind() != Kind::cancel)
            throw HttpFailure(Kind::cancel, QStringLiteral("The request was cancelled: ") + kClientClosed,
                              outcome.failure().request(), outcome.failure().url());
        if (outcome.isResolved())
            co_return std::move(outcome.response());
        failure.emplace(outcome.failure());
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpPipeline::transport(HttpRequest request) {
    return transportOn(m_core, std::move(request));
}

namespace {

QCoro::Task<HttpResponse> transportOnce(std::shared_ptr<HttpPipeline::Core> core, HttpRequest request);

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request, and, for a client that allows it and a request without credentials, the redirects it is
// answered with: each to an address the client accepts, at most maxRedirects of them. Everything else of
// the request (method, headers, limits, sink) goes to the new address unchanged; its query is part of the
// address. A refused or surplus redirect fails as a bad response carrying the 3xx answer.
QCoro::Task<HttpResponse> transportOn(std::shared_ptr<HttpPipeline::Core> core, HttpRequest request) {
    const HttpClientOptions& options = core->options;
    const bool follow = options.maxRedirects > 0 && !carriesCredentials(request, options);
    HttpRequest current = std::move(request);
    for (int redirects = 0;; ++redirects) {
        std::optional<HttpFailure> failure;
        try {
            co_return co_await transportOnce(core, current);
        } catch (const HttpFailure& e) {
            failure.emplace(e);
        }
        const std::optional<int> status = failure->responseStatus();
        if (!follow || !status || !isFollowedRedirect(*status) || current.cancelToken.isCancelled())
            throw *failure;
        const auto location = failure->response()->header("Location");
        const QUrl target = failure->url().resolved(QUrl(QString::fromUtf8(location.value_or(QByteArray()))));
        const bool allowed =
            location && target.isValid() &&
            (options.redirectAllowed ? options.redirectAllowed(target) : isHttpsAddress(target));
        if (!allowed || redirects >= options.maxRedirects) {
            throw HttpFailure(
                Kind::badResponse,
                allowed ? QStringLiteral("Too many redirects")
                        : QStringLiteral("A redirect to an address that is not allowed was refused"),
                failure->request(), failure->url(), *failure->response());
        }
        current.path = target.toString(QUrl::FullyEncoded);
        current.query.clear();
    }
}

QCoro::Task<HttpResponse> transportOnce(std::shared_ptr<HttpPipeline::Core> core, HttpRequest request) {
    const HttpRequest sent = std::move(request);
    const HttpClientOptions& m_options = core->options;
    const QUrl url = sent.resolvedUrl(m_options.baseUrl);
    // A path that no URL can hold is a fault of the caller, not a failure to retry.
    if (!url.isValid() || url.host().isEmpty())
        throw ProgrammingError("Invalid request URL: " + url.toString().toStdString());
    if (sent.cancelToken.isCancelled())
        throw HttpFailure(Kind::cancel, QStringLiteral("The request was cancelled"), sent, url);

    QNetworkRequest networkRequest(url);
    for (const auto& [name, value] : m_options.defaultHeaders) {
        // A multipart body brings its own content type with the boundary.
        if (sent.isMultipart() && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        if (!sent.hasHeader(name))
            networkRequest.setRawHeader(name, value);
    }
    for (const auto& [name, value] : sent.headers)
        networkRequest.setRawHeader(name, value);
    // Qt would follow up to 50 redirects to any host, copying every header: a redirect is an answer here,
    // and only transportOn follows one, when the client allows it.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);

    const HttpRequestOptions& limits = sent.options;
    milliseconds connectLimit = limits.connectTimeout.value_or(m_options.connectTimeout);
    if (g_connectTimeoutCap && g_connectTimeoutCap->count() > 0 &&
        (connectLimit.count() <= 0 || *g_connectTimeoutCap < connectLimit))
        connectLimit = *g_connectTimeoutCap;
    const milliseconds sendLimit = limits.sendTimeout.value_or(m_options.sendTimeout);
    const milliseconds receiveLimit = limits.receiveTimeout.value_or(m_options.receiveTimeout);
    const qint64 cap = limits.maxBodyBytes.value_or(m_options.maxBodyBytes);
    QIODevice* const sink = sent.bodySink.get();

    const QByteArray verb = verbOf(sent);
    // Handed to the reply below: an aborted reply may still read from its body until the reply is deleted,
    // which is later than the end of this frame.
    std::unique_ptr<OneShotBody> oneShotBody;
    QNetworkReply* created = nullptr;
    QNetworkAccessManager& manager = core->manager();
    const auto sendOnce = [&](const QByteArray& bytes) {
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        oneShotBody = std::make_unique<OneShotBody>(bytes);
        return manager.sendCustomRequest(networkRequest, verb, oneShotBody.get());
    };
    switch (sent.bodyKind()) {
    case HttpRequest::BodyKind::multipart:
        created = manager.sendCustomRequest(networkRequest, verb, sent.multipart().get());
        break;
    case HttpRequest::BodyKind::bytes:
        if (sent.isIdempotent())
            created = manager.sendCustomRequest(networkRequest, verb, sent.bodyBytes());
        else
            created = sendOnce(sent.bodyBytes());
        break;
    case HttpRequest::BodyKind::none:
        if (verb == "GET")
            created = manager.get(networkRequest);
        else if (verb == "HEAD") // as a custom verb Qt would wait for the body that Content-Length announces
            created = manager.head(networkRequest);
        else if (sent.isIdempotent())
            created = manager.sendCustomRequest(networkRequest, verb);
        else // an empty body that cannot be rewound keeps even a bodiless POST from being sent twice
            created = sendOnce(QByteArray());
        break;
    }
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(created);
    if (oneShotBody)
        oneShotBody.release()->setParent(created);
    // The same holds for a multipart body: the reply keeps it alive until it is deleted.
    if (created && sent.bodyKind() == HttpRequest::BodyKind::multipart)
        QObject::connect(created, &QObject::destroyed, [keep = sent.multipart()] {});
    QNetworkReply* const raw = reply.get();

    Clock& timers = core->clock();
    TransferState state;
    // The handlers below reference this frame; they disconnect when it ends, before the reply is deleted.
    QObject handlers;
    // Aborting emits finished, which resumes this coroutine; queue it so that never happens inside a
    // callback of the reply or the clock.
    const auto stop = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    const std::weak_ptr<const void> clockAlive = timers.lifetime();
    const auto arm = [&state, &timers, &clockAlive, stop](milliseconds limit, Kind kind) {
        // A cancelled transfer arms nothing: its client (and with it the clock) may be gone already.
        if (limit.count() <= 0 || state.cancelled || clockAlive.expired()) {
            state.timer.cancel();
            return;
        }
        state.timer = timers.schedule(limit, [&state, stop, limit, kind] {
            state.timedOut = kind;
            state.timedOutAfter = limit;
            stop();
        });
    };
    // The first sign of a live connection ends the connect limit.
    const auto enterReceiving = [&state, &arm, receiveLimit] {
        state.phase = TransferState::Phase::receiving;
        arm(receiveLimit, Kind::receiveTimeout);
    };

    arm(connectLimit, Kind::connectionTimeout);
    const CancelToken::Registration cancelRegistration(sent.cancelToken, [&state, stop] {
        state.cancelled = true;
        // Now, while the clock surely lives: the client that cancels on closing may be followed by its clock
        // before the aborted reply gets to finish.
        state.timer.cancel();
        stop();
    });

    QObject::connect(raw, &QNetworkReply::uploadProgress, &handlers, [&](qint64 bytesSent, qint64) {
        if (bytesSent <= 0 || state.phase == TransferState::Phase::receiving)
            return;
        state.phase = TransferState::Phase::sending;
        arm(sendLimit, Kind::sendTimeout);
    });
    QObject::connect(raw, &QNetworkReply::requestSent, &handlers, [&] {
        if (state.phase != TransferState::Phase::receiving)
            enterReceiving();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &handlers, [&] {
        enterReceiving();
        state.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        state.streaming = sink && state.status >= 200 && state.status <= 299;
        if (sent.onResponseHead)
            sent.onResponseHead(state.status, raw->rawHeaderPairs());
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            state.overCap = true;
            stop();
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, &handlers, [&] {
        if (state.overCap || state.cancelled || state.timedOut)
            return;
        enterReceiving();
        const QByteArray chunk = raw->readAll();
        state.received += chunk.size();
        if (state.received > cap) {
            state.overCap = true;
            state.body.clear();
            stop();
            return;
        }
        if (state.streaming) {
            if (sink->write(chunk) != chunk.size()) {
                state.sinkFailed = true;
                stop();
            }
        } else {
            state.body += chunk;
        }
    });

    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    state.timer.cancel();

    // Whatever is still buffered (readyRead may not have run for the last chunk).
    if (!state.overCap && !state.cancelled && !state.timedOut && raw->bytesAvailable() > 0) {
        const QByteArray rest = raw->readAll();
        state.received += rest.size();
        if (state.received > cap)
            state.overCap = true;
        else if (state.streaming && sink->write(rest) != rest.size())
            state.sinkFailed = true;
        else if (!state.streaming)
            state.body += rest;
    }

    if (state.cancelled) {
        QString message = QStringLiteral("The request was cancelled");
        if (!sent.cancelToken.reason().isEmpty())
            message += QStringLiteral(": ") + sent.cancelToken.reason();
        throw HttpFailure(Kind::cancel, message, sent, url);
    }
    if (state.timedOut)
        throw HttpFailure(*state.timedOut, timeoutMessage(*state.timedOut, state.timedOutAfter), sent, url);

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (!statusAttribute.isValid()) {
        const Kind kind = kindForNetworkError(error, state.phase);
        const QString text = error == QNetworkReply::ContentReSendError
                                 ? QStringLiteral("The connection closed before the answer came")
                                 : raw->errorString();
        throw HttpFailure(kind, text.isEmpty() ? QStringLiteral("Connection failed") : text, sent, url);
    }

    HttpResponse response;
    response.statusCode = statusAttribute.toInt();
    response.statusMessage =
        QString::fromUtf8(raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    response.headers = raw->rawHeaderPairs();
    response.bodySize = state.received;
    response.request = sent;
    response.url = url;

    if (state.overCap) {
        throw HttpFailure(Kind::badResponse,
                          QStringLiteral("The answer body is larger than the limit of %1 bytes").arg(cap),
                          sent, url, std::move(response));
    }
    if (state.sinkFailed) {
        throw HttpFailure(Kind::unknown,
                          QStringLiteral("Writing the answer body failed: ") + sink->errorString(), sent,
                          url);
    }
    if (error != QNetworkReply::NoError && response.statusCode >= 200 && response.statusCode <= 299) {
        // The answer started but the connection broke before its end.
        throw HttpFailure(kindForNetworkError(error, state.phase), raw->errorString(), sent, url);
    }
    if (response.statusCode >= 200 && response.statusCode <= 299 && endedShortOfItsLength(*raw, verb, state.received)) {
        // Qt reports some connections that close in the middle of the body as a finished answer: the part
        // would pass for the whole (a download stored cut off, a JSON answer read from half its text).
        throw HttpFailure(Kind::connectionError,
                          QStringLiteral("The connection closed before the whole answer arrived (%1 of %2 bytes)")
                              .arg(state.received)
                              .arg(raw->header(QNetworkRequest::ContentLengthHeader).toLongLong()),
                          sent, url);
    }

    response.body = std::move(state.body);
    if (sent.decodeBody && !state.streaming)
        response.data = HttpResponse::decodeBody(response.body);
    else
        response.data = QJsonValue(QJsonValue::Null);

    if (!response.isSuccess()) {
        QString message =
            QStringLiteral("The request failed with status ") + QString::number(response.statusCode);
        if (!response.statusMessage.isEmpty())
            message += u' ' + response.statusMessage;
        throw HttpFailure(Kind::badResponse, message, sent, url, std::move(response));
    }
    co_return response;
}

} // namespace

} // namespace qm
