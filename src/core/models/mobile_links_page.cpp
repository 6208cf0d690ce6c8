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
    const QJsonArray items = wire::arrayOrEmpty(json, "data"_L1, kContext);
    const QJsonObject meta = wire::pageMeta(json, true, kContext);
    page.m_data.reserve(items.size());
    for (const auto& item : items) {
        MobileLinkRecord record = MobileLinkRecord::fromJson(wire::itemObject(item, "data"_L1, kContext));
        // A link without an owner or id cannot be stored or matched.
        if (record.id().isEmpty() || record.userId().isEmpty())
            continue;
        page.m_data.push_back(std::move(record));
    }
    page.m_hasMore = coerceBoolOrNull(meta.value("has_more"_L1));
    page.m_nextCursor = wire::stringOrNull(meta, "next_cursor"_L1, kContext);
    page.m_serverTime = coerceDateTimeOrNull(json.value("server_time"_L1));
    page.m_linkLocaleTexts = wire::localeTextMaps(json.value("link_locale_text"_L1));
    page.m_clearedLinkLocaleTextIds = wire::localeTextIdList(json.value("cleared_link_locale_text"_L1));
    return page;
}

} // namespace qm
