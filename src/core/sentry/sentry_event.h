#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QJsonObject;

namespace qm {

enum class SentryLevel { debug, info, warning, error, fatal };

// "debug", "info", "warning", "error", "fatal": the wire names.
QString sentryLevelName(SentryLevel level);

struct SentryBreadcrumb {
    std::optional<SentryLevel> level;
    QString category;
    QString message;
    QDateTime timestamp;

    QJsonObject toJson() const;
};

struct SentryExceptionValue {
    std::optional<QString> type;
    std::optional<QString> value;
    // Stack frames as printed, innermost first.
    QStringList stackTrace;

    QJsonObject toJson() const;
};

// One crash report as it goes to the ingest. It carries the report text, the error's type and text, the
// feature tag and the application's own breadcrumbs; nothing about the user or the device.
struct SentryEvent {
    QString eventId;
    QDateTime timestamp;
    std::optional<SentryLevel> level;
    std::optional<QString> message;
    std::vector<SentryExceptionValue> exceptions;
    QMap<QString, QString> tags;
    QString environment;
    QString release;
    std::vector<SentryBreadcrumb> breadcrumbs;

    QJsonObject toJson() const;
};

} // namespace qm
