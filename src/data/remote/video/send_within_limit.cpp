/*
 * Races one pipeline request against a timer that cancels it, and turns that cancellation into a
 * time-out failure for the caller.
 */
#include "data/remote/video/send_within_limit.h"

#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/utils/clock.h"

namespace qm {

QCoro::Task<HttpResponse> sendWithinLimit(HttpPipeline* pipeline, HttpRequest request,
                                          std::chrono::milliseconds limit) {
    request.options.connectTimeout = limit;
    request.options.receiveTimeout = limit;
    const CancelToken deadline;
    // Replaces a token that the caller may have set in the request.
    request.cancelToken = deadline;
    bool expired = false;
    const TimerHandle timer = pipeline->clock().schedule(limit, [deadline, &expired] {
        expired = true;
        CancelToken token = deadline;
        token.cancel(QStringLiteral("time limit"));
    });
    try {
        co_return co_await pipeline->send(request);
    } catch (const HttpFailure& failure) {
        // `expired` tells the timer's cancellation from others; failures of another kind pass
        // unchanged even when the timer has fired.
        if (!expired || failure.kind() != HttpClientException::Kind::cancel)
            throw;
        throw HttpFailure(HttpClientException::Kind::receiveTimeout,
                          QStringLiteral("No complete answer within %1 ms").arg(limit.count()),
                          failure.request(), failure.url());
    }
}

} // namespace qm
