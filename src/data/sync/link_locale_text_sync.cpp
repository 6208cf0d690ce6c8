/*
 * Stores server translations of link texts in link_locale_texts and picks the translated title a
 * list may show. Rows go in through one batched upsert and come out through one batched delete by
 * link id. The body hash stored with each row ties the two halves together: translatedListTitle
 * compares it with the link's current hash, so a translation of an older body is ignored without
 * having to be deleted.
 */
#include "data/sync/link_locale_text_sync.h"

#include "core/utils/json_coerce.h"
#include "data/database/connection/query_executor.h"

#include <vector>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// Every column named, so the update half rewrites the whole row: a translation the server no longer has
// for a field does not linger.
const QString kUpsertSql =
    u"INSERT INTO link_locale_texts (link_id, locale, body_hash, title, content_summary, description, "
    u"source_language) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (link_id, locale) DO UPDATE SET "
    u"body_hash = excluded.body_hash, title = excluded.title, content_summary = excluded.content_summary, "
    u"description = excluded.description, source_language = excluded.source_language"_s;

// A null result is bound as SQL NULL, which is how the upsert clears a field the server no longer
// sends.
SqlValue textOrNull(const OrderedJsonObject& map, QStringView key) {
    return toSqlValue(coerceStringOrNull(map.value(key)));
}

} // namespace

QCoro::Task<void> upsertLinkLocaleTexts(QueryExecutor& db, QList<OrderedJsonObject> texts) {
    std::vector<SqlStatement> statements;
    statements.reserve(size_t(texts.size()));
    for (const OrderedJsonObject& map : texts) {
        const QString linkId = coerceString(map.value(u"link_id"));
        const QString locale = coerceString(map.value(u"locale"));
        const QString bodyHash = coerceString(map.value(u"body_hash"));
        // link_id and locale form the conflict key, and a row without a body hash could never pass
        // the check in translatedListTitle.
        if (linkId.isEmpty() || locale.isEmpty() || bodyHash.isEmpty())
            continue;
        // Placeholders are positional, so the pushes must follow the column order in kUpsertSql.
        SqlArgs args;
        args.reserve(7);
        args.push_back(linkId);
        args.push_back(locale);
        args.push_back(bodyHash);
        args.push_back(textOrNull(map, u"title"));
        args.push_back(textOrNull(map, u"content_summary"));
        args.push_back(textOrNull(map, u"description"));
        args.push_back(textOrNull(map, u"source_language"));
        statements.push_back(SqlStatement{kUpsertSql, std::move(args)});
    }
    if (statements.empty())
        co_return;
    co_await db.runBatch(std::move(statements));
}

// Nothing here checks that the links belong to a team, so the caller must pass only those ids.
QCoro::Task<void> clearTeamLinkLocaleTexts(QueryExecutor& db, QStringList linkIds) {
    if (linkIds.isEmpty())
        co_return;
    std::vector<SqlStatement> statements;
    statements.reserve(size_t(linkIds.size()));
    for (const QString& id : linkIds)
        statements.push_back(SqlStatement{u"DELETE FROM link_locale_texts WHERE link_id = ?"_s, sqlArgs(id)});
    co_await db.runBatch(std::move(statements));
}

std::optional<QString> translatedListTitle(const std::optional<QString>& linkBodyHash,
                                           const std::optional<QString>& listTextMode,
                                           const std::optional<QString>& localeTextBodyHash,
                                           const std::optional<QString>& candidate) {
    if (listTextMode != u"translated"_s)
        return std::nullopt;
    if (!linkBodyHash || linkBodyHash->isEmpty())
        return std::nullopt;
    // The link's hash is known to be non-empty here, so a missing translation hash cannot match by
    // both being null.
    if (localeTextBodyHash != linkBodyHash)
        return std::nullopt;
    const QString trimmed = candidate.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace qm
