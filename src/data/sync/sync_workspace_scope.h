#pragma once

#include "core/utils/ordered_json_object.h"

#include <QList>
#include <QString>

namespace qm {

// Puts the workspace being synced into outgoing record maps. Nothing is filtered, paged or batched here.

// Sets "workspace_id" only where the map has none (or null); a workspace already named is kept.
OrderedJsonObject& withWorkspaceId(OrderedJsonObject& map, const QString& workspaceId);
// Copies of the maps through withWorkspaceId; the caller's maps stay as they were.
QList<OrderedJsonObject> withWorkspaceIdBatch(const QList<OrderedJsonObject>& maps,
                                              const QString& workspaceId);

// Overwrites "workspace_id" and "user_id": a pushed tag always carries the pushing user and workspace.
OrderedJsonObject& withWorkspaceAndUser(OrderedJsonObject& map, const QString& workspaceId,
                                        const QString& userId);
// Copies of the maps through withWorkspaceAndUser; the caller's maps stay as they were.
QList<OrderedJsonObject> withWorkspaceAndUserBatch(const QList<OrderedJsonObject>& maps,
                                                   const QString& workspaceId, const QString& userId);

} // namespace qm
