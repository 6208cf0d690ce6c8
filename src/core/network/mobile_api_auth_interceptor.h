#pragma once

#include "core/network/http_interceptor.h"

#include <memory>

namespace qm {

class AccessTokenResolver;

// Puts "Authorization: Bearer <token>" on every request when there is a token; signed out, or when a refresh
// fails, the request goes out without it. Never fails a request.
class MobileApiAuthInterceptor final : public HttpInterceptor {
public:
    explicit MobileApiAuthInterceptor(std::shared_ptr<AccessTokenResolver> resolver);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    unsigned phases() const override { return requestPhase; }

private:
    std::shared_ptr<AccessTokenResolver> m_resolver;
};

} // namespace qm
