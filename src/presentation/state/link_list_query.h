#pragma once

#include "data/database/connection/sql_value.h"
#include "presentation/state/link_filter.h"
#include "presentation/state/workspace_scope.h"

#include <QString>

#include <QStringList>

#include <optional>

namespace qm {

// Everything that decides which links the home list (or the search) shows and in which order.
struct LinkListRequest {
    QString userId;
    WorkspaceScope scope;
    LinkFilter filter;
    LinkSort sort;
    bool onlyPrivate = false;
    bool onlyFiles = false;
    // A search: the trimmed text. The list filter and sort do not apply; newest first.
    std::optional<QString> searchText;

    friend bool operator==(const LinkListRequest&, const LinkListRequest&) = default;
};

// The sort position of the last row of a page; the next page starts after it.
struct LinkListCursor {
    SqlValue key;
    QString id;
};

// The SQL of one page of the list: the rows of the scope (with the membership rule of the scope applied,
// the private-only and files-only flags, favourites, else the category, the content class and the tags,
// or the search text), ordered by the sort key with the id as tie-break in the same direction, starting
// after `after`, at most `limit` rows. The sort key is selected as the last column, "list_sort_key".
// Every value is bound; the search text matches only as itself ("%", "_" and "\" included).
//
// A search reads its page one of two ways, both with exactly the same rows: a text that few links contain
// is best read from its candidates (the rows its probe found, then sorted), one that many contain by a
// scan in the list's order that stops after the page. searchProbe() finds out which; without candidates
// the query scans.
class LinkListQuery {
public:
    static constexpr const char* kSortKeyColumn = "list_sort_key";
    // A probe that finds more matching rows than this leaves the search to the scan.
    static constexpr int kSearchCandidateLimit = 2000;

    explicit LinkListQuery(LinkListRequest request);

    // For a search: the ids of up to kSearchCandidateLimit + 1 matching links of the whole table.
    std::optional<SqlStatement> searchProbe() const;
    // The answer of searchProbe(): at most kSearchCandidateLimit ids become the candidates.
    void useSearchProbe(QStringList linkIds);

    SqlStatement page(const std::optional<LinkListCursor>& after, int limit) const;
    // The ids of the whole list, in order (tests and the baseline of the benchmark).
    SqlStatement allIds() const;
    const LinkListRequest& request() const { return m_request; }

private:
    QString condition(SqlArgs& args) const;
    QString sortKey() const;
    bool ascending() const;

    LinkListRequest m_request;
    std::optional<QStringList> m_searchCandidates;
};

} // namespace qm
