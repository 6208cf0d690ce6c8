/*
 * Copies tags between row and entity form. The link count comes in as an argument on reading and
 * is dropped on writing.
 */
#include "data/mappers/tag_mapper.h"

namespace qm {

TagEntity TagMapper::toEntity(const Tag& row, int linkCount) {
    return TagEntity({.id = row.id,
                      .userId = row.userId,
                      .name = row.name,
                      .createdAt = row.createdAt,
                      .workspaceId = row.workspaceId,
                      .linkCount = linkCount});
}

// Relies on toEntity's default count, so each tag of a list reports 0 links.
QList<TagEntity> TagMapper::toEntities(const std::vector<Tag>& rows) {
    QList<TagEntity> entities;
    entities.reserve(qsizetype(rows.size()));
    for (const Tag& row : rows)
        entities.push_back(toEntity(row));
    return entities;
}

TagsCompanion TagMapper::toCompanion(const TagEntity& entity) {
    TagsCompanion row;
    row.id = entity.id();
    row.userId = entity.userId();
    row.name = entity.name();
    row.createdAt = entity.createdAt();
    // An absent column is left as stored by an update, so this cannot clear a workspace.
    if (entity.workspaceId())
        row.workspaceId = *entity.workspaceId();
    return row;
}

} // namespace qm
