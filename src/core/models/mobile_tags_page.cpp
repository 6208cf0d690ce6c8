/*
 * Reads a page of tags with its paging values, throwing when data or meta is malformed.
 */
#include "core/models/mobile_tags_page.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileTagsPage";
}

MobileTagsPage MobileTagsPage::fromJson(const QJsonObject& json) {
    MobileTagsPage page;
    page.m_data = wire::readSyncRows<MobileTagRecord>(json, "data"_L1, kContext);
    const QJsonObject meta = wire::pageMeta(json, true, kContext);
    // The paging values come from meta, while server_time sits at the top level beside data.
    page.m_hasMore = coerceBoolOrNull(meta.value("has_more"_L1));
    // Empty when the server sent no cursor; a cursor of another type throws.
    page.m_nextCursor = wire::stringOrNull(meta, "next_cursor"_L1, kContext);
    page.m_serverTime = wire::readTimeOrNull(json.value("server_time"_L1));
    return page;
}

} // namespace qm
