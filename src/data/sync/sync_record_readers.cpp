/*
 * Turns loosely typed JSON fields into a number, a flag or a time by switching on the kind of
 * value found, so a field of the wrong type yields a default. An integer time out of range is the
 * exception and throws. The readers share no state and need no call order.
 */
#include "data/sync/sync_record_readers.h"

#include "core/utils/json_coerce.h"

#include <cmath>
#include <stdexcept>

namespace qm {

namespace {
// Equals 100,000,000 days of 86,400,000 ms, applied on both sides of the epoch; the bound itself
// is accepted.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;
} // namespace

qint64 SyncRecordReaders::version(const OrderedJsonObject& map) {
    const JsonInput value(map.value(u"version"));
    switch (value.kind()) {
    case JsonInput::Kind::integer:
        return value.integer();
    case JsonInput::Kind::floating:
        // Truncation goes toward zero, so 2.9 gives 2; NaN and infinity have no integer value and
        // count as 1.
        return std::isfinite(value.floating()) ? qint64(std::trunc(value.floating())) : 1;
    default:
        return 1;
    }
}

bool SyncRecordReaders::flag(const QJsonValue& raw) {
    const JsonInput value(raw);
    switch (value.kind()) {
    case JsonInput::Kind::boolean:
        return value.boolean();
    case JsonInput::Kind::integer:
        return value.integer() != 0;
    case JsonInput::Kind::floating:
        return value.floating() != 0;
    case JsonInput::Kind::text: {
        const QString lower = value.text().toLower();
        return lower == QStringLiteral("true") || lower == QStringLiteral("1");
    }
    default:
        return false;
    }
}

QDateTime SyncRecordReaders::updatedAt(const OrderedJsonObject& map) {
    const JsonInput value(map.value(u"updated_at"));
    switch (value.kind()) {
    case JsonInput::Kind::integer:
        if (value.integer() > kMaxEpochMs || value.integer() < -kMaxEpochMs)
            throw std::out_of_range("updated_at out of the range of representable times");
        return QDateTime::fromMSecsSinceEpoch(value.integer(), Qt::UTC);
    case JsonInput::Kind::text:
        return coerceDateTimeOrNull(value).value_or(jsonEpoch());
    default:
        return jsonEpoch();
    }
}

} // namespace qm
