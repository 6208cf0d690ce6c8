/*
 * Builds the definition of `links` once, on first use, keyed by `id`, and an insert form that asks
 * for the title alone.
 */
#include "data/database/tables/links_table.h"

namespace qm {

const TableDef& LinksTable::definition() {
    static const TableDef table{QStringLiteral("links"), {QM_LINKS_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(LinksTable, LinkEntry, LinksCompanion, QM_LINKS_COLUMNS)

LinksCompanion LinksCompanion::insert(QString title) {
    LinksCompanion row;
    row.title = std::move(title);
    return row;
}

} // namespace qm
