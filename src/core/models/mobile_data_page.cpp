#include "core/models/mobile_data_page.h"

#include "core/models/mobile_device_record.h"
#include "core/models/mobile_global_category_record.h"
#include "core/models/mobile_id_record.h"
#include "core/models/wire_json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

template <typename Record> MobileDataPage<Record> MobileDataPage<Record>::fromJson(const QJsonObject& json) {
    constexpr const char* kContext = "MobileDataPage";
    QList<Record> data = wire::readRecords<Record>(json, "data"_L1, kContext);
    wire::pageMeta(json, false, kContext);
    return MobileDataPage(std::move(data));
}

template class MobileDataPage<MobileIdRecord>;
template class MobileDataPage<MobileDeviceRecord>;
template class MobileDataPage<MobileGlobalCategoryRecord>;

} // namespace qm
