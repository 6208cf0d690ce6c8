#pragma once

#include "data/database/tables/table_macros.h"

// Table `link_locale_texts`: a link's translated texts per locale, made for one body hash.
#define QM_LINK_LOCALE_TEXTS_COLUMNS(X) \
    X(linkId, "link_id", Text, false, nullptr, None, "REFERENCES links (id)", false) \
    X(locale, "locale", Text, false, nullptr, None, nullptr, false) \
    X(bodyHash, "body_hash", Text, false, nullptr, None, nullptr, false) \
    X(title, "title", Text, true, nullptr, None, nullptr, false) \
    X(contentSummary, "content_summary", Text, true, nullptr, None, nullptr, false) \
    X(description, "description", Text, true, nullptr, None, nullptr, false) \
    X(sourceLanguage, "source_language", Text, true, nullptr, None, nullptr, false)

namespace qm {
QM_DECLARE_TABLE(LinkLocaleTextsTable, LinkLocaleText, LinkLocaleTextsCompanion, QM_LINK_LOCALE_TEXTS_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static LinkLocaleTextsCompanion insert(QString linkId, QString locale, QString bodyHash);)
} // namespace qm
