/*
 * Gives a workspace its text form and its hash.
 */
#include "domain/entities/workspace_entity.h"

#include <QHashFunctions>

namespace qm {

QString WorkspaceEntity::toString() const {
    return QStringLiteral("WorkspaceEntity(id: ") + m.id + QStringLiteral(", kind: ") + m.kind +
           QStringLiteral(", name: ") + m.name.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

// Hashes only the id, matching operator==, so equal workspaces share a hash.
size_t qHash(const WorkspaceEntity& workspace, size_t seed) noexcept {
    return qHash(workspace.id(), seed);
}

} // namespace qm
