/*
 * Unwraps an answer whose whole body must be a JSON object, leaving the missing-body check to
 * MobileApiClient::requiredData() and itself rejecting arrays, strings, numbers and booleans.
 */
#include "core/network/mobile_api_body.h"

#include "core/errors/malformed_data_exception.h"
#include "core/network/http_response.h"
#include "core/network/mobile_api_client.h"

#include <QJsonObject>

namespace qm {

QJsonObject requiredBodyObject(const HttpResponse& response, const char* context) {
    const QJsonValue data = MobileApiClient::requiredData(response);
    if (!data.isObject())
        throw MalformedDataException(QLatin1String(context) + QStringLiteral(": expected a JSON object as the answer body"));
    return data.toObject();
}

} // namespace qm
