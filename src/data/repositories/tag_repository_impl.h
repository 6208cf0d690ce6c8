#pragma once

#include "domain/repositories/tag_repository.h"

namespace qm {

class TagsDao;

// Tags and their links in the local database; tags reach the server through sync, never from here. Tags
// handed out carry no link count (0), except those of watchAllCounted: counted tags come with the links.
class TagRepositoryImpl final : public TagRepository {
public:
    explicit TagRepositoryImpl(TagsDao& tags);

    QCoro::Task<QString> save(TagEntity tag) override;
    QCoro::Task<std::optional<TagEntity>> findByName(QString name, QString userId) override;
    QCoro::Task<QList<TagEntity>> searchTags(QString query, QString userId, bool includeNullWorkspace,
                                             std::optional<QString> workspaceId) override;
    std::shared_ptr<Watch<QList<TagEntity>>> watchAll(bool includeNullWorkspace,
                                                      QString workspaceId) override;
    std::shared_ptr<Watch<QList<TagEntity>>> watchAllCounted(bool includeNullWorkspace, QString workspaceId,
                                                             QString userId) override;
    QCoro::Task<QList<TagEntity>> getByLinkId(QString linkId) override;
    QCoro::Task<bool> linkHasTag(QString linkId, QString tagId) override;
    QCoro::Task<void> addTagToLink(QString linkId, QString tagId) override;
    QCoro::Task<void> removeTagFromLink(QString linkId, QString tagId) override;
    QCoro::Task<void> setTagsForLink(QString linkId, QStringList tagIds) override;

private:
    TagsDao& m_tags;
};

} // namespace qm
