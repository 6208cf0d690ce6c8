#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Small helpers shared by the route files of the fake application API.
namespace qmtest::fakerows {

// A time read from a JSON value: ISO-8601 text (any offset) or epoch milliseconds; nothing otherwise.
std::optional<QDateTime> parseTime(const QJsonValue& value);
std::optional<QDateTime> parseTime(const QString& text);
// The server's spelling of a time (UTC, milliseconds, "Z"), or null.
QJsonValue timeValue(const std::optional<QDateTime>& time);
QString timeText(const QDateTime& time);
// Rewrites the named keys of a row in the server's time spelling (unreadable values become null).
void normaliseTimes(QJsonObject& row, std::initializer_list<const char*> keys);

// An opaque paging cursor naming the last row of a page (its updated_at and id).
QString encodeCursor(const QString& updatedAt, const QString& id);
bool decodeCursor(const QString& cursor, QString& updatedAt, QString& id);

bool isLive(const QJsonObject& row);
bool flag(const QJsonValue& value);

} // namespace qmtest::fakerows
