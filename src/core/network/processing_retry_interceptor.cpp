/*
 * Decides whether a failed call may be sent again and runs the retries in a loop inside onError.
 * Each turn checks the latest failure, waits, and sends the request straight through the
 * pipeline's transport, ending with an answer or with a failure for the next step. The count of
 * retries lives in the request's extras, not in the object, so calls running side by side do not
 * disturb one another.
 */
#include "core/network/processing_retry_interceptor.h"

#include "core/network/http_pipeline.h"
#include "core/network/retry_policy.h"
#include "core/utils/clock.h"

#include <QLoggingCategory>

namespace qm {

namespace {
Q_LOGGING_CATEGORY(lcApiRetry, "ApiRetry")

using Kind = HttpClientException::Kind;

// A prefix before the last segment does not matter: "/v1/process" matches, while "/process/12" and
// "/reprocess" do not.
bool isProcessPath(const QString& path) {
    return path == QLatin1String("/process") || path.endsWith(QLatin1String("/process"));
}

QString addressOf(const HttpFailure& failure) {
    return failure.url().toString(QUrl::FullyEncoded);
}

// Replaces the earlier failure when the wait was cut short, so the caller sees a cancellation and
// not the old error; the request and address stay the same.
HttpFailure cancelledFailure(const HttpFailure& current) {
    return HttpFailure(Kind::cancel, QStringLiteral("The request was cancelled"), current.request(), current.url());
}
} // namespace

bool entryCreationShouldAutoRetry(const HttpFailure& failure) {
    if (isProcessPath(failure.url().path()))
        return false;
    if (failure.request().isMultipart())
        return false;
    switch (failure.kind()) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
    case Kind::connectionError:
        return true;
    case Kind::badResponse: {
        // A bad response without a status counts as 0 and is final. 500 and 503 are retried, 404
        // is not.
        const int status = failure.responseStatus().value_or(0);
        // Too many requests asks for a later try; every other client error would fail the same way again.
        return status > 499 || status == 429;
    }
    default:
        return false;
    }
}

ProcessingRetryInterceptor::ProcessingRetryInterceptor(HttpPipeline* pipeline, Clock* waitClock)
    : m_pipeline(pipeline), m_waitClock(waitClock) {}

QCoro::Task<HttpErrorOutcome> ProcessingRetryInterceptor::onError(HttpFailure failure) {
    HttpFailure current = std::move(failure);
    const QString attemptKey = QString::fromLatin1(kAttemptKey);
    while (true) {
        // Asked again on every turn, because a retry can fail in another way: a 503 followed by a
        // 404 ends here.
        if (!entryCreationShouldAutoRetry(current))
            co_return HttpErrorOutcome::next(current);
        const int attempt = current.request().extraInt(attemptKey, 0);
        // The order matters: stopOfflineTransportRetry may report the backend unreachable, so it
        // runs only once the other checks have let the failure through.
        if (current.kind() == Kind::cancel || !retry_policy::retryAllowedFor(current) ||
            retry_policy::stopOfflineTransportRetry(current, attempt))
            co_return HttpErrorOutcome::next(current);
        // Attempts 0, 1 and 2 wait 1000, 2000 and 4000 ms and send again; attempt 3 gives up. A
        // caller that presets the count to 3 gets no retry at all.
        if (attempt >= kMaxRetries) {
            qCInfo(lcApiRetry).noquote() << QStringLiteral("Retry exhausted after %1 attempts: %2")
                                                .arg(kMaxRetries)
                                                .arg(addressOf(current));
            co_return HttpErrorOutcome::next(current);
        }
        const std::chrono::milliseconds delay = retry_policy::delayBeforeRetry(attempt);
        qCInfo(lcApiRetry).noquote() << QStringLiteral("Retry %1/%2 in %3ms: %4 (%5)")
                                            .arg(attempt + 1)
                                            .arg(kMaxRetries)
                                            .arg(delay.count())
                                            .arg(addressOf(current))
                                            .arg(HttpClientException::kindName(current.kind()));
        Clock& clock = m_waitClock ? *m_waitClock : m_pipeline->clock();
        // The client (its pipeline, and this step with it) may go while the wait runs: it cancels the
        // request then, and nothing of it is touched afterwards.
        const CancelToken token = current.request().cancelToken;
        co_await retry_policy::waitUnlessCancelled(clock, delay, token);
        // Must stay ahead of the use of m_pipeline below, which may be gone after a cancelled
        // wait.
        if (token.isCancelled())
            co_return HttpErrorOutcome::next(cancelledFailure(current));

        HttpRequest again = current.request();
        again.extras.insert(attemptKey, attempt + 1);
        // Tells stopOfflineTransportRetry that the count was raised by a retry step and not preset
        // by the caller.
        again.extras.insert(retry_policy::resentKey(), true);
        std::optional<HttpResponse> response;
        std::optional<HttpFailure> failed;
        // Exactly one of the two optionals is set after this block. An exception other than
        // HttpFailure is not caught and ends the loop.
        try {
            response.emplace(co_await m_pipeline->transport(std::move(again)));
        } catch (const HttpFailure& e) {
            failed.emplace(e);
        }
        if (response)
            co_return HttpErrorOutcome::resolve(std::move(*response));
        // The next turn reads the count from this failure's request, so the extras set above must
        // travel with it.
        current = std::move(*failed);
    }
}

} // namespace qm
