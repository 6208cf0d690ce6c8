/*
 * Asks the server which device id to use and checks the answer before handing the id on.
 * postDevicesResolve() builds the request and unwraps the reply, and fromJson() validates more
 * fields than it keeps, so a malformed answer fails here and not later in a caller.
 */
#include "core/services/device_resolve_response.h"

#include "core/errors/malformed_data_exception.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/json_coerce.h"

#include <QJsonObject>

namespace qm {

namespace {
QString requiredText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    // A missing key gives an undefined value and fails this test too; an empty text passes.
    if (!value.isString())
        throw MalformedDataException(QStringLiteral("DeviceResolveResponse: \"%1\" is not a string").arg(QLatin1String(key)));
    return value.toString();
}
} // namespace

DeviceResolveResponse DeviceResolveResponse::fromJson(const QJsonObject& json) {
    DeviceResolveResponse response;
    response.deviceId = requiredText(json, "device_id");
    // Called for its check alone; the text is not kept.
    requiredText(json, "platform");
    const QJsonValue name = json.value(QLatin1String("device_name"));
    // An absent name and an explicit null are both accepted, while a number, for example, is
    // malformed.
    if (!name.isString() && !name.isNull() && !name.isUndefined())
        throw MalformedDataException(QStringLiteral("DeviceResolveResponse: \"device_name\" is not a string"));
    coerceBool(json.value(QLatin1String("bound")));
    return response;
}

QCoro::Task<DeviceResolveResponse> postDevicesResolve(MobileApiClient& client, QString deviceName,
                                                      QString existingDeviceId, QString platform) {
    QJsonObject body{{QStringLiteral("platform"), platform}};
    // An empty text means "not known", so the key is left out instead of being sent with an empty
    // value.
    if (!existingDeviceId.isEmpty())
        body.insert(QStringLiteral("existing_device_id"), existingDeviceId);
    if (!deviceName.isEmpty())
        body.insert(QStringLiteral("device_name"), deviceName);
    HttpRequest request(QByteArrayLiteral("POST"), client.deviceResolveUrl());
    request.setJsonBody(body);
    const HttpResponse response = co_await client.execute(std::move(request));
    const QJsonValue data = MobileApiClient::requiredData(response);
    // Data that is not an object turns into an empty one, which fromJson() then rejects because
    // "device_id" is missing.
    co_return DeviceResolveResponse::fromJson(data.toObject());
}

} // namespace qm
