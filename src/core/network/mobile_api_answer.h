#pragma once

#include "core/network/http_request.h"
#include "core/network/mobile_api_client.h"

#include <QCoroTask>
#include <QJsonObject>

namespace qm {

struct HttpResponse;

namespace mobile_answer {

// The answer body as a JSON object: a missing body throws QuillmereApiException "Empty response body
// from <path>" (MobileApiClient::requiredData); a body of another JSON type throws MalformedDataException.
QJsonObject requiredObject(const HttpResponse& response);

// Sends the request and reads the answer object as `Answer`.
template <typename Answer> QCoro::Task<Answer> read(MobileApiClient& client, HttpRequest request) {
    const HttpResponse response = co_await client.execute(std::move(request));
    co_return Answer::fromJson(requiredObject(response));
}

} // namespace mobile_answer

} // namespace qm
