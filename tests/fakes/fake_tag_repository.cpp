/*
 * Keeps tags, each with a deleted flag, and a separate list of link and tag id pairs. Coroutine
 * operations begin with record, where an armed failure throws before anything changes. Save
 * enforces the uniqueness rules and may revive a deleted tag, while searchTags and watchAll share
 * liveTags for filtering and order. The association methods work on ids alone and do not check
 * that the tag exists.
 */
#include "fakes/fake_tag_repository.h"

#include "core/errors/app_exception.h"
#include "core/utils/unicode_text.h"
#include "domain/text_rules.h"

#include <algorithm>
#include <stdexcept>

namespace qmtest {

using qm::TagEntity;

namespace {

// Wraps the constraint text as the cause inside the general save error, so a caller has to look at
// the nested exception to tell a unique-key conflict from another failure.
std::exception_ptr saveFailure(const QString& cause) {
    return std::make_exception_ptr(
        qm::DatabaseException(QStringLiteral("Failed to save tag"),
                              std::make_exception_ptr(std::runtime_error(cause.toStdString()))));
}

} // namespace

// Applies none of the uniqueness checks in save, so a test can set up conflicting tags.
void FakeTagRepository::seed(const TagEntity& tag, bool deleted) {
    m_tags.append({tag, deleted});
}

// Deleted tags are found too; the returned flag tells them apart.
std::optional<FakeTagRepository::StoredTag> FakeTagRepository::storedTag(const QString& id) const {
    for (const StoredTag& stored : m_tags) {
        if (stored.tag.id() == id)
            return stored;
    }
    return std::nullopt;
}

void FakeTagRepository::record(const QString& operation) {
    calls.append(operation);
    failures.throwIfArmed(operation);
}

QList<TagEntity> FakeTagRepository::liveTags(const std::function<bool(const TagEntity&)>& filter) const {
    QList<TagEntity> result;
    for (const StoredTag& stored : m_tags) {
        if (!stored.deleted && filter(stored.tag))
            result.append(stored.tag);
    }
    // QString's operator< compares code units, so "Zebra" sorts before "apple".
    std::stable_sort(result.begin(), result.end(),
                     [](const TagEntity& a, const TagEntity& b) { return a.name() < b.name(); });
    return result;
}

QCoro::Task<QString> FakeTagRepository::save(TagEntity tag) {
    record(QStringLiteral("save"));
    // Runs after record, so an armed failure skips the hook, and before the checks below, so a tag
    // seeded by the hook takes part in them.
    if (beforeSave)
        beforeSave();
    for (const StoredTag& stored : m_tags) {
        if (stored.tag.id() == tag.id())
            std::rethrow_exception(saveFailure(QStringLiteral("UNIQUE constraint failed: tags.id")));
    }
    if (tag.workspaceId()) {
        for (StoredTag& stored : m_tags) {
            if (stored.tag.workspaceId() != tag.workspaceId() || stored.tag.name() != tag.name())
                continue;
            if (!stored.deleted)
                std::rethrow_exception(
                    saveFailure(QStringLiteral("UNIQUE constraint failed: tags.workspace_id, tags.name")));
            // Only the flag changes: the old entity keeps its id and other fields, and the passed
            // tag is discarded. Saving "t2" over a deleted "t1" of the same name answers "t1", so
            // callers must go on with the returned id.
            stored.deleted = false;
            co_return stored.tag.id();
        }
    }
    m_tags.append({tag, false});
    co_return tag.id();
}

QCoro::Task<std::optional<TagEntity>> FakeTagRepository::findByName(QString name, QString userId) {
    record(QStringLiteral("findByName"));
    for (const StoredTag& stored : m_tags) {
        // Ignores case, unlike the exact name check in save, and does not look at the deleted
        // flag. The tag stored first wins.
        if (stored.tag.userId() == userId && stored.tag.name().toLower() == name.toLower())
            co_return stored.tag;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<TagEntity>> FakeTagRepository::searchTags(QString query, QString userId,
                                                            bool includeNullWorkspace,
                                                            std::optional<QString> workspaceId) {
    record(QStringLiteral("searchTags"));
    // A query of nothing but whitespace becomes empty and matches each live tag in scope.
    const QString needle = qm::unicodeTrimmed(query).toLower();
    co_return liveTags([&](const TagEntity& tag) {
        bool scoped = false;
        if (!workspaceId)
            scoped = tag.userId() == userId;
        else
            scoped = tag.workspaceId() == workspaceId || (includeNullWorkspace && !tag.workspaceId());
        return scoped && tag.name().toLower().contains(needle);
    });
}

std::shared_ptr<qm::Watch<QList<TagEntity>>> FakeTagRepository::watchAll(bool includeNullWorkspace,
                                                                         QString workspaceId) {
    calls.append(QStringLiteral("watchAll"));
    // A snapshot: no reference to the watch is kept, so later saves do not reach it.
    return qm::Watch<QList<TagEntity>>::of(liveTags([&](const TagEntity& tag) {
        return tag.workspaceId() == workspaceId || (includeNullWorkspace && !tag.workspaceId());
    }));
}

QCoro::Task<QList<TagEntity>> FakeTagRepository::getByLinkId(QString linkId) {
    record(QStringLiteral("getByLinkId"));
    QList<TagEntity> result;
    for (const auto& [link, tagId] : m_links) {
        if (link == linkId) {
            // An id without a stored tag is skipped, whereas a deleted tag is still returned.
            if (const auto stored = storedTag(tagId))
                result.append(stored->tag);
        }
    }
    co_return result;
}

QCoro::Task<bool> FakeTagRepository::linkHasTag(QString linkId, QString tagId) {
    record(QStringLiteral("linkHasTag"));
    co_return m_links.contains(qMakePair(linkId, tagId));
}

QCoro::Task<void> FakeTagRepository::addTagToLink(QString linkId, QString tagId) {
    record(QStringLiteral("addTagToLink"));
    // Adding the same pair twice leaves a single association.
    if (!m_links.contains(qMakePair(linkId, tagId)))
        m_links.append(qMakePair(linkId, tagId));
    co_return;
}

QCoro::Task<void> FakeTagRepository::removeTagFromLink(QString linkId, QString tagId) {
    record(QStringLiteral("removeTagFromLink"));
    // Removing a pair that is not there does nothing.
    m_links.removeAll(qMakePair(linkId, tagId));
    co_return;
}

QCoro::Task<void> FakeTagRepository::setTagsForLink(QString linkId, QStringList tagIds) {
    record(QStringLiteral("setTagsForLink"));
    // The check comes before the old pairs are removed, so a rejected list leaves the link's tags
    // as they were. For {"a", "b", "a"} one entry is removed as a duplicate and the call throws.
    if (tagIds.removeDuplicates() > 0)
        throw qm::DatabaseException(QStringLiteral("Failed to set tags for link"));
    // An empty id list thus clears the link's tags; new pairs go to the end in the order given.
    m_links.removeIf([&](const QPair<QString, QString>& a) { return a.first == linkId; });
    for (const QString& tagId : tagIds)
        m_links.append(qMakePair(linkId, tagId));
    co_return;
}

} // namespace qmtest
