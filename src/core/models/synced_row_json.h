#pragma once

// The columns that tag and category rows share on the wire, read and written the same way for both. For
// the models' own sources only.

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"
#include "core/utils/ordered_json_object.h"

#include <QJsonObject>

namespace qm::wire {

// id, user_id and name (texts); workspace_id and created_by_device_id (text or null); the times, the
// deleted flag and the version.
template <typename Fields> void readSyncedRow(const QJsonObject& json, Fields& f) {
    using namespace Qt::Literals::StringLiterals;
    f.id = coerceString(json.value("id"_L1));
    f.userId = coerceString(json.value("user_id"_L1));
    f.name = coerceString(json.value("name"_L1));
    f.workspaceId = coerceStringOrNull(json.value("workspace_id"_L1));
    f.createdByDeviceId = coerceStringOrNull(json.value("created_by_device_id"_L1));
    f.createdAt = readTime(json.value("created_at"_L1));
    f.updatedAt = readTime(json.value("updated_at"_L1));
    f.isDeleted = coerceBool(json.value("is_deleted"_L1));
    f.deletedAt = readTimeOrNull(json.value("deleted_at"_L1));
    f.version = coerceInt(json.value("version"_L1), 1);
}

// Everything after the name: workspace_id and created_by_device_id only when set, then the times, the
// deleted flag and the version.
template <typename Fields> void writeSyncedRowTail(const Fields& f, OrderedJsonObject& json) {
    using namespace Qt::Literals::StringLiterals;
    if (f.workspaceId)
        json.insert(u"workspace_id"_s, *f.workspaceId);
    if (f.createdByDeviceId)
        json.insert(u"created_by_device_id"_s, *f.createdByDeviceId);
    json.insert(u"created_at"_s, timeText(f.createdAt));
    json.insert(u"updated_at"_s, timeText(f.updatedAt));
    json.insert(u"is_deleted"_s, f.isDeleted);
    json.insert(u"deleted_at"_s, timeOrNull(f.deletedAt));
    json.insert(u"version"_s, f.version);
}

} // namespace qm::wire
