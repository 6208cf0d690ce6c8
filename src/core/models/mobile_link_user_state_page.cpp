/*
 * Builds a page of read states from its JSON object; a bad record fails the whole page with an
 * exception, whereas an unreadable server_time only leaves the time empty.
 */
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
    page.m_records = wire::readSyncRows<MobileLinkUserStateRecord>(json, "records"_L1, kContext);
    page.m_serverTime = wire::readTimeOrNull(json.value("server_time"_L1));
    return page;
}

} // namespace qm
