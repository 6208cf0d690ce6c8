/*
 * Writes reports, with their exceptions and breadcrumbs, as the JSON the ingest reads. The event's
 * toJson() gathers its parts through toJsonArray() and wraps each list in an object under
 * "values". Fields that are unset or empty are mostly left out, but the id, time, platform and
 * logger are written regardless, so id and time must be set before an event is serialised, as
 * SentryClient::captureEvent() does.
 */
#include "core/sentry/sentry_event.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

namespace {
QString wireTime(const QDateTime& time) {
    // 14:30:00.250 at +02:00 is written with the time 12:30:00.250Z. An invalid time gives an
    // empty string, which is why breadcrumbs test theirs first.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Works for any type with a toJson() and keeps the order of the items, so breadcrumbs go out
// oldest first.
template <typename T> QJsonArray toJsonArray(const std::vector<T>& items) {
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}
} // namespace

QString sentryLevelName(SentryLevel level) {
    switch (level) {
    case SentryLevel::debug:
        return QStringLiteral("debug");
    case SentryLevel::info:
        return QStringLiteral("info");
    case SentryLevel::warning:
        return QStringLiteral("warning");
    case SentryLevel::error:
        return QStringLiteral("error");
    // Leaves the switch for the shared return, so a value outside the enumeration also yields
    // "fatal". Having no default case lets the compiler warn when a new level is not handled.
    case SentryLevel::fatal:
        break;
    }
    return QStringLiteral("fatal");
}

QJsonObject SentryBreadcrumb::toJson() const {
    QJsonObject json;
    if (level)
        json.insert(QStringLiteral("level"), sentryLevelName(*level));
    if (!category.isEmpty())
        json.insert(QStringLiteral("category"), category);
    if (!message.isEmpty())
        json.insert(QStringLiteral("message"), message);
    if (timestamp.isValid())
        json.insert(QStringLiteral("timestamp"), wireTime(timestamp));
    return json;
}

QJsonObject SentryExceptionValue::toJson() const {
    QJsonObject json;
    // Type and value are tested for presence, not content: a value set to an empty string is still
    // written, unlike an empty breadcrumb message.
    if (type)
        json.insert(QStringLiteral("type"), *type);
    if (value)
        json.insert(QStringLiteral("value"), *value);
    if (!stackTrace.isEmpty()) {
        // The ingest expects the outermost frame first.
        QJsonArray frames;
        // Frames stored as read, load, main are sent as main, load, read.
        for (auto it = stackTrace.crbegin(); it != stackTrace.crend(); ++it)
            frames.append(QJsonObject{{QStringLiteral("function"), *it}});
        json.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}});
    }
    return json;
}

QJsonObject SentryEvent::toJson() const {
    QJsonObject json{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), wireTime(timestamp)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("logger"), QStringLiteral("AppLogger")},
    };
    if (level)
        json.insert(QStringLiteral("level"), sentryLevelName(*level));
    // The text is nested under "formatted" instead of being sent as a plain string.
    if (message)
        json.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), *message}});
    if (!exceptions.empty())
        json.insert(QStringLiteral("exception"),
                    QJsonObject{{QStringLiteral("values"), toJsonArray(exceptions)}});
    if (!tags.isEmpty()) {
        QJsonObject tagJson;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            tagJson.insert(it.key(), it.value());
        json.insert(QStringLiteral("tags"), tagJson);
    }
    if (!environment.isEmpty())
        json.insert(QStringLiteral("environment"), environment);
    if (!release.isEmpty())
        json.insert(QStringLiteral("release"), release);
    if (!breadcrumbs.empty())
        json.insert(QStringLiteral("breadcrumbs"),
                    QJsonObject{{QStringLiteral("values"), toJsonArray(breadcrumbs)}});
    return json;
}

} // namespace qm
