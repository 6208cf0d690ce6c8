/*
 * Converts one category of the global catalogue between JSON and a record: reading replaces
 * missing or odd values by defaults instead of failing, and writing puts out all six keys every
 * time, merged_into_id included even when unset.
 */
#include "core/models/mobile_global_category_record.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileGlobalCategoryRecord MobileGlobalCategoryRecord::fromJson(const QJsonObject& json) {
    const auto in = [&json](QLatin1StringView key) { return JsonInput(json.value(key)); };
    Fields f;
    f.id = coerceString(in("id"_L1));
    f.canonicalKey = coerceString(in("canonical_key"_L1));
    f.isActive = coerceBool(in("is_active"_L1), true);
    f.mergedIntoId = coerceStringOrNull(in("merged_into_id"_L1));
    // Needs canonicalKey read first, as it is the fallback: a blank name with the key "news" gives
    // "news". The result is dereferenced without a check, which relies on the fallback giving a
    // value.
    f.name = *coerceNonBlankString(in("name"_L1), f.canonicalKey);
    const QJsonValue translations = json.value("translations"_L1);
    // Anything but an object leaves the map empty.
    if (translations.isObject()) {
        const QJsonObject map = translations.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // Only scalars: a nested object or list is no name.
            const auto text = coerceStringOrNull(it.value());
            if (text && !text->isEmpty())
                f.translations.insert(it.key(), *text);
        }
    }
    return MobileGlobalCategoryRecord(std::move(f));
}

OrderedJsonObject MobileGlobalCategoryRecord::toJson() const {
    // An entry without translations still writes an empty object.
    QJsonObject translations;
    for (auto it = m.translations.begin(); it != m.translations.end(); ++it)
        translations.insert(it.key(), it.value());
    OrderedJsonObject json;
    json.insert(u"id"_s, m.id);
    json.insert(u"canonical_key"_s, m.canonicalKey);
    json.insert(u"is_active"_s, m.isActive);
    json.insert(u"merged_into_id"_s, wire::textOrNull(m.mergedIntoId));
    json.insert(u"name"_s, m.name);
    json.insert(u"translations"_s, translations);
    return json;
}

} // namespace qm
