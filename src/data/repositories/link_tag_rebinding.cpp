// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/daos/tags_dao.h"

#include "data/repositories/link_tag_rebinding.h"

#include <QSet>
#include <QStringList>
#include <QUuid>

namespace qm {

// Gathers target tag ids in one pass over the source's tags, looking up or inserting each name,
// and replaces the result link's set only after that pass. The arguments are taken by value so
// that the coroutine still owns them after it suspends.
QCoro::Task<void> rebindLinkTagsToWorkspace(TagsDao tags, QString sourceLinkId, QString resultLinkId,
                                            QString targetWorkspaceId, QString userId, QDateTime now) {
    const std::vector<Tag> sourceTags = co_await tags.getTagsByLinkId(sourceLinkId);
    QSet<QString> seenNames;
    QStringList targetIds;
    for (const Tag& tag : sourceTags) {
        if (tag.isDeleted)
            continue;
        // The folded name only detects repeats: after "Work", a source tag "work" is skipped, and
        // the lookup and any new row use "Work".
        const QString folded = tag.name.toLower();
        if (seenNames.contains(folded))
            continue;
        seenNames.insert(folded);
        const std::optional<Tag> existing =
            co_await tags.findTagByNameInWorkspace(tag.name, targetWorkspaceId);
        if (existing && !existing->isDeleted) {
            targetIds.push_back(existing->id);
            continue;
        }
        TagsCompanion row;
        row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.userId = userId;
        row.name = tag.name;
        row.workspaceId = targetWorkspaceId;
        row.createdAt = now;
        row.updatedAt = now;
        targetIds.push_back(co_await tags.insertOrReviveTag(row));
    }
    targetIds.removeDuplicates();
    // For a new link an empty list writes nothing; for a link that kept its id it clears the old
    // tags.
    if (!targetIds.isEmpty() || resultLinkId == sourceLinkId)
        co_await tags.setTagsForLink(resultLinkId, targetIds);
}

} // namespace qm
