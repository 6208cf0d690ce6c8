#include "core/models/wire_json.h"

#include "core/utils/app_logger.h"

#include "core/errors/programming_error.h"
#include "core/utils/json_coerce.h"
#include "core/utils/ordered_json_writer.h"
#include "core/utils/unicode_text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace qm::wire {

namespace {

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

[[noreturn]] void typeError(const char* context, QLatin1StringView key, const char* expected,
                            const QJsonValue& got) {
    throw ProgrammingError(
        QStringLiteral("%1: \"%2\" must be %3, got %4")
            .arg(QLatin1String(context), key, QLatin1String(expected), QLatin1String(typeName(got)))
            .toStdString());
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
    return std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

int digits(const QChar* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-ddTHH:mm:ss[.f+](Z|+HH:MM|-HH:MM)" with ASCII digits and a year from 1; null for anything
// else, which the general reader then handles.
std::optional<QDateTime> readServerTime(const QString& text) {
    const qsizetype size = text.size();
    if (size < 20 || size > 40)
        return std::nullopt;
    const QChar* c = text.constData();
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':')
        return std::nullopt;
    const int year = digits(c, 4);
    const int month = digits(c + 5, 2);
    const int day = digits(c + 8, 2);
    const int hour = digits(c + 11, 2);
    const int minute = digits(c + 14, 2);
    const int second = digits(c + 17, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    if (c[at] == u'.') {
        const qsizetype start = ++at;
        while (at < size && c[at] >= u'0' && c[at] <= u'9')
            ++at;
        if (at == start)
            return std::nullopt;
        // Milliseconds from the first three digits; further digits are dropped.
        for (qsizetype i = start; i < start + 3; ++i)
            ms = ms * 10 + (i < at ? c[i].unicode() - u'0' : 0);
    }
    qint64 offsetSecs = 0;
    if (at == size - 1 && c[at] == u'Z') {
        // UTC
    } else if (at == size - 6 && (c[at] == u'+' || c[at] == u'-') && c[at + 3] == u':') {
        const int offHours = digits(c + at + 1, 2);
        const int offMinutes = digits(c + at + 4, 2);
        if (offHours < 0 || offMinutes < 0 || offHours > 23 || offMinutes > 59)
            return std::nullopt;
        offsetSecs = (offHours * 3600 + offMinutes * 60) * (c[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || !QTime::isValid(hour, minute, second, ms))
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, ms), Qt::UTC).addSecs(-offsetSecs);
}

} // namespace

std::optional<QDateTime> readTimeOrNull(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        if (auto time = readServerTime(text))
            return time;
        return coerceDateTimeOrNull(JsonInput(QVariant(text)));
    }
    return coerceDateTimeOrNull(value);
}

QDateTime readTime(const QJsonValue& value) {
    return readTimeOrNull(value).value_or(jsonEpoch());
}

QString requiredString(const QJsonObject& object, QLatin1StringView key, const char* context) {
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
    if (const auto integer = exactInteger(value))
        return integer;
    if (!value.isDouble() || !fitsInteger(value.toDouble()))
        typeError(context, key, "a number within 64 bits or null", value);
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
    if (value.isDouble() && fitsInteger(std::round(value.toDouble())))
        return std::llround(value.toDouble());
    throw ProgrammingError(
        (QStringLiteral("Expected int-compatible JSON value, got ") + textForm(value)).toStdString());
}

QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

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
