/*
 * Turns a list request into SQL text with its bound arguments; nothing is run here. Both page()
 * and allIds() take their WHERE clause from condition() and their order from sortKey() and
 * ascending(), so they agree on rows and order. For a search, the caller may run searchProbe() and
 * hand the ids to useSearchProbe() before page(); that choice stays in the query and changes how
 * condition() tests the text. Placeholders are positional, so every helper that adds a "?" must
 * append its value to the shared argument list in the same order.
 */
#include "presentation/state/link_list_query.h"

#include "core/constants/app_constants.h"
#include "data/database/daos/sql_text.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/link_search_index.h"

#include <QStringList>

namespace qm {

namespace {

// Appends the values at the moment of the call, so call it only when all earlier placeholders
// already have theirs.
QString boundList(const QStringList& values, SqlArgs& args) {
    for (const QString& value : values)
        args.push_back(value);
    return QLatin1Char('(') + sqltext::placeholders(values.size()) + QLatin1Char(')');
}

// These names must equal the results of the CASE in contentClassExpression(), because the filter
// compares the two as strings.
QString contentTypeName(ContentType type) {
    switch (type) {
    case ContentType::link:
        return QStringLiteral("link");
    case ContentType::video:
        return QStringLiteral("video");
    case ContentType::image:
        return QStringLiteral("image");
    case ContentType::text:
        break;
    }
    return QStringLiteral("text");
}

// The class of the row in SQL, rule by rule as classifyContentType() decides it.
QString contentClassExpression(SqlArgs& args) {
    // Values are bound in the order their placeholders appear.
    QString expression =
        QStringLiteral("CASE WHEN source_type IN ") + boundList(AppConstants::documentTypes(), args);
    // Each domain adds one test and one bound pattern, in step. At least one domain is needed:
    // joining none would leave empty parentheses, which is not valid SQL.
    QStringList videoSites;
    for (const QString& domain : videoSiteDomains()) {
        videoSites << sqltext::lowerCasedContains(QStringLiteral("url"));
        args.push_back(sqltext::likeContaining(domain));
    }
    // The first matching arm wins, so the order matters: a row with source_type 'image' whose URL
    // contains a video site's domain is 'video', not 'image'. COALESCE makes a NULL url count as
    // empty.
    expression += QStringLiteral(" THEN 'text' WHEN source_type = 'video' THEN 'video' "
                                 "WHEN COALESCE(url, '') <> '' AND (") +
                  videoSites.join(QStringLiteral(" OR ")) +
                  QStringLiteral(") THEN 'video' WHEN source_type = 'image' THEN 'image' "
                                 "WHEN COALESCE(url, '') = '' AND COALESCE(local_media_path, '') <> '' "
                                 "THEN 'image' WHEN COALESCE(url, '') <> '' THEN 'link' ELSE 'text' END");
    return expression;
}

} // namespace

LinkListQuery::LinkListQuery(LinkListRequest request) : m_request(std::move(request)) {}

std::optional<SqlStatement> LinkListQuery::searchProbe() const {
    if (!m_request.searchText)
        return std::nullopt;
    // The one extra row tells "exactly at the limit" from "more than that": 2000 ids are the
    // complete set, 2001 mean the set may be cut off and cannot serve as candidates.
    return LinkSearchIndex(*m_request.searchText).probe(kSearchCandidateLimit + 1);
}

void LinkListQuery::useSearchProbe(QStringList linkIds) {
    // An empty answer is also kept as candidates, which differs from having none: no candidates
    // means a scan. The reset drops those of an earlier probe.
    if (linkIds.size() <= kSearchCandidateLimit)
        m_searchCandidates = std::move(linkIds);
    else
        m_searchCandidates.reset();
}

bool LinkListQuery::ascending() const {
    return !m_request.searchText && m_request.sort.direction == SortDirection::ascending;
}

QString LinkListQuery::sortKey() const {
    if (m_request.searchText)
        return QStringLiteral("created_at");
    switch (m_request.sort.field) {
    case LinkSortField::createdAt:
        return QStringLiteral("created_at");
    case LinkSortField::updatedAt:
        return QStringLiteral("updated_at");
    case LinkSortField::title:
        break;
    }
    // The same expression is selected, compared with the cursor and ordered by, so a cursor key is
    // already lower-cased when it comes back.
    return sqltext::lowerCased(QStringLiteral("title"));
}

QString LinkListQuery::condition(SqlArgs& args) const {
    const LinkListRequest& r = m_request;
    const WorkspaceScope& scope = r.scope;
    QString condition;
    // The scope and the membership rule in one: with the personal scope, the user's rows without a
    // workspace or in the user-id workspace; other members' rows only when they lie in the workspace
    // itself. An empty workspace id belongs to no team.
    //
    // The scope and the deletion flag match nearly every row, so their indexes must not be chosen (a unary
    // "+" keeps SQLite from it): the index of the sort key then gives the rows in order, and a page stops
    // after its rows instead of sorting the whole library.
    if (scope.treatNullAsPersonal) {
        condition = QStringLiteral("(+workspace_id = ? OR ((+workspace_id IS NULL OR +workspace_id = ?) AND "
                                   "+user_id = ?))");
        // Three placeholders, three values: workspace "w1" and user "u1" bind as w1, u1, u1.
        args.push_back(scope.workspaceId);
        args.push_back(r.userId);
        args.push_back(r.userId);
    } else {
        condition = QStringLiteral("+workspace_id = ? AND +workspace_id <> ''");
        args.push_back(scope.workspaceId);
    }
    // The held-links fragment arrives without its argument; the user id pushed next fills it.
    condition += QStringLiteral(" AND +is_deleted = 0 AND ") + HeldLinks::notHeldForAnother();
    args.push_back(r.userId);
    if (r.onlyPrivate)
        condition += QStringLiteral(" AND is_private = 1");
    if (r.onlyFiles)
        condition +=
            QStringLiteral(" AND source_type IN ") + boundList(AppConstants::fileCaptureTypes(), args);

    // The private and files flags are added above this return, so they narrow a search too.
    if (r.searchText) {
        condition += QStringLiteral(" AND ");
        if (m_searchCandidates)
            condition += LinkSearchIndex::amongLinks(*m_searchCandidates, args);
        else
            condition += LinkSearchIndex(*r.searchText).scannedCondition(args);
        return condition;
    }

    const LinkFilter& f = r.filter;
    if (f.favoritesOnly) {
        condition += QStringLiteral(" AND is_favorite = 1");
    } else if (f.categoryId) {
        condition += QStringLiteral(" AND category_id = ?");
        args.push_back(*f.categoryId);
    }
    if (f.contentType) {
        // The class expression binds its own values first; the wanted name follows for the final
        // "= ?".
        condition += QStringLiteral(" AND ") + contentClassExpression(args) + QStringLiteral(" = ?");
        args.push_back(contentTypeName(*f.contentType));
    }
    if (!f.tagIds.isEmpty()) {
        // One shared tag is enough, and EXISTS yields a link once even if it carries several of
        // the chosen tags, where a join would repeat it.
        condition +=
            QStringLiteral(" AND EXISTS (SELECT 1 FROM link_tags WHERE link_tags.link_id = links.id AND "
                           "link_tags.tag_id IN ") +
            boundList(f.tagIds, args) + QLatin1Char(')');
    }
    return condition;
}

SqlStatement LinkListQuery::page(const std::optional<LinkListCursor>& after, int limit) const {
    SqlArgs args;
    const QString key = sortKey();
    QString sql = QStringLiteral("SELECT links.*, ") + key + QStringLiteral(" AS ") +
                  QLatin1String(kSortKeyColumn) + QStringLiteral(" FROM links WHERE ") + condition(args);
    const QString beyond = ascending() ? QStringLiteral(" > ") : QStringLiteral(" < ");
    if (after) {
        // The plain bound lets the sort key's index start at the cursor.
        const QString bound = ascending() ? QStringLiteral(" >= ") : QStringLiteral(" <= ");
        // Example, descending with cursor (5, "b"): (5, "a") and (4, "z") follow, while (5, "c")
        // was already passed. The id settles equal keys, so no row is repeated or skipped between
        // pages.
        sql += QStringLiteral(" AND ") + key + bound + QStringLiteral("? AND (") + key + beyond +
               QStringLiteral("? OR (") + key + QStringLiteral(" = ? AND id") + beyond +
               QStringLiteral("?))");
        // The key is bound three times, for the bound, the strict comparison and the equality,
        // then the id.
        args.push_back(after->key);
        args.push_back(after->key);
        args.push_back(after->key);
        args.push_back(after->id);
    }
    const QString direction = ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    // The id must run in the key's direction, since the cursor condition uses one comparison
    // operator for both.
    sql += QStringLiteral(" ORDER BY ") + key + direction + QStringLiteral(", id") + direction +
           QStringLiteral(" LIMIT ?");
    args.push_back(qint64(limit));
    return SqlStatement{sql, std::move(args)};
}

SqlStatement LinkListQuery::allIds() const {
    SqlArgs args;
    const QString key = sortKey();
    const QString direction = ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QString sql = QStringLiteral("SELECT id FROM links WHERE ") + condition(args) +
                  QStringLiteral(" ORDER BY ") + key + direction + QStringLiteral(", id") + direction;
    return SqlStatement{sql, std::move(args)};
}

} // namespace qm
