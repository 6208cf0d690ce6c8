/*
 * Converts the read state of one link from and to JSON, with the link id and the version read
 * strictly and the flag and times tolerantly.
 */
#include "core/models/mobile_link_user_state_record.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileLinkUserStateRecord";
}

MobileLinkUserStateRecord MobileLinkUserStateRecord::fromJson(const QJsonObject& json) {
    Fields f;
    f.linkId = wire::requiredString(json, "link_id"_L1, kContext);
    f.isRead = coerceBool(json.value("is_read"_L1));
    f.readAt = wire::readTimeOrNull(json.value("read_at"_L1));
    f.updatedAt = wire::readTimeOrNull(json.value("updated_at"_L1));
    // Null becomes 1, while a version of the wrong type throws.
    f.version = wire::integerOrNull(json, "version"_L1, kContext).value_or(1);
    return MobileLinkUserStateRecord(std::move(f));
}

OrderedJsonObject MobileLinkUserStateRecord::toJson() const {
    OrderedJsonObject json;
    json.insert(u"link_id"_s, m.linkId);
    json.insert(u"is_read"_s, m.isRead);
    // An unset time drops its key here, whereas MobileLinkRecord::toJson writes deleted_at even
    // when it is unset.
    if (m.readAt)
        json.insert(u"read_at"_s, wire::timeText(*m.readAt));
    if (m.updatedAt)
        json.insert(u"updated_at"_s, wire::timeText(*m.updatedAt));
    json.insert(u"version"_s, m.version);
    return json;
}

} // namespace qm
