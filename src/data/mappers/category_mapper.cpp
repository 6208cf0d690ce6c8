/*
 * Builds a category entity from its row and a link count, which the caller must supply because
 * toEntity runs no query.
 */
#include "data/mappers/category_mapper.h"

namespace qm {

CategoryEntity CategoryMapper::toEntity(const Category& row, int linkCount) {
    return CategoryEntity({.id = row.id,
                           .workspaceId = row.workspaceId,
                           .name = row.name,
                           .color = row.color,
                           .icon = row.icon,
                           .linkCount = linkCount});
}

} // namespace qm
