#pragma once

#include "fakes/fake_failure.h"

#include "domain/repositories/tag_repository.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

namespace qmtest {

// Tags in memory with the database's rules: (workspace, exact name) is unique among live and deleted tags
// of a workspace (tags without a workspace are not held unique), a save over a deleted same-name tag of
// the workspace revives it, and a save over a live one fails like the unique key ("UNIQUE" in the cause).
// Searches match the query literally ("%" and "_" are plain characters), ordered by binary name order.
class FakeTagRepository final : public qm::TagRepository {
public:
    struct StoredTag {
        qm::TagEntity tag;
        bool deleted = false;
    };

    // Stores a tag as if it had been saved earlier (no call is recorded).
    void seed(const qm::TagEntity& tag, bool deleted = false);
    const QList<StoredTag>& storedTags() const { return m_tags; }
    std::optional<StoredTag> storedTag(const QString& id) const;
    // The (link id, tag id) associations in the order they were made.
    const QList<QPair<QString, QString>>& associations() const { return m_links; }

    // Runs inside save() before the unique check, e.g. to let a concurrent resolution win the race.
    std::function<void()> beforeSave;

    QStringList calls;
    FakeFailures failures;

    QCoro::Task<QString> save(qm::TagEntity tag) override;
    QCoro::Task<std::optional<qm::TagEntity>> findByName(QString name, QString userId) override;
    QCoro::Task<QList<qm::TagEntity>> searchTags(QString query, QString userId, bool includeNullWorkspace,
                                                 std::optional<QString> workspaceId) override;
    std::shared_ptr<qm::Watch<QList<qm::TagEntity>>> watchAll(bool includeNullWorkspace,
                                                              QString workspaceId) override;
    QCoro::Task<QList<qm::TagEntity>> getByLinkId(QString linkId) override;
    QCoro::Task<bool> linkHasTag(QString linkId, QString tagId) override;
    QCoro::Task<void> addTagToLink(QString linkId, QString tagId) override;
    QCoro::Task<void> removeTagFromLink(QString linkId, QString tagId) override;
    QCoro::Task<void> setTagsForLink(QString linkId, QStringList tagIds) override;

private:
    void record(const QString& operation);
    QList<qm::TagEntity> liveTags(const std::function<bool(const qm::TagEntity&)>& filter) const;

    QList<StoredTag> m_tags;
    QList<QPair<QString, QString>> m_links;
};

} // namespace qmtest
