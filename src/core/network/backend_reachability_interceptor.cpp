/*
 * Passes each response on unchanged and reports the backend up for statuses 1 to 499: a 404
 * counts, a 503 reports nothing.
 */
#include "core/network/backend_reachability_interceptor.h"

#include "core/network/backend_transport_reporter.h"

namespace qm {

QCoro::Task<HttpResponse> BackendReachabilityInterceptor::onResponse(HttpResponse response) {
    if (response.statusCode > 0 && response.statusCode < 500)
        BackendTransportReporter::report(true);
    co_return response;
}

} // namespace qm
