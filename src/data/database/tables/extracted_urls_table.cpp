/*
 * Describes `extracted_urls` and builds its partial insert row from a link id and a URL; the
 * url_type left absent falls to its SQL default 'url'.
 */
#include "data/database/tables/extracted_urls_table.h"

namespace qm {

const TableDef& ExtractedUrlsTable::definition() {
    static const TableDef table{QStringLiteral("extracted_urls"), {QM_EXTRACTED_URLS_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(ExtractedUrlsTable, ExtractedUrl, ExtractedUrlsCompanion, QM_EXTRACTED_URLS_COLUMNS)

ExtractedUrlsCompanion ExtractedUrlsCompanion::insert(QString linkId, QString url) {
    ExtractedUrlsCompanion row;
    row.linkId = std::move(linkId);
    row.url = std::move(url);
    return row;
}

} // namespace qm
