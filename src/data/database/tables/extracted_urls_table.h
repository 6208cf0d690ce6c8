#pragma once

#include "data/database/tables/table_macros.h"

// Table `extracted_urls`: URLs found in a link's content.
#define QM_EXTRACTED_URLS_COLUMNS(X) \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false) \
    X(linkId, "link_id", Text, false, nullptr, None, "REFERENCES links (id)", false) \
    X(url, "url", Text, false, nullptr, None, nullptr, false) \
    X(description, "description", Text, true, nullptr, None, nullptr, false) \
    X(urlType, "url_type", Text, false, "'url'", None, nullptr, false) \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false)

namespace qm {
QM_DECLARE_TABLE(ExtractedUrlsTable, ExtractedUrl, ExtractedUrlsCompanion, QM_EXTRACTED_URLS_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static ExtractedUrlsCompanion insert(QString linkId, QString url);)
} // namespace qm
