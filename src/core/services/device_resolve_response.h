#pragma once

#include <QCoroTask>
#include <QString>

class QJsonObject;

namespace qm {

class MobileApiClient;

// The server's answer to a device resolution: the id this installation is to use from now on.
struct DeviceResolveResponse {
    QString deviceId;

    // Reads "device_id" and "platform" (texts, required), "device_name" (text or null) and "bound" (a flag);
    // keeps only the id. A missing or mistyped required value is malformed: MalformedDataException.
    static DeviceResolveResponse fromJson(const QJsonObject& json);
};

// POST root + "/api/v1/devices/resolve" through the mobile client: "platform" always, "existing_device_id"
// and "device_name" only when not empty. Sent once (never retried); failures leave as QuillmereApiException.
QCoro::Task<DeviceResolveResponse> postDevicesResolve(MobileApiClient& client, QString deviceName,
                                                      QString existingDeviceId, QString platform);

} // namespace qm
