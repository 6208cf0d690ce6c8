#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace qm {

class MobileApiClient;

// The user's registered devices on the server. Failures reach the caller unchanged; those that are not
// QuillmereApiException are logged first (tag "DeviceRemote").
class MobileDeviceRemoteSource {
public:
    virtual ~MobileDeviceRemoteSource();
    virtual QCoro::Task<QList<OrderedJsonObject>> fetchAll() = 0;
    // Sends the device map; gives the device as the server stored it (its id may differ).
    virtual QCoro::Task<OrderedJsonObject> upsert(OrderedJsonObject device) = 0;
};

class MobileDeviceRemoteSourceImpl : public MobileDeviceRemoteSource {
public:
    explicit MobileDeviceRemoteSourceImpl(std::shared_ptr<MobileApiClient> client);
    QCoro::Task<QList<OrderedJsonObject>> fetchAll() override;
    QCoro::Task<OrderedJsonObject> upsert(OrderedJsonObject device) override;

private:
    std::shared_ptr<MobileApiClient> m_client;
};

} // namespace qm
