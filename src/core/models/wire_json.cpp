/*
 * Turns JSON from the mobile API into checked C++ values and turns times, texts and integers back
 * into JSON. Strict readers fetch a key, let null or absence through where the record allows it,
 * and send a wrong type to one shared error path that throws MalformedDataException. Tolerant
 * readers for times, tags and id lists convert what they can and drop the rest. The record
 * decoders and page templates in the header build on both groups, and the functions keep no state
 * between calls.
 */
#include "core/models/wire_json.h"

#include "core/utils/app_logger.h"

#include "core/errors/malformed_data_exception.h"
#include "core/utils/json_coerce.h"
#include "core/utils/ordered_json_writer.h"
#include "core/utils/unicode_text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace qm::wire {

namespace {

// The word used for the received type in typeError messages. An absent key reads as Undefined and
// leaves the switch to become "nothing", so a message can tell it from an explicit null.
const char* typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "boolean";
    case QJsonValue::Double:
        return "number";
    case QJsonValue::String:
        return "string";
    case QJsonValue::Array:
        return "array";
    case QJsonValue::Object:
        return "object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

// Being noreturn lets callers such as integerOrNull end on this call without a return value. The
// texts are filled in by one arg call, so a percent sequence inside the key or context is not
// expanded again. A text in "count" gives: "count" must be an integer or null, got string.
[[noreturn]] void typeError(const char* context, QLatin1StringView key, const char* expected,
                            const QJsonValue& got) {
    throw MalformedDataException(
        QStringLiteral("%1: \"%2\" must be %3, got %4")
            .arg(QLatin1String(context), key, QLatin1String(expected), QLatin1String(typeName(got))));
}

bool isNullish(const QJsonValue& value) {
    return value.isNull() || value.isUndefined();
}

// Integral numbers arrive as 64-bit integers; fractions and values beyond 64 bits as doubles.
std::optional<qint64> exactInteger(const QJsonValue& value) {
    const JsonInput input(value);
    if (input.kind() == JsonInput::Kind::integer)
        return input.integer();
    return std::nullopt;
}

// Doubles from -2^63 up to (not including) 2^63 convert without overflow.
bool fitsInteger(double d) {
    // The upper test is strict because the largest qint64, 2^63 - 1, has no exact double: it would
    // round up to 2^63, which overflows.
    return std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

} // namespace

std::optional<QDateTime> readTimeOrNull(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        if (auto time = parseServerTimeUtc(text))
            return time;
        // Text that the quick parser declines is not yet invalid; the general reader decides, and
        // it may still give nothing.
        return coerceDateTimeOrNull(JsonInput(QVariant(text)));
    }
    return coerceDateTimeOrNull(value);
}

QDateTime readTime(const QJsonValue& value) {
    // Missing and unreadable times both become jsonEpoch(), so a caller that must tell them from a
    // real time needs readTimeOrNull.
    return readTimeOrNull(value).value_or(jsonEpoch());
}

QString requiredString(const QJsonObject& object, QLatin1StringView key, const char* context) {
    // value() gives Undefined for an absent key, so absence fails the test below just as null
    // does. An empty string passes.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        typeError(context, key, "a string", value);
    return value.toString();
}

std::optional<QString> stringOrNull(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (isNullish(value))
        return std::nullopt;
    if (!value.isString())
        typeError(context, key, "a string or null", value);
    return value.toString();
}

std::optional<qint64> integerOrNull(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (isNullish(value))
        return std::nullopt;
    if (const auto integer = exactInteger(value))
        return integer;
    typeError(context, key, "an integer or null", value);
}

std::optional<qint64> numberOrNull(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (isNullish(value))
        return std::nullopt;
    // Integers return here without passing through a double, which could not hold every value
    // above 2^53 exactly.
    if (const auto integer = exactInteger(value))
        return integer;
    if (!value.isDouble() || !fitsInteger(value.toDouble()))
        typeError(context, key, "a number within 64 bits or null", value);
    // Truncation drops the fraction on either side of zero: 2.9 gives 2 and -2.9 gives -2. The
    // range test above must come first, since converting a double outside qint64 is undefined.
    return qint64(std::trunc(value.toDouble()));
}

std::optional<bool> boolOrNull(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (isNullish(value))
        return std::nullopt;
    if (!value.isBool())
        typeError(context, key, "a boolean or null", value);
    return value.toBool();
}

QJsonArray arrayOrEmpty(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (isNullish(value))
        return {};
    if (!value.isArray())
        typeError(context, key, "an array or null", value);
    return value.toArray();
}

QJsonObject objectOrEmpty(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (isNullish(value))
        return {};
    if (!value.isObject())
        typeError(context, key, "an object or null", value);
    return value.toObject();
}

QJsonObject requiredObject(const QJsonObject& object, QLatin1StringView key, const char* context) {
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        typeError(context, key, "an object", value);
    return value.toObject();
}

QJsonObject itemObject(const QJsonValue& item, QLatin1StringView key, const char* context) {
    if (!item.isObject())
        typeError(context, key, "an array of objects", item);
    return item.toObject();
}

void reportSkippedRow(const char* context, const QJsonValue& item, const char* why) {
    // An item that is no object yields null here, not Undefined, so it is logged with id "none".
    // link_id is used only when the id key is absent; an id that is present but null does not fall
    // back to it.
    const QJsonValue id = item.isObject() ? item.toObject().value(QStringLiteral("id")) : QJsonValue();
    const QJsonValue linkId = item.isObject() ? item.toObject().value(QStringLiteral("link_id")) : QJsonValue();
    const QString shown = textForm(id.isUndefined() ? linkId : id);
    AppLogger::error(QStringLiteral("%1: skipping a malformed row (id %2): %3")
                         .arg(QLatin1String(context), shown.isEmpty() ? QStringLiteral("none") : shown,
                              QString::fromUtf8(why)),
                     QStringLiteral("WireRecords"));
}

QJsonObject pageMeta(const QJsonObject& page, bool withMaxUpdatedAt, const char* context) {
    using namespace Qt::Literals::StringLiterals;
    QJsonObject meta = objectOrEmpty(page, "meta"_L1, context);
    // Called only for its type check: the result is dropped, and a count of another type, such as
    // the text "3", throws. The same goes for max_updated_at below.
    integerOrNull(meta, "count"_L1, context);
    if (withMaxUpdatedAt)
        stringOrNull(meta, "max_updated_at"_L1, context);
    return meta;
}

QString textForm(const QJsonValue& value) {
    if (value.isArray() || value.isObject()) {
        OrderedJsonWriter writer;
        writer.value(value);
        return QString::fromUtf8(writer.take());
    }
    return coerceString(value);
}

// The text " a, ,b" gives "a" and "b", while the array [" a", ""] gives " a" with its space,
// because only pieces of a split string are trimmed. Duplicates are kept in both forms.
QStringList tagNames(const QJsonValue& value) {
    QStringList names;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        names.reserve(array.size());
        for (const auto& item : array) {
            QString name = textForm(item);
            if (!name.isEmpty())
                names.push_back(std::move(name));
        }
    } else if (value.isString()) {
        const QStringList pieces = value.toString().split(QLatin1Char(','));
        for (const QString& piece : pieces) {
            QString name = unicodeTrimmed(piece);
            if (!name.isEmpty())
                names.push_back(std::move(name));
        }
    }
    return names;
}

QList<QJsonObject> localeTextMaps(const QJsonValue& value) {
    QList<QJsonObject> maps;
    if (!value.isArray())
        return maps;
    const QJsonArray array = value.toArray();
    for (const auto& item : array) {
        // Other elements are skipped without an error, so an index in the result may differ from
        // the one in the array.
        if (item.isObject())
            maps.push_back(item.toObject());
    }
    return maps;
}

QStringList localeTextIdList(const QJsonValue& value) {
    QStringList ids;
    if (!value.isArray())
        return ids;
    const QJsonArray array = value.toArray();
    for (const auto& item : array) {
        QString id = textForm(item);
        if (!id.isEmpty())
            ids.push_back(std::move(id));
    }
    return ids;
}

qint64 mobileApiJsonInt(const QJsonValue& value) {
    if (isNullish(value))
        return 0;
    if (const auto integer = exactInteger(value))
        return *integer;
    // The range is tested on the rounded value, the one that llround must return. Halves move away
    // from zero: 2.5 gives 3 and -2.5 gives -3.
    if (value.isDouble() && fitsInteger(std::round(value.toDouble())))
        return std::llround(value.toDouble());
    throw MalformedDataException(QStringLiteral("Expected int-compatible JSON value, got ") + textForm(value));
}

QString timeText(const QDateTime& time) {
    // Written by hand for years 1 to 9999 (what Qt writes, without its general formatter, which costs
    // more than the rest of a record's encoding); other years and invalid times go through Qt.
    if (time.isValid()) {
        // Milliseconds since the epoch count in UTC whatever the time's own zone, so the "Z"
        // written below holds without a conversion.
        const qint64 ms = time.toMSecsSinceEpoch();
        constexpr qint64 kMsPerDay = 86'400'000;
        // Division rounds down, also before 1970, so that inDay stays within 0 to 86,399,999. For
        // ms = -1 this gives day -1 and inDay 86,399,999, which is 1969-12-31T23:59:59.999Z.
        const qint64 days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
        const qint64 inDay = ms - days * kMsPerDay;
        // Days since 1970-01-01 to a civil date (proleptic Gregorian).
        const qint64 z = days + 719'468;
        // Splits the days into 400-year eras of 146,097 days, again rounding down for negatives.
        // 2024-05-01 is day 19,844, so z = 739,312, era = 5 and doe = 8,827.
        const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
        const qint64 doe = z - era * 146'097;
        // Takes out the leap days before dividing by 365. In the example (8827 - 6) / 365 gives
        // yoe = 24, and the next line gives doy = 61.
        const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
        const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Years are counted from 1 March here, which puts the leap day last, and five months from
        // March span 153 days. With doy = 61, mp = 2 and day = 61 - 61 + 1 = 1.
        const qint64 mp = (5 * doy + 2) / 153;
        const qint64 day = doy - (153 * mp + 2) / 5 + 1;
        // mp 0 to 9 is March to December, 10 and 11 are January and February. Those two belong to
        // the next calendar year, hence the 1 added below. The example ends as month 5, year 24 +
        // 2000 = 2024.
        const qint64 month = mp < 10 ? mp + 3 : mp - 9;
        const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        if (year >= 1 && year <= 9999) {
            char16_t text[24];
            auto put = [&text](int at, qint64 value, int width) {
                // Fills digits from the right and pads with zeros: month 5 in width 2 becomes
                // "05". The year limits above keep every value within its width.
                for (int i = width - 1; i >= 0; --i) {
                    text[at + i] = char16_t(u'0' + value % 10);
                    value /= 10;
                }
            };
            put(0, year, 4);
            text[4] = u'-';
            put(5, month, 2);
            text[7] = u'-';
            put(8, day, 2);
            text[10] = u'T';
            put(11, inDay / 3'600'000, 2);
            text[13] = u':';
            put(14, inDay / 60'000 % 60, 2);
            text[16] = u':';
            put(17, inDay / 1000 % 60, 2);
            text[19] = u'.';
            put(20, inDay % 1000, 3);
            text[23] = u'Z';
            // The text has no terminator, so the length must be passed.
            return QString(reinterpret_cast<const QChar*>(text), 24);
        }
    }
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// An empty optional gives an explicit null, which is how writeSyncedRowTail sends deleted_at for a
// row without one.
QJsonValue timeOrNull(const std::optional<QDateTime>& time) {
    return time ? QJsonValue(timeText(*time)) : QJsonValue(QJsonValue::Null);
}

QJsonValue textOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue integerOrNullValue(const std::optional<qint64>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace qm::wire
