/*
 * Turns the JSON answer of a links import into a MobileLinksImportResponse. The four totals are
 * read first, then the type of "items" is checked, and readItem builds one entry for each object
 * in the list. A throw anywhere ends the whole read, so a caller gets a complete response or none.
 * The totals are taken as sent and never compared with the number of items kept.
 */
#include "core/network/mobile_links_import_response.h"

#include "core/errors/malformed_data_exception.h"
#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "MobileLinksImportItem";

MobileLinksImportItem readItem(const QJsonObject& json) {
    MobileLinksImportItem item;
    // A missing url or status becomes an empty string, while a missing link_id or content_hash
    // stays unset.
    item.url = wire::stringOrNull(json, "url"_L1, kContext).value_or(QString());
    item.status = wire::stringOrNull(json, "status"_L1, kContext).value_or(QString());
    item.linkId = wire::stringOrNull(json, "link_id"_L1, kContext);
    item.contentHash = wire::stringOrNull(json, "content_hash"_L1, kContext);
    item.gotContent = coerceBool(json.value("got_content"_L1));
    item.aiProcessed = coerceBool(json.value("ai_processed"_L1));
    return item;
}

} // namespace

MobileLinksImportResponse MobileLinksImportResponse::fromJson(const QJsonObject& json) {
    Fields f;
    f.imported = wire::mobileApiJsonInt(json.value("imported"_L1));
    f.skipped = wire::mobileApiJsonInt(json.value("skipped"_L1));
    f.gotContent = wire::mobileApiJsonInt(json.value("got_content"_L1));
    f.aiProcessed = wire::mobileApiJsonInt(json.value("ai_processed"_L1));
    const QJsonValue items = json.value("items"_L1);
    // A missing key gives an undefined value, not a null one, so both are tested before the type.
    if (!items.isNull() && !items.isUndefined() && !items.isArray())
        throw MalformedDataException(QStringLiteral("MobileLinksImportResponse: \"items\" must be a list"));
    for (const QJsonValue& item : items.toArray()) {
        // For example, [{...}, 5, {...}] gives two items.
        if (item.isObject())
            f.items.push_back(readItem(item.toObject()));
    }
    return MobileLinksImportResponse(std::move(f));
}

} // namespace qm
