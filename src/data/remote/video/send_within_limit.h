#pragma once

#include <QCoroTask>

#include <chrono>

namespace qm {

class HttpPipeline;
class HttpRequest;
struct HttpResponse;

// Sends through the pipeline with one limit for the whole exchange, on the pipeline's clock: a server that
// trickles its answer cannot stretch it. Running out fails with the receive time-out kind.
QCoro::Task<HttpResponse> sendWithinLimit(HttpPipeline* pipeline, HttpRequest request,
                                          std::chrono::milliseconds limit);

} // namespace qm
