#pragma once

#include "core/errors/malformed_data_exception.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <QJsonArray>
#include <QJsonObject>

namespace qm::wire {

// Readers and writers shared by the mobile API's wire records. The strict readers enforce the JSON type
// that the server promises: a value of another type is malformed outside data and fails with
// MalformedDataException, an ordinary failure of the request (or of the one sync row) that carried it.
// `context` names the record in the message.

// Exactly a string.
QString requiredString(const QJsonObject& object, QLatin1StringView key, const char* context);
// A string, or null when the value is null or the key is absent.
std::optional<QString> stringOrNull(const QJsonObject& object, QLatin1StringView key, const char* context);
// An integral JSON number (no fraction, within 64 bits), or null / absent.
std::optional<qint64> integerOrNull(const QJsonObject& object, QLatin1StringView key, const char* context);
// Any JSON number truncated toward zero, or null / absent.
std::optional<qint64> numberOrNull(const QJsonObject& object, QLatin1StringView key, const char* context);
// Exactly a boolean, or null / absent.
std::optional<bool> boolOrNull(const QJsonObject& object, QLatin1StringView key, const char* context);
// An array, or the empty array when the value is null or the key absent.
QJsonArray arrayOrEmpty(const QJsonObject& object, QLatin1StringView key, const char* context);
// An object, or the empty object when the value is null or the key absent.
QJsonObject objectOrEmpty(const QJsonObject& object, QLatin1StringView key, const char* context);
// Exactly an object (null is refused too).
QJsonObject requiredObject(const QJsonObject& object, QLatin1StringView key, const char* context);
// An item of a record list: exactly an object.
QJsonObject itemObject(const QJsonValue& item, QLatin1StringView key, const char* context);
// The records of a page's list under `key`: an array of objects, or none when null or absent.
template <typename Record>
QList<Record> readRecords(const QJsonObject& page, QLatin1StringView key, const char* context) {
    const QJsonArray items = arrayOrEmpty(page, key, context);
    QList<Record> records;
    records.reserve(items.size());
    for (const auto& item : items)
        records.push_back(Record::fromJson(itemObject(item, key, context)));
    return records;
}
// The rows of a sync page under `key`, each decoded on its own: a row of the server's that breaks the
// contract is that row's fault, so it is logged with its id and left out, and the page's other rows are kept.
// The list itself must still be an array (or null / absent).
void reportSkippedRow(const char* context, const QJsonValue& item, const char* why);
template <typename Record>
QList<Record> readSyncRows(const QJsonObject& page, QLatin1StringView key, const char* context) {
    const QJsonArray items = arrayOrEmpty(page, key, context);
    QList<Record> records;
    records.reserve(items.size());
    for (const auto& item : items) {
        try {
            records.push_back(Record::fromJson(itemObject(item, key, context)));
        } catch (const MalformedDataException& error) {
            reportSkippedRow(context, item, error.what());
        }
    }
    return records;
}
// The "meta" object of a page (empty when null or absent); its "count" must be an integer when present
// and, where the page says so, its "max_updated_at" a string.
QJsonObject pageMeta(const QJsonObject& page, bool withMaxUpdatedAt, const char* context);

// The text form of any value: scalars as the tolerant text reader gives them, null as the empty text,
// arrays and objects as compact JSON.
QString textForm(const QJsonValue& value);
// Tag names from an array (text form of each element, empties dropped, not trimmed) or from one
// comma-separated string (pieces trimmed, empties dropped); anything else gives no names.
QStringList tagNames(const QJsonValue& value);
// The per-locale text objects of a links page: every object element of an array, in order.
QList<QJsonObject> localeTextMaps(const QJsonValue& value);
// Ids as texts: the text form of each element of an array, empties dropped.
QStringList localeTextIdList(const QJsonValue& value);
// The integer fields of the team, invite, profile and import records: null gives 0, an integer stays,
// another number rounds half away from zero; anything else, numeric text included, fails.
qint64 mobileApiJsonInt(const QJsonValue& value);

// The tolerant time readers (coerceDateTimeOrNull / coerceDateTime) with a quick path for the form the
// server writes, 2024-05-01T08:30:00.000Z or with an offset (+02:00); every other form takes the general
// reader, so results are the same.
std::optional<QDateTime> readTimeOrNull(const QJsonValue& value);
QDateTime readTime(const QJsonValue& value);

// The wire form of a time: ISO-8601 in UTC with milliseconds and "Z" (2024-05-01T08:30:00.000Z).
QString timeText(const QDateTime& time);
// The wire form of an optional time: its text, or JSON null.
QJsonValue timeOrNull(const std::optional<QDateTime>& time);
// A JSON string, or JSON null.
QJsonValue textOrNull(const std::optional<QString>& text);
// A JSON integer, or JSON null.
QJsonValue integerOrNullValue(const std::optional<qint64>& value);

} // namespace qm::wire
