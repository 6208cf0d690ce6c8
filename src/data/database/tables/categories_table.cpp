/*
 * Describes `categories` with its two-column unique key, and builds the partial row for a new
 * category, in which `name` is the one column set.
 */
#include "data/database/tables/categories_table.h"

namespace qm {

const TableDef& CategoriesTable::definition() {
    static const TableDef table{QStringLiteral("categories"), {QM_CATEGORIES_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {QStringList{QStringLiteral("workspace_id"), QStringLiteral("name")}}};
    return table;
}

QM_IMPLEMENT_TABLE(CategoriesTable, Category, CategoriesCompanion, QM_CATEGORIES_COLUMNS)

CategoriesCompanion CategoriesCompanion::insert(QString name) {
    CategoriesCompanion row;
    row.name = std::move(name);
    return row;
}

} // namespace qm
