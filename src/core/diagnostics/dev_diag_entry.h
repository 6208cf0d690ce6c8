#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

enum class DevDiagCategory { Timer, Communication, Sync, Share, BackendError, AppError };

// The stored name ("timer", "backendError", ...).
QString devDiagCategoryName(DevDiagCategory category);
std::optional<DevDiagCategory> devDiagCategoryFromName(const QString& name);

// One line of the diagnostic log.
struct DevDiagEntry {
    qint64 id = 0; // order of addition; not stored in the file
    QDateTime at;  // local time
    DevDiagCategory category = DevDiagCategory::AppError;
    QString tag;
    QString message;
    std::optional<QString> detail;
    bool isError = false;

    // One JSON object with the keys at, category, tag, message, detail, isError in this order.
    QString encode() const;
    // Nothing for a line that is not a JSON object, has no parsable "at" or an unknown category.
    static std::optional<DevDiagEntry> decode(const QString& line, qint64 id);
    // "<at> [<category>] [<tag>] <message>", then a newline and the detail when there is one.
    QString line() const;

    // Local ISO 8601 time with milliseconds and no zone designator.
    static QString isoTime(const QDateTime& time);
};

} // namespace qm
