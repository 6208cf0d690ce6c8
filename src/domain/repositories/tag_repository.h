#pragma once

#include "domain/entities/tag_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm {

// Tags and link-tag rows in the local database. Failures are DatabaseException with the messages given.
class TagRepository {
public:
    virtual ~TagRepository() = default;

    // Stores the tag and returns the id it is stored under: normally the tag's own id. When the tag's
    // workspace holds a soft-deleted tag of exactly this name, that tag is revived (undeleted, name and
    // owner kept) and its id is returned instead of failing on the unique (workspace, name) key; callers
    // must use the returned id. A live tag of the same name still fails. "Failed to save tag".
    virtual QCoro::Task<QString> save(TagEntity tag) = 0;
    // The user's tag of that name in any case, deleted or not. "Failed to find tag by name".
    virtual QCoro::Task<std::optional<TagEntity>> findByName(QString name, QString userId) = 0;
    // Live tags whose lower-cased name contains the trimmed, lower-cased query ("%" and "_" in it match
    // only themselves), within the workspace (with tags without a workspace when the flag is set) or among
    // the user's tags without a workspace id; ordered by name. "Failed to search tags".
    virtual QCoro::Task<QList<TagEntity>> searchTags(QString query, QString userId, bool includeNullWorkspace,
                                                     std::optional<QString> workspaceId) = 0;
    // Live tags of the workspace (with tags without a workspace when the flag is set), ordered by name.
    virtual std::shared_ptr<Watch<QList<TagEntity>>> watchAll(bool includeNullWorkspace,
                                                              QString workspaceId) = 0;
    // As watchAll, each tag carrying the number of live links that carry it within the scope the link list
    // shows: the workspace's links, and with the flag also the user's own links without a workspace or in
    // the workspace named by the user id. Follows writes to the links and their tags. By default the tags
    // of watchAll, uncounted.
    virtual std::shared_ptr<Watch<QList<TagEntity>>> watchAllCounted(bool includeNullWorkspace,
                                                                     QString workspaceId, QString userId) {
        Q_UNUSED(userId);
        return watchAll(includeNullWorkspace, std::move(workspaceId));
    }
    // "Failed to get tags for link".
    virtual QCoro::Task<QList<TagEntity>> getByLinkId(QString linkId) = 0;
    // "Failed to check link-tag association".
    virtual QCoro::Task<bool> linkHasTag(QString linkId, QString tagId) = 0;
    // Attaching an attached tag is no error. "Failed to add tag to link".
    virtual QCoro::Task<void> addTagToLink(QString linkId, QString tagId) = 0;
    // "Failed to remove tag from link".
    virtual QCoro::Task<void> removeTagFromLink(QString linkId, QString tagId) = 0;
    // Makes the ids the link's complete tag set, all or nothing. "Failed to set tags for link".
    virtual QCoro::Task<void> setTagsForLink(QString linkId, QStringList tagIds) = 0;
};

} // namespace qm
