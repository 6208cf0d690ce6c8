/*
 * Returns the data of an answer as a JSON object; anything else, an array or text for example,
 * throws an exception that names the request path.
 */
#include "core/network/mobile_api_answer.h"

#include "core/errors/malformed_data_exception.h"
#include "core/network/http_response.h"
#include "core/network/mobile_api_client.h"

#include <QJsonObject>

namespace qm::mobile_answer {

QJsonObject requiredObject(const HttpResponse& response) {
    const QJsonValue data = MobileApiClient::requiredData(response);
    if (!data.isObject())
        throw MalformedDataException(QStringLiteral("%1: the answer must be a JSON object").arg(response.request.path));
    return data.toObject();
}

} // namespace qm::mobile_answer
