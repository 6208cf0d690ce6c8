/*
 * Describes `link_locale_texts`, whose primary key is the pair of link and locale, and builds its
 * partial insert row.
 */
#include "data/database/tables/link_locale_texts_table.h"

namespace qm {

const TableDef& LinkLocaleTextsTable::definition() {
    // The body hash is outside the key, so a link has one row per locale; texts for a new body
    // must replace the old row.
    static const TableDef table{QStringLiteral("link_locale_texts"), {QM_LINK_LOCALE_TEXTS_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("link_id"), QStringLiteral("locale")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(LinkLocaleTextsTable, LinkLocaleText, LinkLocaleTextsCompanion, QM_LINK_LOCALE_TEXTS_COLUMNS)

LinkLocaleTextsCompanion LinkLocaleTextsCompanion::insert(QString linkId, QString locale, QString bodyHash) {
    LinkLocaleTextsCompanion row;
    row.linkId = std::move(linkId);
    row.locale = std::move(locale);
    row.bodyHash = std::move(bodyHash);
    return row;
}

} // namespace qm
