#pragma once

#include "data/database/tables/table_macros.h"

// Table `link_tags`: which tag is on which link.
#define QM_LINK_TAGS_COLUMNS(X) \
    X(linkId, "link_id", Text, false, nullptr, None, "REFERENCES links (id)", false) \
    X(tagId, "tag_id", Text, false, nullptr, None, "REFERENCES tags (id)", false)

namespace qm {
QM_DECLARE_TABLE(LinkTagsTable, LinkTag, LinkTagsCompanion, QM_LINK_TAGS_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static LinkTagsCompanion insert(QString linkId, QString tagId);)
} // namespace qm
