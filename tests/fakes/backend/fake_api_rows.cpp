/*
 * Converts times, flags and paging cursors between the loose forms found in JSON rows and the one
 * form the fake API writes. Time input goes through parseTime to a UTC QDateTime, and timeText
 * spells it back with milliseconds, so normaliseTimes leaves row times in one spelling that can be
 * compared as text. A cursor carries such a time text and a row id, and decodeCursor uses
 * parseTime to reject one whose time is unreadable.
 */
#include "fakes/backend/fake_api_rows.h"

#include <QByteArray>

namespace qmtest::fakerows {

std::optional<QDateTime> parseTime(const QString& text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

std::optional<QDateTime> parseTime(const QJsonValue& value) {
    if (value.isString())
        return parseTime(value.toString());
    if (value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC);
    return std::nullopt;
}

QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue timeValue(const std::optional<QDateTime>& time) {
    return time ? QJsonValue(timeText(*time)) : QJsonValue(QJsonValue::Null);
}

void normaliseTimes(QJsonObject& row, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        // A key the row lacks stays absent instead of being added as null.
        if (row.contains(name))
            row.insert(name, timeValue(parseTime(row.value(name))));
    }
}

QString encodeCursor(const QString& updatedAt, const QString& id) {
    return QString::fromLatin1((updatedAt + u'|' + id)
                                   .toUtf8()
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool decodeCursor(const QString& cursor, QString& updatedAt, QString& id) {
    const auto decoded = QByteArray::fromBase64Encoding(
        cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QString text = QString::fromUtf8(*decoded);
    const qsizetype bar = text.indexOf(u'|');
    // A bar at 0 means an empty time and -1 means no bar at all. Splitting at the first bar leaves
    // any later one inside the id.
    if (bar <= 0)
        return false;
    updatedAt = text.left(bar);
    id = text.mid(bar + 1);
    return parseTime(updatedAt).has_value();
}

bool isLive(const QJsonObject& row) {
    return !flag(row.value(QStringLiteral("is_deleted")));
}

bool flag(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == u"true" || text == u"1";
    }
    return false;
}

} // namespace qmtest::fakerows
