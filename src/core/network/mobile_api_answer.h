#pragma once

class QJsonObject;

namespace qm {

struct HttpResponse;

namespace mobile_answer {

// The answer body as a JSON object: a missing body throws QuillmereApiException "Empty response body
// from <path>" (MobileApiClient::requiredData); a body of another JSON type throws ProgrammingError.
QJsonObject requiredObject(const HttpResponse& response);

} // namespace mobile_answer

} // namespace qm
