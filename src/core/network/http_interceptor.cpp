/*
 * Pass-through defaults for the three phases, so a step overrides only what it needs.
 */
#include "core/network/http_interceptor.h"

namespace qm {

HttpInterceptor::~HttpInterceptor() = default;

QCoro::Task<HttpRequest> HttpInterceptor::onRequest(HttpRequest request) {
    co_return request;
}

QCoro::Task<HttpResponse> HttpInterceptor::onResponse(HttpResponse response) {
    co_return response;
}

QCoro::Task<HttpErrorOutcome> HttpInterceptor::onError(HttpFailure failure) {
    // Unresolved, so after the last step the pipeline throws this failure.
    co_return HttpErrorOutcome::next(std::move(failure));
}

} // namespace qm
