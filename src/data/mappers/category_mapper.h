#pragma once

#include "data/database/tables/categories_table.h"
#include "domain/entities/category_entity.h"

namespace qm {

// From `categories` rows to CategoryEntity.
class CategoryMapper {
public:
    static CategoryEntity toEntity(const Category& row, int linkCount);
};

} // namespace qm
