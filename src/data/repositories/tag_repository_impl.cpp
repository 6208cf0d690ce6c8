// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/tags_dao.h"
#include "data/mappers/tag_mapper.h"

#include "data/repositories/tag_repository_impl.h"

#include "data/repositories/query_watch_bridge.h"
#include "data/repositories/repository_failure.h"

namespace qm {

namespace {

// Shared tail of the list reads. The DAO's rows are awaited under wrapDatabaseFailure, so a failed
// read carries the caller's message; mapping runs after that, outside the wrapper. Both parameters
// are taken by value and so live in this coroutine's frame for as long as the read is suspended.
QCoro::Task<QList<TagEntity>> entities(QCoro::Task<std::vector<Tag>> rows, QString message) {
    const std::vector<Tag> read = co_await wrapDatabaseFailure(std::move(rows), std::move(message));
    co_return TagMapper::toEntities(read);
}

} // namespace

TagRepositoryImpl::TagRepositoryImpl(TagsDao& tags) : m_tags(tags) {}

// The text returned is the one insertOrReviveTag yields, not the id read back from `tag`.
QCoro::Task<QString> TagRepositoryImpl::save(TagEntity tag) {
    co_return co_await wrapDatabaseFailure(m_tags.insertOrReviveTag(TagMapper::toCompanion(tag)),
                                           QStringLiteral("Failed to save tag"));
}

QCoro::Task<std::optional<TagEntity>> TagRepositoryImpl::findByName(QString name, QString userId) {
    const auto row = co_await wrapDatabaseFailure(m_tags.findTagByName(name, userId),
                                                  QStringLiteral("Failed to find tag by name"));
    // No such tag is an ordinary empty result; only a failing query throws.
    if (!row)
        co_return std::nullopt;
    co_return TagMapper::toEntity(*row);
}

QCoro::Task<QList<TagEntity>> TagRepositoryImpl::searchTags(QString query, QString userId,
                                                            bool includeNullWorkspace,
                                                            std::optional<QString> workspaceId) {
    // The DAO takes the workspace before the null-workspace flag, the reverse of this method's own
    // order.
    co_return co_await entities(m_tags.searchTags(query, userId, workspaceId, includeNullWorkspace),
                                QStringLiteral("Failed to search tags"));
}

std::shared_ptr<Watch<QList<TagEntity>>> TagRepositoryImpl::watchAll(bool includeNullWorkspace,
                                                                     QString workspaceId) {
    return bridgeQueryWatch<std::vector<Tag>, QList<TagEntity>>(
        m_tags.watchAllTags(includeNullWorkspace, workspaceId),
        [](std::vector<Tag> rows) -> QCoro::Task<QList<TagEntity>> {
            // Nothing is awaited here: the mapping needs the rows alone, unlike the counted one
            // below.
            co_return TagMapper::toEntities(rows);
        });
}

std::shared_ptr<Watch<QList<TagEntity>>> TagRepositoryImpl::watchAllCounted(bool includeNullWorkspace,
                                                                            QString workspaceId, QString userId) {
    // The mapping captures the DAO and copies of the arguments, not `this`, so it relies on the
    // DAO outliving the watch but not on this repository. After its one wait it touches only
    // `rows` and `counts`, which sit in the coroutine's frame.
    TagsDao& dao = m_tags;
    auto count = [&dao, includeNullWorkspace, workspaceId, userId](
                     std::vector<Tag> rows) -> QCoro::Task<QList<TagEntity>> {
        // One query serves the whole list instead of one per tag. A tag missing from the hash
        // counts as 0: rows A and B with counts {A: 3} come out as A with 3 and B with 0, in the
        // order of the rows.
        const QHash<QString, int> counts =
            co_await dao.liveLinkCountsInScope(includeNullWorkspace, workspaceId, userId);
        QList<TagEntity> tags;
        tags.reserve(qsizetype(rows.size()));
        for (const Tag& row : rows)
            tags.push_back(TagMapper::toEntity(row, counts.value(row.id, 0)));
        co_return tags;
    };
    // Built by hand rather than through bridgeQueryWatch, because the bridge itself is needed to
    // register further tables before its watch is handed out.
    auto bridge = QueryWatchBridge<std::vector<Tag>, QList<TagEntity>>::create(
        m_tags.watchAllTags(includeNullWorkspace, workspaceId), std::move(count));
    // The counts change with the links and their tags, which the tag query does not read.
    bridge->refreshOnWritesTo(m_tags.attachedDatabase(), {QStringLiteral("links"), QStringLiteral("link_tags")});
    return bridge->takeWatch();
}

QCoro::Task<QList<TagEntity>> TagRepositoryImpl::getByLinkId(QString linkId) {
    co_return co_await entities(m_tags.getTagsByLinkId(linkId),
                                QStringLiteral("Failed to get tags for link"));
}

QCoro::Task<bool> TagRepositoryImpl::linkHasTag(QString linkId, QString tagId) {
    co_return co_await wrapDatabaseFailure(m_tags.linkHasTag(linkId, tagId),
                                           QStringLiteral("Failed to check link-tag association"));
}

// The ids are held by value, so they last until the DAO's task is done even if the caller's
// strings go sooner.
QCoro::Task<void> TagRepositoryImpl::addTagToLink(QString linkId, QString tagId) {
    co_await wrapDatabaseFailure(m_tags.addTagToLink(linkId, tagId),
                                 QStringLiteral("Failed to add tag to link"));
}

QCoro::Task<void> TagRepositoryImpl::removeTagFromLink(QString linkId, QString tagId) {
    co_await wrapDatabaseFailure(m_tags.removeTagFromLink(linkId, tagId),
                                 QStringLiteral("Failed to remove tag from link"));
}

// The whole list goes down in one DAO call, so a failure is reported once for the set, not tag by
// tag.
QCoro::Task<void> TagRepositoryImpl::setTagsForLink(QString linkId, QStringList tagIds) {
    co_await wrapDatabaseFailure(m_tags.setTagsForLink(linkId, tagIds),
                                 QStringLiteral("Failed to set tags for link"));
}

} // namespace qm
