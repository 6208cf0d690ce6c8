#pragma once

#include "data/database/connection/watched_query.h"
#include "data/database/daos/dao_base.h"
#include "data/database/tables/link_tags_table.h"
#include "data/database/tables/tags_table.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

// Queries of the tables `tags` and `link_tags`.
//
// Names match ignoring case the way the rest of the system does, in every script: both the stored name
// and the argument are lower-cased as QString::toLower() does it, so a stored "Über" is found as "über"
// and "ÜBER" alike (SQL's LOWER and LIKE would fold only A-Z). Lists are in SQLite's binary name order
// (capitals first). Lookups by id or name and the join reads include soft-deleted tags; lists,
// searches and watches hide them. Writes notify the watchers of every table they change.
class TagsDao : public DaoBase {
public:
    // Link ids per IN (...) list of tagsByLinkIds.
    static constexpr qsizetype kLinkIdChunkSize = 400;

    explicit TagsDao(AppDatabase& database) : DaoBase(database) {}
    // This object with its statements sent through `executor` (an open transaction).
    TagsDao on(QueryExecutor& executor) const { return rebound(*this, executor); }

    const TableDef& tags() const { return TagsTable::definition(); }
    const TableDef& linkTags() const { return LinkTagsTable::definition(); }

    QCoro::Task<bool> linkHasTag(QString linkId, QString tagId);
    // Attaching a tag the link already carries changes nothing and is no error.
    QCoro::Task<void> addTagToLink(QString linkId, QString tagId);
    // Returns the number of rows deleted.
    QCoro::Task<qint64> removeTagFromLink(QString linkId, QString tagId);

    // Plain insert (validated); returns the SQLite row number. Fails on a taken id or a taken
    // (workspace_id, name), including the name of a soft-deleted tag.
    QCoro::Task<qint64> insertTag(TagsCompanion row);
    // What saving a tag uses: inserts the row, or, when the row's workspace holds a soft-deleted tag of
    // exactly this name (the one that would collide on the unique key), revives that tag instead:
    // is_deleted 0, deleted_at NULL, updated_at now, version + 1, its id, owner and name kept. Returns the
    // id the tag is stored under (the row's own id, one made here when absent, or the revived tag's).
    // A live tag of the same name still fails on the unique key. One transaction.
    QCoro::Task<QString> insertOrReviveTag(TagsCompanion row);

    // The user's tag whose name matches (any workspace, deleted or not), or null.
    QCoro::Task<std::optional<Tag>> findTagByName(QString name, QString userId);
    // The workspace's tag whose name matches (any user, deleted or not), or null.
    QCoro::Task<std::optional<Tag>> findTagByNameInWorkspace(QString name, QString workspaceId);
    // Hard delete; the caller moves the tag's associations first. Returns the number of rows deleted.
    QCoro::Task<qint64> deleteTag(QString tagId);

    // Makes `tagIds` the link's complete tag set, in one transaction: a failing insert (a tag id listed
    // twice) rolls everything back and the link keeps its previous tags. An empty list removes all.
    QCoro::Task<void> setTagsForLink(QString linkId, QStringList tagIds);
    // One row per association, deleted tags included, in the database's order.
    QCoro::Task<std::vector<Tag>> getTagsByLinkId(QString linkId);

    // Live tags whose lower-cased name contains `searchText` trimmed and lower-cased ("%", "_" and "\" in
    // it match only themselves; a blank text matches every tag), by name. Scope: without a workspace id
    // the user's tags of every workspace; with one, that workspace's tags of every user, plus tags
    // without a workspace when `includeNullWorkspace` is set.
    QCoro::Task<std::vector<Tag>> searchTags(QString searchText, QString userId,
                                             std::optional<QString> workspaceId, bool includeNullWorkspace);
    // Live tags of the workspace (plus those without a workspace with the flag), by name; any user.
    std::unique_ptr<QueryWatch<std::vector<Tag>>> watchAllTags(bool includeNullWorkspace,
                                                               QString workspaceId);

    // Tags per link id, read in chunks of kLinkIdChunkSize distinct ids (an id listed twice is read once);
    // links without tags get no entry; deleted tags are included. No ids, no query.
    QCoro::Task<QHash<QString, std::vector<Tag>>> tagsByLinkIds(QStringList linkIds);
    // Live links per tag id within a link list's scope: the workspace's links and, with
    // `includeNullWorkspace`, the user's own links without a workspace or in the workspace named by the user
    // id. A link held for another user (until that user signs in again) counts as the list shows it: not at
    // all. Tags on no such link have no entry.
    QCoro::Task<QHash<QString, int>> liveLinkCountsInScope(bool includeNullWorkspace, QString workspaceId,
                                                           QString userId);
    // Associations per tag id, whatever the state or owner of the link.
    QCoro::Task<QHash<QString, int>> getTagLinkCounts();

    // Moves the associations of the user's links (deleted or not) from the old tag to the new one; other
    // users' links keep the old tag. A link of the user that carries both tags keeps one association of
    // the new tag. Equal ids do nothing. One transaction.
    QCoro::Task<void> remapTagIdForUser(QString userId, QString oldTagId, QString newTagId);
};

} // namespace qm
