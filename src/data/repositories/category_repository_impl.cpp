// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/categories_dao.h"
#include "data/mappers/category_mapper.h"

#include "data/repositories/category_repository_impl.h"

#include "data/repositories/query_watch_bridge.h"
#include "data/repositories/repository_failure.h"

#include <algorithm>

namespace qm {

CategoryRepositoryImpl::CategoryRepositoryImpl(CategoriesDao& categories) : m_categories(categories) {}

std::shared_ptr<Watch<QList<CategoryEntity>>> CategoryRepositoryImpl::watchAll(QString userId,
                                                                               CategoryCountScope scope) {
    // The lambda captures the DAO itself and not `this`, so a resolution that runs after the
    // repository has gone touches none of its members. The DAO has to outlive the watch.
    CategoriesDao& dao = m_categories;
    auto count = [&dao, userId, scope](std::vector<Category> rows) -> QCoro::Task<QList<CategoryEntity>> {
        QList<CategoryEntity> list;
        list.reserve(qsizetype(rows.size()));
        // One category after another: the counts of one emission come from one consistent pass.
        for (const Category& row : rows) {
            const int links = co_await dao.getCategoryLinkCount(
                row.id, userId, scope.countIncludeNullWorkspace, scope.countWorkspaceId);
            list.push_back(CategoryMapper::toEntity(row, links));
        }
        // Categories with more links come first, then names regardless of case: Work with 3, art
        // with 3 and Zoo with 7 come out as Zoo, art, Work. The sort is stable, so equal counts
        // with names differing only in case keep the order of the rows.
        std::stable_sort(list.begin(), list.end(), [](const CategoryEntity& a, const CategoryEntity& b) {
            if (a.linkCount() != b.linkCount())
                return a.linkCount() > b.linkCount();
            return a.name().toLower() < b.name().toLower();
        });
        co_return list;
    };
    auto bridge = QueryWatchBridge<std::vector<Category>, QList<CategoryEntity>>::create(
        m_categories.watchAllCategories(userId), std::move(count));
    // The counts change with the links, which the category query does not read.
    bridge->refreshOnWritesTo(m_categories.attachedDatabase(), {QStringLiteral("links")});
    return bridge->takeWatch();
}

QCoro::Task<std::optional<CategoryEntity>> CategoryRepositoryImpl::getById(QString categoryId,
                                                                           QString userId) {
    const QString message = QStringLiteral("Failed to get category by id");
    // Both queries report a failure under the same message. A category that is not found ends in
    // nothing before its links are counted.
    const auto row = co_await wrapDatabaseFailure(m_categories.getCategoryById(categoryId, userId), message);
    if (!row)
        co_return std::nullopt;
    // The scope arguments are fixed here (false and no workspace id), so the count can differ from
    // the one watchAll gives for the same category under its caller's scope.
    const int links = co_await wrapDatabaseFailure(
        m_categories.getCategoryLinkCount(categoryId, userId, false, std::nullopt), message);
    co_return CategoryMapper::toEntity(*row, links);
}

} // namespace qm
