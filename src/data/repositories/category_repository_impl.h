#pragma once

#include "domain/repositories/category_repository.h"

namespace qm {

class CategoriesDao;

// Catalogue categories of the local database with their link counts.
class CategoryRepositoryImpl final : public CategoryRepository {
public:
    explicit CategoryRepositoryImpl(CategoriesDao& categories);

    std::shared_ptr<Watch<QList<CategoryEntity>>> watchAll(QString userId, CategoryCountScope scope) override;
    QCoro::Task<std::optional<CategoryEntity>> getById(QString categoryId, QString userId) override;

private:
    CategoriesDao& m_categories;
};

} // namespace qm
