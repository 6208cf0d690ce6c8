/*
 * Hashes a workspace reference by id and name, the pair its equality compares.
 */
#include "domain/entities/links_export_workspace_ref.h"

#include <QHashFunctions>

namespace qm {

size_t qHash(const LinksExportWorkspaceRef& ref, size_t seed) noexcept {
    return qHashMulti(seed, ref.id(), ref.name());
}

} // namespace qm
