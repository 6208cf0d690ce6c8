#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QString>

class QJsonObject;

namespace qm {

// A media file as the server stored it.
class MobileMediaRecord {
public:
    struct Fields {
        QString path;
        qint64 sizeBytes = 0;
        QString mimeType;
        QDateTime createdAt; // UTC
    };

    // "path" and "mime_type" must be strings and "size_bytes" an integer (else MalformedDataException);
    // "created_at" is read tolerantly, the epoch when missing or unreadable.
    static MobileMediaRecord fromJson(const QJsonObject& json);
    // The same four keys, the time as ISO-8601 text.
    OrderedJsonObject toJson() const;

    explicit MobileMediaRecord(Fields fields) : m(std::move(fields)) {}

    const QString& path() const { return m.path; }
    qint64 sizeBytes() const { return m.sizeBytes; }
    const QString& mimeType() const { return m.mimeType; }
    const QDateTime& createdAt() const { return m.createdAt; }

private:
    Fields m;
};

} // namespace qm
