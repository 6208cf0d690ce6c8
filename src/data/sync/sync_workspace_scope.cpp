/*
 * Stamps ownership keys on record maps, either filling a gap or overwriting. The single-map
 * functions change the caller's map and return a reference to it; the batch forms run them over a
 * copied list.
 */
#include "data/sync/sync_workspace_scope.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

OrderedJsonObject& withWorkspaceId(OrderedJsonObject& map, const QString& workspaceId) {
    const QJsonValue current = map.value(u"workspace_id");
    // An empty string is neither null nor undefined, so it counts as a named workspace and stays.
    if (current.isNull() || current.isUndefined())
        map.insert(u"workspace_id"_s, workspaceId);
    return map;
}

QList<OrderedJsonObject> withWorkspaceIdBatch(const QList<OrderedJsonObject>& maps,
                                              const QString& workspaceId) {
    QList<OrderedJsonObject> scoped = maps;
    for (OrderedJsonObject& map : scoped)
        withWorkspaceId(map, workspaceId);
    return scoped;
}

OrderedJsonObject& withWorkspaceAndUser(OrderedJsonObject& map, const QString& workspaceId,
                                        const QString& userId) {
    map.insert(u"workspace_id"_s, workspaceId);
    map.insert(u"user_id"_s, userId);
    return map;
}

QList<OrderedJsonObject> withWorkspaceAndUserBatch(const QList<OrderedJsonObject>& maps,
                                                   const QString& workspaceId, const QString& userId) {
    QList<OrderedJsonObject> scoped = maps;
    // Iterating by reference makes the edits land in `scoped`; by value they would be lost.
    for (OrderedJsonObject& map : scoped)
        withWorkspaceAndUser(map, workspaceId, userId);
    return scoped;
}

} // namespace qm
