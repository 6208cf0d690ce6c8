#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace qm {

class Clock;
class HttpInterceptor;

// Settings of one HTTP client; per-request options override the limits.
struct HttpClientOptions {
    // Text that relative request paths are appended to; may be empty when every request is absolute.
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{10'000};
    // Zero: no send limit.
    std::chrono::milliseconds sendTimeout{0};
    // Zero: no receive limit.
    std::chrono::milliseconds receiveTimeout{30'000};
    // Headers of every request, added under the request's own (a request header of the same name wins).
    QList<std::pair<QByteArray, QByteArray>> defaultHeaders;
    qint64 maxBodyBytes = 64LL * 1024 * 1024;
    // Every limit runs on this clock; null means the system clock.
    Clock* clock = nullptr;
    // Redirects followed per request. Zero (the default): none, a 3xx answer is a failure carrying its
    // status, so no header of ours (a bearer token, a key, the device id) ever reaches an address the
    // request did not name. Only a client of credential-free downloads sets it, and even then a request that
    // carries a credential header follows no redirect.
    int maxRedirects = 0;
    // The addresses a redirect may lead to; null: https addresses only.
    std::function<bool(const QUrl&)> redirectAllowed;
};

// The HTTP client that every client of the application's backends is built on: a QNetworkAccessManager with
// an interceptor chain, per-request limits on our own clock, a body cap and cancellation.
//
// Answers with statuses 200 to 299 are successes; every other status (a redirect included, unless the client
// follows redirects) is delivered to the error phase as a failure of the kind badResponse, carrying the
// answer. A request that is not idempotent reaches the server at most once, with or without a body. Transport
// failures map to connectionError (refused, reset, host not found, closed early), badCertificate (TLS), the
// time-out kinds of the limits, cancel, or unknown.
//
// Lives on the thread that uses it (the UI thread); not copyable. The manager is created lazily unless one is
// given, and is shared by every request of this client.
//
// Requests may outlive the client: destroying it cancels every request still running (on the wire, in a step
// or in a retry wait), each then fails with the cancel kind without running any further step of the chain,
// and what a running request still needs (limits, the manager and its reply) stays alive until it has ended.
class HttpPipeline {
public:
    explicit HttpPipeline(HttpClientOptions options = {}, QNetworkAccessManager* network = nullptr);
    ~HttpPipeline();
    HttpPipeline(const HttpPipeline&) = delete;
    HttpPipeline& operator=(const HttpPipeline&) = delete;

    // Appends a step at the end of the chain.
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // A cancellation that the client's user does not pass with each request: every request sent while the
    // source is added takes the token it gives at that moment (none: nothing), so cancelling that token ends
    // those requests, and a request sent once it is cancelled fails at once, before any step runs.
    using CancelSource = std::function<std::optional<CancelToken>()>;
    std::uint64_t addCancelSource(CancelSource source);
    void removeCancelSource(std::uint64_t id);

    // Runs the whole chain: request phase, transport, then response or error phase. Throws HttpFailure (or
    // whatever a step threw). Re-sending from an error step calls this again with the updated request.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Only the transport: no interceptor sees the request. Throws HttpFailure.
    QCoro::Task<HttpResponse> transport(HttpRequest request);

    const HttpClientOptions& options() const { return m_options; }
    Clock& clock() const;
    QUrl resolveUrl(const HttpRequest& request) const { return request.resolvedUrl(m_options.baseUrl); }

    // A process-wide upper bound for every connect limit (the desktop proxy's connection time-out); unset:
    // none. Applies to requests started afterwards.
    static void setConnectTimeoutCap(std::optional<std::chrono::milliseconds> cap);
    static std::optional<std::chrono::milliseconds> connectTimeoutCap();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
    const HttpClientOptions& m_options;
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
};

} // namespace qm
