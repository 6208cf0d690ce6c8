#pragma once

#include <QString>

#include <QCoroTask>

namespace qm {

// The installation's device id for the "X-Quillmere-Device-Id" header; the device identity service
// implements it.
class DeviceIdSource {
public:
    virtual ~DeviceIdSource();

    // The current device id, created on first use when `allowProvision` is true. Throws when no id can be
    // had.
    virtual QCoro::Task<QString> deviceIdForHeaders(bool allowProvision) = 0;
};

} // namespace qm
