#pragma once

#include "core/network/http_interceptor.h"

namespace qm {

// The traffic log of the processing client under the tag "ApiClient": "→ <method> <uri>" per request,
// "← <status> <uri>" per answer and an error "✗ <kind> <uri> — <message>" per failure. Bodies and headers
// never reach the log (the bearer key travels in a header); a failure adds only the error code of the answer
// and a message cut to a few hundred characters.
class ProcessingLogInterceptor final : public HttpInterceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
    QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure) override;

    // The failure line without its "✗ " mark.
    static QString failureLine(const HttpFailure& failure);
};

} // namespace qm
