/*
 * Decides what happens when a request of the pipeline fails: pass the failure on, refresh the
 * token and send again at once, or wait and send again. onError goes through its checks in a fixed
 * order, and resend puts the chosen copy back through the same pipeline. The progress of a chain
 * of attempts travels in the extras of the request, as a retry count and a flag for the used
 * refresh, so the object itself keeps no state per request.
 */
#include "core/network/mobile_api_retry_interceptor.h"

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/access_token_resolver.h"
#include "core/network/http_pipeline.h"
#include "core/network/retry_policy.h"
#include "core/utils/clock.h"


namespace qm {

namespace {

using Kind = HttpClientException::Kind;

bool isNeverRetried(int status) {
    return status == 401 || status == 403 || status == 404 || status == 413 || status == 422;
}

bool isRetriedStatus(int status) {
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// Keeps the request and address of the failed attempt but changes the kind, so the caller sees a
// cancellation and not the 401 or 503 that came before it.
HttpFailure cancelledFailure(const HttpFailure& current) {
    return HttpFailure(Kind::cancel, QStringLiteral("The request was cancelled"), current.request(),
                       current.url());
}

// Cuts off the seven characters of "Bearer ", so "Bearer abc" gives "abc". A missing header or
// another scheme gives an empty string, which makes onError skip the refresh.
QString bearerToken(const HttpRequest& request) {
    const auto header = request.header("Authorization");
    if (!header || !header->startsWith("Bearer "))
        return {};
    return QString::fromUtf8(header->mid(7));
}

} // namespace

MobileApiRetryInterceptor::MobileApiRetryInterceptor(HttpPipeline* pipeline,
                                                     std::shared_ptr<AccessTokenResolver> resolver,
                                                     Clock* waitClock, LocalDevDiagLog* diagLog)
    : m_pipeline(pipeline), m_resolver(std::move(resolver)), m_waitClock(waitClock), m_diagLog(diagLog) {}

QCoro::Task<HttpErrorOutcome> MobileApiRetryInterceptor::resend(HttpRequest request) {
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    // A failed send becomes a result here, so both ways out return an HttpErrorOutcome. Exceptions
    // of other types still reach the awaiting caller.
    try {
        response.emplace(co_await m_pipeline->send(std::move(request)));
    } catch (const HttpFailure& e) {
        failure.emplace(e);
    }
    if (response)
        co_return HttpErrorOutcome::resolve(std::move(*response));
    co_return HttpErrorOutcome::next(std::move(*failure));
}

QCoro::Task<HttpErrorOutcome> MobileApiRetryInterceptor::onError(HttpFailure failure) {
    // Kept in the coroutine's frame, because `request` refers into it and is still read after the
    // suspensions below.
    const HttpFailure current = std::move(failure);
    const HttpRequest& request = current.request();

    // Uploads are never re-sent.
    if (request.isMultipart())
        co_return HttpErrorOutcome::next(current);
    const int retryCount = request.extraInt(QString::fromLatin1(retryCountKey), 0);
    if (current.kind() == Kind::cancel)
        co_return HttpErrorOutcome::next(current);

    const std::optional<int> status = current.responseStatus();

    // A rejected token: one shared refresh and one immediate re-send, not counted as a retry.
    const QString authRefreshRetried = QString::fromLatin1(authRefreshRetriedKey);
    // This stands before the idempotency check, so a rejected POST is sent again too. The copy
    // carries the flag, so its own 401 skips this block.
    if (status == 401 && m_resolver && !request.extraBool(authRefreshRetried)) {
        const QString rejected = bearerToken(request);
        if (!rejected.isEmpty()) {
            const QString token = co_await m_resolver->tokenAfterRejection(rejected);
            // A closed client cancels its requests; its pipeline must not be used any more.
            if (request.cancelToken.isCancelled())
                co_return HttpErrorOutcome::next(cancelledFailure(current));
            if (!token.isEmpty() && token != rejected) {
                HttpRequest again = request;
                again.extras.insert(authRefreshRetried, true);
                co_return co_await resend(std::move(again));
            }
        }
    }

    if (retry_policy::stopOfflineTransportRetry(current, retryCount))
        co_return HttpErrorOutcome::next(current);
    // A request that creates something is sent once: a lost answer must not create it twice.
    if (!request.isIdempotent())
        co_return HttpErrorOutcome::next(current);
    // The count is of retries already made: with a limit of three, 0, 1 and 2 go on and 3 ends
    // here.
    if (retryCount >= retry_policy::maxRetries)
        co_return HttpErrorOutcome::next(current);
    if (status && isNeverRetried(*status))
        co_return HttpErrorOutcome::next(current);
    // A status in neither list, such as 400, ends here. A failure without a status skips both
    // checks and goes on to the wait.
    if (status && !isRetriedStatus(*status))
        co_return HttpErrorOutcome::next(current);

    const std::chrono::milliseconds wait = retry_policy::delayBeforeRetry(retryCount);
    LocalDevDiagLog& log = m_diagLog ? *m_diagLog : LocalDevDiagLog::instance();
    log.add(DevDiagCategory::Communication, QStringLiteral("MobileSync"),
            QStringLiteral("Retry %1/%2 %3 after %4ms (%5)")
                .arg(retryCount + 1)
                .arg(retry_policy::maxRetries)
                // The path only: the diagnostics log never shows an address's query.
                .arg(current.url().path(QUrl::FullyEncoded))
                .arg(wait.count())
                .arg(HttpClientException::kindName(current.kind())));

    Clock& clock = m_waitClock ? *m_waitClock : Clock::system();
    co_await retry_policy::waitUnlessCancelled(clock, wait, request.cancelToken);
    // Cancellation can end the wait early, so the token is checked again before anything is sent.
    if (request.cancelToken.isCancelled())
        co_return HttpErrorOutcome::next(cancelledFailure(current));

    HttpRequest again = request;
    // Without the raised count, the next failure would look like the first one and the retries
    // would not end.
    again.extras.insert(QString::fromLatin1(retryCountKey), retryCount + 1);
    again.extras.insert(retry_policy::resentKey(), true);
    co_return co_await resend(std::move(again));
}

} // namespace qm
