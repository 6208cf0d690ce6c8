#pragma once

#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QCoroTask>

#include <variant>

namespace qm {

// What an error hook decided: pass a failure on to the next hook (the same one or a replacement), or resolve
// the request with an answer that the caller receives as its result.
class HttpErrorOutcome {
public:
    static HttpErrorOutcome next(HttpFailure failure) { return HttpErrorOutcome(std::move(failure)); }
    static HttpErrorOutcome resolve(HttpResponse response) { return HttpErrorOutcome(std::move(response)); }

    bool isResolved() const { return std::holds_alternative<HttpResponse>(m_value); }
    const HttpFailure& failure() const { return std::get<HttpFailure>(m_value); }
    HttpResponse& response() { return std::get<HttpResponse>(m_value); }

private:
    explicit HttpErrorOutcome(HttpFailure failure) : m_value(std::move(failure)) {}
    explicit HttpErrorOutcome(HttpResponse response) : m_value(std::move(response)) {}
    std::variant<HttpFailure, HttpResponse> m_value;
};

// One step of a client's chain. Each phase runs the steps in the order they were added; a step that has
// nothing to do in a phase keeps the default, which passes the value on.
// - onRequest returns the request to send. Throwing rejects it: the request is not sent, later steps and the
//   error phase do not see it, and the caller gets the exception (throw HttpFailure::rejection(...) for a
//   request failure).
// - onResponse returns the answer to pass on; it sees only successful answers (statuses 200 to 299).
// - onError sees every request failure: error statuses, time-outs, transport failures, cancellation.
// Every parameter is taken by value: the steps are coroutines.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor();

    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request);
    virtual QCoro::Task<HttpResponse> onResponse(HttpResponse response);
    virtual QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure);

    // Lets the pipeline skip a phase without entering a coroutine.
    enum Phase : unsigned { requestPhase = 1, responsePhase = 2, errorPhase = 4 };
    virtual unsigned phases() const { return requestPhase | responsePhase | errorPhase; }
};

} // namespace qm
