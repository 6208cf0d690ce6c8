#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// The read state of one link for the signed-in user (the only channel of read state for team links).
class MobileLinkUserStateRecord {
public:
    struct Fields {
        QString linkId;
        bool isRead = false;
        std::optional<QDateTime> readAt;
        std::optional<QDateTime> updatedAt;
        qint64 version = 1;
    };

    // "link_id" must be a string and "version" an integer or null: anything else throws MalformedDataException.
    static MobileLinkUserStateRecord fromJson(const QJsonObject& json);
    // "read_at" and "updated_at" only when set.
    OrderedJsonObject toJson() const;

    const Fields& fields() const { return m; }
    const QString& linkId() const { return m.linkId; }
    bool isRead() const { return m.isRead; }
    const std::optional<QDateTime>& readAt() const { return m.readAt; }
    const std::optional<QDateTime>& updatedAt() const { return m.updatedAt; }
    qint64 version() const { return m.version; }

private:
    explicit MobileLinkUserStateRecord(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
