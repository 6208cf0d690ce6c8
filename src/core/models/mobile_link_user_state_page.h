#pragma once

#include "core/models/mobile_link_user_state_record.h"

#include <QDateTime>
#include <QList>

#include <optional>

class QJsonObject;

namespace qm {

// The signed-in user's read states, under "records".
class MobileLinkUserStatePage {
public:
    // "records" must be an array of objects (or null or absent): anything else, or an item its record
    // refuses, throws MalformedDataException.
    static MobileLinkUserStatePage fromJson(const QJsonObject& json);

    const QList<MobileLinkUserStateRecord>& records() const { return m_records; }
    const std::optional<QDateTime>& serverTime() const { return m_serverTime; }

private:
    MobileLinkUserStatePage() = default;

    QList<MobileLinkUserStateRecord> m_records;
    std::optional<QDateTime> m_serverTime;
};

} // namespace qm
