/*
 * Reads categories and counts their links, always limited to one user. The list is a live watch on
 * the database, while the count and the single lookup run once through the current executor.
 */
#include "data/database/daos/categories_dao.h"

#include "data/database/app_database.h"
#include "data/database/daos/sql_text.h"
#include "data/database/tables/table_access.h"

namespace qm {

// Uses attachedDatabase() instead of executor(), so a copy made with on() still watches the
// database, not the transaction.
std::unique_ptr<QueryWatch<std::vector<Category>>> CategoriesDao::watchAllCategories(QString userId) {
    return TableAccess::watch<CategoriesTable>(
        attachedDatabase(),
        QStringLiteral(
            "SELECT * FROM categories WHERE user_id = ? AND workspace_id IS NULL AND is_deleted = 0 "
            "ORDER BY sort_order ASC"),
        sqlArgs(userId));
}

QCoro::Task<int> CategoriesDao::getCategoryLinkCount(QString categoryId, QString userId,
                                                     bool includeNullWorkspace,
                                                     std::optional<QString> workspaceId) {
    QueryExecutor& db = executor();
    QString sql =
        QStringLiteral("SELECT COUNT(*) FROM links WHERE category_id = ? AND user_id = ? AND is_deleted = 0");
    SqlArgs args = sqlArgs(categoryId, userId);
    // Arguments bind by position, so the workspace id is appended third, after its condition joins
    // the SQL. Without an id, includeNullWorkspace is ignored.
    if (workspaceId) {
        sql += QStringLiteral(" AND ") +
               sqltext::workspaceCondition(QStringLiteral("workspace_id"), includeNullWorkspace);
        args.push_back(*workspaceId);
    }
    const SqlResult result = co_await db.select(std::move(sql), std::move(args));
    co_return int(readInteger(result.scalar()));
}

QCoro::Task<std::optional<Category>> CategoriesDao::getCategoryById(QString categoryId, QString userId) {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::selectSingle<CategoriesTable>(
        db, QStringLiteral("SELECT * FROM categories WHERE id = ? AND user_id = ?"),
        sqlArgs(categoryId, userId));
}

} // namespace qm
