#pragma once

#include "data/database/connection/watched_query.h"
#include "data/database/daos/dao_base.h"
#include "data/database/tables/categories_table.h"
#include "data/database/tables/links_table.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

// Queries of the catalogue categories (rows without a workspace) and of the links that carry them.
class CategoriesDao : public DaoBase {
public:
    explicit CategoriesDao(AppDatabase& database) : DaoBase(database) {}
    // This object with its statements sent through `executor` (an open transaction).
    CategoriesDao on(QueryExecutor& executor) const { return rebound(*this, executor); }

    const TableDef& categories() const { return CategoriesTable::definition(); }
    const TableDef& links() const { return LinksTable::definition(); }

    // The user's live categories without a workspace, by sort_order.
    std::unique_ptr<QueryWatch<std::vector<Category>>> watchAllCategories(QString userId);
    // The user's live links of the category; with a workspace id only those of the workspace (plus those
    // without a workspace with the flag), without one those of every workspace.
    QCoro::Task<int> getCategoryLinkCount(QString categoryId, QString userId, bool includeNullWorkspace,
                                          std::optional<QString> workspaceId);
    // The user's category, deleted or not; null for another user's.
    QCoro::Task<std::optional<Category>> getCategoryById(QString categoryId, QString userId);
};

} // namespace qm
