/*
 * Builds request failures and reads the status back from the stored answer, if there is one.
 */
#include "core/network/http_failure.h"

namespace qm {

// The base is initialised first, so the status is read from `response` before a later initialiser
// moves it away.
HttpFailure::HttpFailure(Kind kind, QString message, HttpRequest request, QUrl url,
                         std::optional<HttpResponse> response, std::exception_ptr cause)
    : HttpClientException(kind, std::move(message),
                          response ? std::optional<int>(response->statusCode) : std::nullopt),
      m_request(std::make_shared<const HttpRequest>(std::move(request))),
      m_response(std::make_shared<const std::optional<HttpResponse>>(std::move(response))),
      m_url(std::move(url)), m_cause(std::move(cause)) {}

std::optional<int> HttpFailure::responseStatus() const {
    // The constructor allocates the optional even without an answer, so a missing answer is an
    // empty optional.
    if (!m_response->has_value())
        return std::nullopt;
    return (*m_response)->statusCode;
}

HttpFailure HttpFailure::rejection(HttpRequest request, std::exception_ptr cause) {
    return HttpFailure(Kind::unknown, QString(), std::move(request), QUrl(), std::nullopt, std::move(cause));
}

} // namespace qm
