/*
 * Builds the SQL that keeps a lower-cased copy of the link texts with a trigram index over it, and
 * the conditions that search them. A write to `links` fires a trigger that replaces the row in
 * `link_search_text`, whose own triggers then update `link_search`. On the search side an instance
 * lower-cases the text once, and its methods return SQL while appending bound values to `args`.
 * Those values are positional, so a caller must join the fragments in the order in which it called
 * the methods.
 */
#include "data/database/tables/link_search_index.h"

#include "data/database/connection/sqlite_session.h"
#include "data/database/daos/sql_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qm {

namespace {

// The triggers, the fill and the conditions take their columns from this list, but the CREATE
// TABLE text of `link_search_text` spells them out, so a new column has to be added in both
// places.
const char* const kColumns[] = {"title", "description", "content_summary", "url"};

// "<prefix>title, <prefix>description, …", each column wrapped by `wrap` ("%1" for none).
QString columnList(const QString& prefix, const QString& wrap = QStringLiteral("%1")) {
    // With the prefix "new." and the wrap "f(%1)" the result is f(new.title), f(new.description),
    // f(new.content_summary), f(new.url).
    QStringList parts;
    for (const char* column : kColumns)
        parts << wrap.arg(prefix + QLatin1String(column));
    return parts.join(QStringLiteral(", "));
}

// The triggers on `links` call this function, so a connection that inserts links or changes their
// searched texts must have it registered.
QString lowerWrap() {
    return QLatin1String(SqliteSession::kLowerFunction) + QStringLiteral("(%1)");
}

} // namespace

// `links` must exist before these statements are sent, since three of the triggers are attached to
// it.
const QStringList& LinkSearchIndex::createStatements() {
    static const QStringList statements = [] {
        const QString columns = columnList(QString());
        const QString oldValues = columnList(QStringLiteral("old."));
        const QString newValues = columnList(QStringLiteral("new."));
        // Lower-casing happens only on the way from `links` into the copy. The index triggers pass
        // the copy's values on as they are, so the values given on deletion equal those indexed
        // earlier.
        const QString newLowered = columnList(QStringLiteral("new."), lowerWrap());
        // UPDATE OF fires when a column is merely named in SET, even if its value stays the same;
        // this condition skips such writes. IS NOT also sees a change from or to NULL, where <>
        // would yield NULL and miss it.
        QStringList changed{QStringLiteral("old.id IS NOT new.id")};
        for (const char* column : kColumns)
            changed << QStringLiteral("old.%1 IS NOT new.%1").arg(QLatin1String(column));
        // The copy is replaced, never updated in place, so that a row whose copy went missing gets it back.
        const QString insertCopy =
            QStringLiteral("DELETE FROM link_search_text WHERE link_id = new.id; "
                           "INSERT INTO link_search_text (link_id, %1) VALUES (new.id, %2); ")
                .arg(columns, newLowered);
        // The inserted copy text ends in "; ", so END can follow it directly. Its leading DELETE
        // also matters for INSERT OR REPLACE on `links`: SQLite fires no delete trigger for the
        // replaced row unless recursive triggers are on, and the old copy would then break the
        // UNIQUE link_id.
        return QStringList{
            // Keyed by the link's id (a rowid of `links` may change when the file is compacted); the
            // index refers to the copy's own integer key.
            QStringLiteral("CREATE TABLE IF NOT EXISTS link_search_text (docid INTEGER PRIMARY KEY, "
                           "link_id TEXT NOT NULL UNIQUE, title TEXT, description TEXT, "
                           "content_summary TEXT, url TEXT)"),
            // Case-sensitive trigrams over texts that are already lower-cased: a phrase then matches
            // exactly the rows whose copy contains it.
            QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS link_search USING fts5(%1, "
                           "content='link_search_text', content_rowid='docid', "
                           "tokenize='trigram case_sensitive 1')")
                .arg(columns),
            // An external-content index must be told the old values of every row it forgets.
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS link_search_text_inserted AFTER INSERT ON "
                           "link_search_text BEGIN INSERT INTO link_search (rowid, %1) "
                           "VALUES (new.docid, %2); END")
                .arg(columns, newValues),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS link_search_text_deleted AFTER DELETE ON "
                           "link_search_text BEGIN INSERT INTO link_search (link_search, rowid, %1) "
                           "VALUES ('delete', old.docid, %2); END")
                .arg(columns, oldValues),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS link_search_text_updated AFTER UPDATE ON "
                           "link_search_text BEGIN INSERT INTO link_search (link_search, rowid, %1) "
                           "VALUES ('delete', old.docid, %2); INSERT INTO link_search (rowid, %1) "
                           "VALUES (new.docid, %3); END")
                .arg(columns, oldValues, newValues),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS links_search_inserted AFTER INSERT ON links "
                           "BEGIN %1END")
                .arg(insertCopy),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS links_search_updated AFTER UPDATE OF id, %1 ON "
                           "links WHEN %2 BEGIN DELETE FROM link_search_text WHERE link_id = old.id; %3END")
                .arg(columns, changed.join(QStringLiteral(" OR ")), insertCopy),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS links_search_deleted AFTER DELETE ON links BEGIN "
                           "DELETE FROM link_search_text WHERE link_id = old.id; END"),
        };
    }();
    return statements;
}

// Needs the triggers in place and an empty `link_search_text`: a link that already has a copy
// would violate the UNIQUE link_id and fail the statement.
QString LinkSearchIndex::fillStatement() {
    return QStringLiteral("INSERT INTO link_search_text (link_id, %1) SELECT id, %2 FROM links")
        .arg(columnList(QString()), columnList(QString(), lowerWrap()));
}

// FTS5 takes settings as inserts into the column named after the table, with the value in `rank`.
// The setting is stored with the index, so a bulk load that sets 0 must call this again with false
// afterwards.
SqlStatement LinkSearchIndex::mergePolicy(bool bulk) {
    // 4 is the index's own default.
    return SqlStatement{QStringLiteral("INSERT INTO link_search (link_search, rank) VALUES ('automerge', ?)"),
                        sqlArgs(bulk ? 0 : 4)};
}

LinkSearchIndex::LinkSearchIndex(const QString& text) : m_lowered(text.toLower()) {}

bool LinkSearchIndex::indexable() const {
    // Trigrams count code points, not UTF-16 units.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < m_lowered.size() && characters < 3; ++i) {
        // Skipping low surrogates counts a surrogate pair once. Two emoji outside the basic plane
        // take four units but count as two characters, so they are not indexable.
        if (!m_lowered.at(i).isLowSurrogate())
            ++characters;
    }
    return characters >= 3;
}

QString LinkSearchIndex::matchQuery() const {
    // One phrase: inside double quotes every character is literal except the doubled quote.
    QString phrase = m_lowered;
    // The inner quotes are doubled before the outer ones are added, otherwise the phrase's own
    // delimiters would be doubled too. The text say "hi" becomes "say ""hi""".
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

// The index yields rowids, which are docids of the copy, and the copy maps them to link ids. A
// text under three characters forms no trigram and would match nothing here.
QString LinkSearchIndex::indexedCondition(SqlArgs& args) const {
    args.push_back(matchQuery());
    return QStringLiteral("links.id IN (SELECT link_id FROM link_search_text WHERE docid IN "
                          "(SELECT rowid FROM link_search WHERE link_search MATCH ?))");
}

// Appends the text four times, once per placeholder. A NULL column makes its own check NULL, which
// does not stop another column from matching.
QString LinkSearchIndex::copyMatches(const QString& table, SqlArgs& args) const {
    QStringList checks;
    for (const char* column : kColumns) {
        checks << QStringLiteral("instr(%1.%2, ?) > 0").arg(table, QLatin1String(column));
        args.push_back(m_lowered);
    }
    return QLatin1Char('(') + checks.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The lookup by link_id can use the index behind its UNIQUE constraint, so each scanned link costs
// one search for its copy. A link without a copy does not match.
QString LinkSearchIndex::scannedCondition(SqlArgs& args) const {
    return QStringLiteral("EXISTS (SELECT 1 FROM link_search_text WHERE link_search_text.link_id = "
                          "links.id AND ") +
           copyMatches(QStringLiteral("link_search_text"), args) + QLatin1Char(')');
}

// The ids travel as one JSON array in a single bound value, so their number does not run into
// SQLite's limit on parameters. An empty list becomes [] and matches no link.
QString LinkSearchIndex::amongLinks(const QStringList& linkIds, SqlArgs& args) {
    args.push_back(
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(linkIds)).toJson(QJsonDocument::Compact)));
    return QStringLiteral("links.id IN (SELECT value FROM json_each(?))");
}

// Reads neither the copy nor the index. The column names carry no table name, so a query joining
// another table that has a title or url column would make them ambiguous.
QString LinkSearchIndex::plainCondition(SqlArgs& args) const {
    const QString pattern = sqltext::likeContaining(m_lowered);
    QStringList matches;
    for (const char* column : kColumns) {
        matches << sqltext::lowerCasedContains(QLatin1String(column));
        args.push_back(pattern);
    }
    return QLatin1Char('(') + matches.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Fewer than `limit` ids means the answer is complete; exactly `limit` may mean it was cut off.
// There is no ORDER BY, so which ids survive a cut is unspecified.
SqlStatement LinkSearchIndex::probe(int limit) const {
    SqlArgs args;
    QString sql;
    if (indexable()) {
        args.push_back(matchQuery());
        sql = QStringLiteral("SELECT link_search_text.link_id FROM link_search JOIN link_search_text ON "
                             "link_search_text.docid = link_search.rowid WHERE link_search MATCH ? LIMIT ?");
    } else {
        sql = QStringLiteral("SELECT link_id FROM link_search_text WHERE ") +
              copyMatches(QStringLiteral("link_search_text"), args) + QStringLiteral(" LIMIT ?");
    }
    // LIMIT holds the last placeholder in both forms, so its value must be appended after the
    // search values.
    args.push_back(qint64(limit));
    return SqlStatement{sql, std::move(args)};
}

} // namespace qm
