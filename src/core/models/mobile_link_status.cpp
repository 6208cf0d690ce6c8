/*
 * Reads the processing status of one link: the id, the state and the suggested title and
 * description go through strict readers that throw on a wrong type, while the time, tag names,
 * language and category are read tolerantly.
 */
#include "core/models/mobile_link_status.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileLinkStatus";
}

MobileLinkStatus MobileLinkStatus::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = wire::stringOrNull(json, "id"_L1, kContext).value_or(QString());
    // Null takes the fallback "none"; a number throws before value_or is reached.
    f.aiProcessingState = wire::stringOrNull(json, "ai_processing_state"_L1, kContext).value_or(u"none"_s);
    f.aiProcessedAt = wire::readTimeOrNull(json.value("ai_processed_at"_L1));
    f.suggestedTitle = wire::stringOrNull(json, "suggested_title"_L1, kContext);
    f.suggestedDescription = wire::stringOrNull(json, "suggested_description"_L1, kContext);
    // Unlike link tags, nothing is dropped: positions stay as the server sent them.
    const QJsonValue names = json.value("suggested_tag_names"_L1);
    if (names.isArray()) {
        const QJsonArray array = names.toArray();
        // Each item gives one entry, so three items make three names even if one is null.
        for (const auto& name : array)
            f.suggestedTagNames.push_back(wire::textForm(name));
    }
    f.contentLanguage = coerceStringOrNull(json.value("content_language"_L1));
    f.categoryId = coerceStringOrNull(json.value("category_id"_L1));
    return MobileLinkStatus(std::move(f));
}

} // namespace qm
