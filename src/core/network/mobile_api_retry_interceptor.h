#pragma once

#include "core/network/http_interceptor.h"

#include <memory>

namespace qm {

class AccessTokenResolver;
class Clock;
class HttpPipeline;
class LocalDevDiagLog;

// The last step of the mobile client: re-sends an idempotent request after 429, 500, 502, 503, 504 or a
// transport failure, at most three times, after 1, 2 and 4 seconds; a transport failure on a retry reports
// the backend unreachable and ends the retries. A request that is not idempotent (a POST that creates,
// copies, moves, invites, merges, imports or processes), a multipart upload and a cancelled request are never
// re-sent. A 401 to a request whose token did not come from a refresh gets one (shared) refresh and one
// immediate re-send; a second 401 passes on.
class MobileApiRetryInterceptor final : public HttpInterceptor {
public:
    // `pipeline` is the client's own (it owns this step); `resolver` may be null (no refresh on 401);
    // null clock and log: the system clock and the process-wide diagnostic log.
    MobileApiRetryInterceptor(HttpPipeline* pipeline, std::shared_ptr<AccessTokenResolver> resolver,
                              Clock* waitClock, LocalDevDiagLog* diagLog);

    QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure) override;
    unsigned phases() const override { return errorPhase; }

    static constexpr const char* retryCountKey = "_retryCount";
    static constexpr const char* authRefreshRetriedKey = "_authRefreshRetried";

private:
    QCoro::Task<HttpErrorOutcome> resend(HttpRequest request);

    HttpPipeline* m_pipeline;
    std::shared_ptr<AccessTokenResolver> m_resolver;
    Clock* m_waitClock;
    LocalDevDiagLog* m_diagLog;
};

} // namespace qm
