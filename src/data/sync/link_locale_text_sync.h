#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class QueryExecutor;

// The server's translations of a link's title, description and summary, kept per link and locale in
// `link_locale_texts`, and the rule that decides when a list shows one.

// Writes every map that names a link, a locale and a body hash (others are skipped silently) as a whole
// row keyed by (link_id, locale): a missing translated field clears the stored one. One batch.
QCoro::Task<void> upsertLinkLocaleTexts(QueryExecutor& db, QList<OrderedJsonObject> texts);

// Deletes the stored texts of the links, in every locale (team workspaces: the server cleared them).
QCoro::Task<void> clearTeamLinkLocaleTexts(QueryExecutor& db, QStringList linkIds);

// The trimmed candidate when the list shows translations ("translated"), the link has a body hash and the
// translation was made of that same body; else null (the caller shows the link's own text).
std::optional<QString> translatedListTitle(const std::optional<QString>& linkBodyHash,
                                           const std::optional<QString>& listTextMode,
                                           const std::optional<QString>& localeTextBodyHash,
                                           const std::optional<QString>& candidate);

} // namespace qm
