/*
 * Reads and writes translated link texts in the local database, and decides whether a translation
 * may stand in for the original in a list. A translation is tied to the body it was made from by a
 * hash: upsert refuses a row without one, and translatedListTitle drops a text whose hash no
 * longer matches the link's. The lookups do not compare hashes, so their callers have to.
 */
#include "data/repositories/link_locale_texts_store.h"

#include "data/database/app_database.h"
#include "data/database/daos/sql_text.h"

namespace qm {

namespace {

// Keeps an empty string as a text; null, a missing key or a value of another type becomes nothing.
std::optional<QString> optionalText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

QCoro::Task<void> LinkLocaleTextsStore::upsert(QJsonObject map) {
    const QString linkId = map.value(QLatin1String("link_id")).toString();
    const QString locale = map.value(QLatin1String("locale")).toString();
    const QString bodyHash = map.value(QLatin1String("body_hash")).toString();
    if (linkId.isEmpty() || locale.isEmpty() || bodyHash.isEmpty())
        co_return;
    LinkLocaleTextsCompanion row = LinkLocaleTextsCompanion::insert(linkId, locale, bodyHash);
    row.title = Value<QString>::fromOptional(optionalText(map.value(QLatin1String("title"))));
    row.contentSummary =
        Value<QString>::fromOptional(optionalText(map.value(QLatin1String("content_summary"))));
    row.description = Value<QString>::fromOptional(optionalText(map.value(QLatin1String("description"))));
    row.sourceLanguage =
        Value<QString>::fromOptional(optionalText(map.value(QLatin1String("source_language"))));
    co_await m_db.tables().upsert(m_db, row);
}

QCoro::Task<std::optional<LinkLocaleText>> LinkLocaleTextsStore::find(QString linkId, QString locale) {
    co_return co_await TableAccess::selectSingle<LinkLocaleTextsTable>(
        m_db, QStringLiteral("SELECT * FROM link_locale_texts WHERE link_id = ? AND locale = ?"),
        sqlArgs(linkId, locale));
}

QCoro::Task<QHash<QString, LinkLocaleText>> LinkLocaleTextsStore::forLinks(QString locale,
                                                                           QStringList linkIds) {
    QHash<QString, LinkLocaleText> byLink;
    // A repeated id would only take up placeholders, as the result holds one entry per link id.
    linkIds.removeDuplicates();
    // Chunks keep the number of bound parameters per statement bounded: 1000 distinct ids run as
    // 400, 400 and 200, with at most 401 arguments including the locale. An empty list runs no
    // query.
    for (qsizetype start = 0; start < linkIds.size(); start += kIdChunkSize) {
        const QStringList chunk = linkIds.mid(start, kIdChunkSize);
        // The locale goes first because its placeholder precedes those of the ids in the
        // statement.
        SqlArgs args = sqlArgs(locale);
        for (const QString& id : chunk)
            args.push_back(id);
        const QString sql =
            QStringLiteral("SELECT * FROM link_locale_texts WHERE locale = ? AND link_id IN (") +
            sqltext::placeholders(chunk.size()) + QLatin1Char(')');
        const auto rows = co_await TableAccess::select<LinkLocaleTextsTable>(m_db, sql, std::move(args));
        for (const LinkLocaleText& row : rows)
            byLink.insert(row.linkId, row);
    }
    co_return byLink;
}

std::optional<QString>
LinkLocaleTextsStore::translatedListTitle(const std::optional<QString>& rowBodyHash, const QString& mode,
                                          const std::optional<QString>& overlayBodyHash,
                                          const std::optional<QString>& text) {
    // The hashes are compared as optionals, so a missing overlay hash never equals the row's. With
    // row hash "a1", an overlay of "a1" and " Bonjour " gives "Bonjour", while an overlay of "b2"
    // gives nothing.
    if (mode != QLatin1String("translated") || !rowBodyHash || rowBodyHash->isEmpty() ||
        rowBodyHash != overlayBodyHash || !text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace qm
