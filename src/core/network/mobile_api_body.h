#pragma once

#include <QString>

class QJsonObject;

namespace qm {

struct HttpResponse;

// The answer body as a JSON object: no body throws QuillmereApiException "Empty response body from <path>";
// a body of another JSON type is malformed (MalformedDataException).
QJsonObject requiredBodyObject(const HttpResponse& response, const char* context);

} // namespace qm
