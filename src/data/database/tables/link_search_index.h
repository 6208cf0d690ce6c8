#pragma once

#include "data/database/connection/sql_value.h"

#include <QString>
#include <QStringList>

namespace qm {

// The search of the link lists. A link matches a text when its title, description, content summary or URL
// contains the text, both lower-cased (the full Unicode lower case of QString::toLower), every character
// of the text standing for itself ("%", "_" and "\" included).
//
// `link_search_text` holds those four columns of every link already lower-cased, under the link's id, and
// the trigram index `link_search` covers it (external content); triggers on `links` keep both in step with
// every insert, update and delete, so a search reads no column through the lower-casing function.
// A text of three characters or more is found through the trigram index; shorter texts are checked
// against the lower-cased copy, which is still much cheaper than lower-casing every column while reading.
class LinkSearchIndex {
public:
    // The shadow table, the index and the triggers, in the order they are sent.
    static const QStringList& createStatements();
    // Fills the shadow table (and through its triggers the index) from the rows already in `links`.
    static QString fillStatement();
    // The index's merge policy, for a bulk load (`bulk`) or after it. By default each write also merges
    // part of the index's segments; during a bulk load of many rows that work is left to the merges the
    // index forces as its segments pile up, which cost less in total. Either way the index is exact: the
    // policy only decides when its parts are merged.
    static SqlStatement mergePolicy(bool bulk);

    // `text` is the search text as typed, already trimmed.
    explicit LinkSearchIndex(const QString& text);

    const QString& lowered() const { return m_lowered; }
    // The trigram index can find the text: it has at least three characters.
    bool indexable() const;

    // Conditions on `links` that hold exactly for the matching rows; their values are appended to `args`.
    // Through the trigram index (only when indexable()); suits lists that keep every match.
    QString indexedCondition(SqlArgs& args) const;
    // Each row checked against its lower-cased copy; suits a scan in the list's order that stops early.
    QString scannedCondition(SqlArgs& args) const;
    // Links among `linkIds` (a probe's answer), which the caller knows to match.
    static QString amongLinks(const QStringList& linkIds, SqlArgs& args);
    // The same match on the links' own columns, lower-cased while reading (the slowest form).
    QString plainCondition(SqlArgs& args) const;

    // The ids of at most `limit` matching links of the whole table (any owner or workspace): the
    // search tells from their number whether to read its candidates or to scan in the list's order.
    SqlStatement probe(int limit) const;

private:
    QString copyMatches(const QString& table, SqlArgs& args) const;
    QString matchQuery() const;

    QString m_lowered;
};

} // namespace qm
