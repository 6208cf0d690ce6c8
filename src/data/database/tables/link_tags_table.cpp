/*
 * Defines a table of link and tag pairs keyed by both ids together, so one tag sits on one link
 * once, and its insert form, which requires both.
 */
#include "data/database/tables/link_tags_table.h"

namespace qm {

const TableDef& LinkTagsTable::definition() {
    static const TableDef table{QStringLiteral("link_tags"), {QM_LINK_TAGS_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("link_id"), QStringLiteral("tag_id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(LinkTagsTable, LinkTag, LinkTagsCompanion, QM_LINK_TAGS_COLUMNS)

LinkTagsCompanion LinkTagsCompanion::insert(QString linkId, QString tagId) {
    LinkTagsCompanion row;
    row.linkId = std::move(linkId);
    row.tagId = std::move(tagId);
    return row;
}

} // namespace qm
