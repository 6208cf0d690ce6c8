#include "core/network/mobile_api_auth_interceptor.h"

#include "core/network/access_token_resolver.h"
#include "core/network/mobile_api_retry_interceptor.h"

namespace qm {

MobileApiAuthInterceptor::MobileApiAuthInterceptor(std::shared_ptr<AccessTokenResolver> resolver)
    : m_resolver(std::move(resolver)) {}

QCoro::Task<HttpRequest> MobileApiAuthInterceptor::onRequest(HttpRequest request) {
    HttpRequest next = std::move(request);
    AccessTokenResolver::Token token;
    try {
        if (m_resolver)
            token = co_await m_resolver->accessToken();
    } catch (...) {
        // Authentication never fails a request here: it goes out without a token and the server answers.
        token = {};
    }
    if (token.value.isEmpty()) {
        // A re-sent request must not keep a token from an earlier attempt when the session is gone.
        next.removeHeader("Authorization");
    } else {
        next.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.value.toUtf8());
        // A token fresh from a refresh is not refreshed again when the server rejects it.
        if (token.refreshed)
            next.extras.insert(QString::fromLatin1(MobileApiRetryInterceptor::authRefreshRetriedKey), true);
    }
    co_return next;
}

} // namespace qm
