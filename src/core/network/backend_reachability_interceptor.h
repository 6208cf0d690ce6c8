#pragma once

#include "core/network/http_interceptor.h"

namespace qm {

// Reports the backend reachable for every answer below status 500 that reaches the response phase.
class BackendReachabilityInterceptor final : public HttpInterceptor {
public:
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
    unsigned phases() const override { return responsePhase; }
};

} // namespace qm
