/*
 * Holds one tag row as a read-only value. fromJson has a shared helper fill a Fields and moves it
 * into the private constructor; toJson writes id, user_id and name itself and leaves the rest to
 * another shared helper. No single field can be changed afterwards, only the record as a whole.
 */
#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// A tag row as the mobile API sends it.
class MobileTagRecord {
public:
    // Both helpers work on this struct directly, so a renamed or retyped member must still suit
    // them.
    struct Fields {
        QString id;
        QString userId;
        QString name;
        std::optional<QString> workspaceId;
        std::optional<QString> createdByDeviceId;
        QDateTime createdAt;
        QDateTime updatedAt;
        bool isDeleted = false;
        std::optional<QDateTime> deletedAt;
        qint64 version = 1;
    };

    // Tolerant throughout; never throws.
    static MobileTagRecord fromJson(const QJsonObject& json);
    // "workspace_id" and "created_by_device_id" only when set.
    OrderedJsonObject toJson() const;

    // The references returned here and below live only as long as the record.
    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& userId() const { return m.userId; }
    const QString& name() const { return m.name; }
    const std::optional<QString>& workspaceId() const { return m.workspaceId; }
    const std::optional<QString>& createdByDeviceId() const { return m.createdByDeviceId; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QDateTime& updatedAt() const { return m.updatedAt; }
    bool isDeleted() const { return m.isDeleted; }
    const std::optional<QDateTime>& deletedAt() const { return m.deletedAt; }
    qint64 version() const { return m.version; }

private:
    explicit MobileTagRecord(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
