/*
 * Reads one answer of changes into a MobileSyncDeltaPage. fromJson starts from an empty page and
 * fills it list by list: changed rows go through recordMapList, ids through stringIdList and
 * truncation marks through flag. A section that is absent leaves its defaults in place, so it
 * looks the same as an empty one. A throw from flag discards the whole page, including the lists
 * already read.
 */
#include "core/network/mobile_sync_delta_models.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "MobileSyncDeltaTruncated";

// The object elements of an array; anything else gives none.
QList<OrderedJsonObject> recordMapList(const QJsonValue& value) {
    // The filtering happens in localeTextMaps. QJsonObject keeps its keys sorted, so the order in
    // which the server wrote them is already gone here.
    QList<OrderedJsonObject> maps;
    for (const QJsonObject& object : wire::localeTextMaps(value))
        maps.append(OrderedJsonObject(object));
    return maps;
}

// The text form of each element of an array, empty ones dropped.
QStringList stringIdList(const QJsonValue& value) {
    return wire::localeTextIdList(value);
}

// Missing or null means "not cut short"; a value of another type throws instead of passing as
// false.
bool flag(const QJsonObject& object, QLatin1StringView key) {
    return wire::boolOrNull(object, key, kContext).value_or(false);
}

} // namespace

MobileSyncDeltaPage MobileSyncDeltaPage::fromJson(const QJsonObject& json) {
    MobileSyncDeltaPage page;
    page.m_links = recordMapList(json.value("links"_L1));
    page.m_categories = recordMapList(json.value("categories"_L1));
    page.m_tags = recordMapList(json.value("tags"_L1));
    page.m_linkUserState = recordMapList(json.value("link_user_state"_L1));

    const QJsonValue deleted = json.value("deleted"_L1);
    if (deleted.isObject()) {
        const QJsonObject d = deleted.toObject();
        page.m_deleted.links = stringIdList(d.value("links"_L1));
        page.m_deleted.categories = stringIdList(d.value("categories"_L1));
        page.m_deleted.tags = stringIdList(d.value("tags"_L1));
    }
    const QJsonValue truncated = json.value("truncated"_L1);
    if (truncated.isObject()) {
        const QJsonObject t = truncated.toObject();
        // The keys are flat here: "deleted_links" tells whether the "links" list inside "deleted"
        // was cut short.
        page.m_truncated.links = flag(t, "links"_L1);
        page.m_truncated.categories = flag(t, "categories"_L1);
        page.m_truncated.tags = flag(t, "tags"_L1);
        page.m_truncated.linkUserState = flag(t, "link_user_state"_L1);
        page.m_truncated.deletedLinks = flag(t, "deleted_links"_L1);
        page.m_truncated.deletedCategories = flag(t, "deleted_categories"_L1);
        page.m_truncated.deletedTags = flag(t, "deleted_tags"_L1);
    }
    // Stays unset when no time can be read, so callers have to check it before use.
    page.m_serverTime = wire::readTimeOrNull(json.value("server_time"_L1));
    page.m_linkLocaleTexts = recordMapList(json.value("link_locale_text"_L1));
    page.m_clearedLinkLocaleTextIds = stringIdList(json.value("cleared_link_locale_text"_L1));
    return page;
}

} // namespace qm
