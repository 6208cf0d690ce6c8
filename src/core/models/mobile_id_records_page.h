#pragma once

#include "core/models/mobile_data_page.h"
#include "core/models/mobile_id_record.h"

namespace qm {

// A page of ids of deleted rows.
using MobileIdRecordsPage = MobileDataPage<MobileIdRecord>;

} // namespace qm
