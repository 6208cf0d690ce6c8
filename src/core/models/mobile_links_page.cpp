/*
 * Reads a page of links, taking the rows, their locale texts and the server time from the top
 * level and the paging values from meta, and throws when data or meta is malformed.
 */
#include "core/models/mobile_links_page.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileLinksPage";
}

MobileLinksPage MobileLinksPage::fromJson(const QJsonObject& json) {
    MobileLinksPage page;
    page.m_data = wire::readSyncRows<MobileLinkRecord>(json, "data"_L1, kContext);
    // A link without an owner or id cannot be stored or matched.
    page.m_data.removeIf(
        [](const MobileLinkRecord& link) { return link.id().isEmpty() || link.userId().isEmpty(); });
    // Paging does not depend on the rows kept: if 2 of 50 links are dropped, has_more and
    // next_cursor still stand as sent.
    const QJsonObject meta = wire::pageMeta(json, true, kContext);
    page.m_hasMore = coerceBoolOrNull(meta.value("has_more"_L1));
    page.m_nextCursor = wire::stringOrNull(meta, "next_cursor"_L1, kContext);
    page.m_serverTime = wire::readTimeOrNull(json.value("server_time"_L1));
    page.m_linkLocaleTexts = wire::localeTextMaps(json.value("link_locale_text"_L1));
    page.m_clearedLinkLocaleTextIds = wire::localeTextIdList(json.value("cleared_link_locale_text"_L1));
    return page;
}

} // namespace qm
