#pragma once

#include "core/models/mobile_data_page.h"
#include "core/models/mobile_global_category_record.h"

namespace qm {

// A page of the global category catalogue (its "server_time" is not kept).
using MobileGlobalCategoriesPage = MobileDataPage<MobileGlobalCategoryRecord>;

} // namespace qm
