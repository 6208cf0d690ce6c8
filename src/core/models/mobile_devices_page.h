#pragma once

#include "core/models/mobile_data_page.h"
#include "core/models/mobile_device_record.h"

namespace qm {

// A page of the user's registered devices.
using MobileDevicesPage = MobileDataPage<MobileDeviceRecord>;

} // namespace qm
