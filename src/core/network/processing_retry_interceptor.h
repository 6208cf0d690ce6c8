#pragma once

#include "core/network/http_interceptor.h"

namespace qm {

class Clock;
class HttpPipeline;

// Whether a failed call of the processing client may be sent again: never a call to "/process" (costly, and
// the server may already be working on it) nor a multipart upload; otherwise after a time-out, a connection
// error, a 5xx answer or 429. Any other 4xx answer is final, as are certificate failures and cancellations.
bool entryCreationShouldAutoRetry(const HttpFailure& failure);

// The retry step of the processing client: re-sends a call that entryCreationShouldAutoRetry allows up to
// three times, after 1, 2 and 4 seconds, straight through the transport (no other step sees the retries).
// The number of retries made travels in the request's extras under "_retryAttempt". A transport failure on
// a retry reports the backend unreachable and ends the retries.
class ProcessingRetryInterceptor final : public HttpInterceptor {
public:
    static constexpr int kMaxRetries = 3;
    static constexpr const char* kAttemptKey = "_retryAttempt";

    // `pipeline` is the client's own (it owns this step); a null clock waits on the pipeline's.
    explicit ProcessingRetryInterceptor(HttpPipeline* pipeline, Clock* waitClock = nullptr);

    QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure) override;
    unsigned phases() const override { return errorPhase; }

private:
    HttpPipeline* m_pipeline;
    Clock* m_waitClock;
};

} // namespace qm
