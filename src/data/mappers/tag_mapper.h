#pragma once

#include "data/database/tables/tags_table.h"
#include "domain/entities/tag_entity.h"

#include <QList>

#include <vector>

namespace qm {

// Between `tags` rows and TagEntity.
class TagMapper {
public:
    static TagEntity toEntity(const Tag& row, int linkCount = 0);
    static QList<TagEntity> toEntities(const std::vector<Tag>& rows);
    // id, userId, name and createdAt present, workspaceId only when the tag has one, every other column
    // absent (a new row takes is_deleted 0, version 1 and NULL for the rest from the column defaults).
    static TagsCompanion toCompanion(const TagEntity& entity);
};

} // namespace qm
