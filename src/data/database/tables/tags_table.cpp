/*
 * Defines the tags description, keyed by id, and the generated members; the static in definition()
 * is built on the first call and shared by later ones.
 */
#include "data/database/tables/tags_table.h"

namespace qm {

const TableDef& TagsTable::definition() {
    static const TableDef table{QStringLiteral("tags"), {QM_TAGS_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {QStringList{QStringLiteral("workspace_id"), QStringLiteral("name")}}};
    return table;
}

QM_IMPLEMENT_TABLE(TagsTable, Tag, TagsCompanion, QM_TAGS_COLUMNS)

TagsCompanion TagsCompanion::insert(QString name) {
    TagsCompanion row;
    row.name = std::move(name);
    return row;
}

} // namespace qm
