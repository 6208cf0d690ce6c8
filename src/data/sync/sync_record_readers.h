#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QJsonValue>

namespace qm {

// The lenient readers that the conflict rule and the duplicate merge apply to "version", the flags and
// "updated_at" of two versions of a record. Both sides must read alike, so they live in one place.
class SyncRecordReaders {
public:
    // An integer as is, another number truncated; missing, null, text or a flag: 1.
    static qint64 version(const OrderedJsonObject& map);
    // A flag as is; a number when not 0; a text exactly "true" or "1" once lower-cased (not trimmed).
    static bool flag(const QJsonValue& value);
    // An integer as epoch milliseconds (UTC); ISO text (zone-less = device local time) converted to UTC;
    // anything else, or unreadable text: the epoch. Throws std::out_of_range for an integer beyond the
    // range of representable times.
    static QDateTime updatedAt(const OrderedJsonObject& map);
};

} // namespace qm
