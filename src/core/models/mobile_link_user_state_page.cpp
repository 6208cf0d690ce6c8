#include "core/models/mobile_link_user_state_page.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileLinkUserStatePage MobileLinkUserStatePage::fromJson(const QJsonObject& json) {
    constexpr const char* kContext = "MobileLinkUserStatePage";
    MobileLinkUserStatePage page;
    const QJsonArray items = wire::arrayOrEmpty(json, "records"_L1, kContext);
    page.m_records.reserve(items.size());
    for (const auto& item : items)
        page.m_records.push_back(
            MobileLinkUserStateRecord::fromJson(wire::itemObject(item, "records"_L1, kContext)));
    page.m_serverTime = coerceDateTimeOrNull(json.value("server_time"_L1));
    return page;
}

} // namespace qm
