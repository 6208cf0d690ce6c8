/*
 * Reads a stored media file's description from JSON and writes it back under the same keys.
 * Reading goes field by field into Fields, and the record is built only after the required ones
 * have passed.
 */
#include "core/network/mobile_media_record.h"

#include "core/errors/malformed_data_exception.h"
#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileMediaRecord";
} // namespace

MobileMediaRecord MobileMediaRecord::fromJson(const QJsonObject& json) {
    Fields f;
    f.path = wire::requiredString(json, "path"_L1, kContext);
    const auto size = wire::integerOrNull(json, "size_bytes"_L1, kContext);
    // Tests whether a number was there, not its value: a size of 0 is accepted.
    if (!size)
        throw MalformedDataException(QStringLiteral("MobileMediaRecord: \"size_bytes\" must be an integer, got nothing"));
    f.sizeBytes = *size;
    f.mimeType = wire::requiredString(json, "mime_type"_L1, kContext);
    f.createdAt = coerceDateTime(json.value("created_at"_L1));
    return MobileMediaRecord(std::move(f));
}

OrderedJsonObject MobileMediaRecord::toJson() const {
    OrderedJsonObject json;
    json.insert(u"path"_s, m.path);
    json.insert(u"size_bytes"_s, m.sizeBytes);
    json.insert(u"mime_type"_s, m.mimeType);
    // A time that was missing on reading is written as the epoch here, not left out.
    json.insert(u"created_at"_s, wire::timeText(m.createdAt));
    return json;
}

} // namespace qm
