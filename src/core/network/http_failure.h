#pragma once

#include "core/errors/http_client_exception.h"
#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <exception>
#include <memory>
#include <optional>

namespace qm {

// A request failure of the HTTP pipeline: what kind, the request as it was sent, the answer when there was
// one (error statuses, a body over the cap), and the error underneath when an interceptor rejected the
// request.
class HttpFailure : public HttpClientException {
public:
    HttpFailure(Kind kind, QString message, HttpRequest request, QUrl url,
                std::optional<HttpResponse> response = {}, std::exception_ptr cause = {});

    const HttpRequest& request() const noexcept { return *m_request; }
    const std::optional<HttpResponse>& response() const noexcept { return *m_response; }
    bool hasResponse() const { return m_response->has_value(); }
    const std::exception_ptr& cause() const noexcept { return m_cause; }
    // The resolved URL of the request (with its query); empty for a rejection before it was resolved.
    const QUrl& url() const noexcept { return m_url; }
    std::optional<int> responseStatus() const;

    // A rejection from a request interceptor: no message of its own, kind unknown, no answer.
    static HttpFailure rejection(HttpRequest request, std::exception_ptr cause);

private:
    // Shared so that copying a failure through the error chain stays cheap.
    std::shared_ptr<const HttpRequest> m_request;
    std::shared_ptr<const std::optional<HttpResponse>> m_response;
    QUrl m_url;
    std::exception_ptr m_cause;
};

} // namespace qm
