/*
 * Turns tag and category names into row ids through the repositories. A tag is searched for first
 * and created when no whole name matches; if the save then hits the unique key, a second search
 * looks for the tag that got there first. Categories are only looked up, by suggested id and then
 * by name. Repository errors reach the caller, except a unique-key refusal that the second search
 * settles.
 */
#include "domain/usecases/tag_category_resolution.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/utils/clock.h"
#include "domain/entities/tag_entity.h"
#include "domain/repositories/category_repository.h"
#include "domain/repositories/tag_repository.h"
#include "core/utils/unicode_text.h"
#include "domain/text_rules.h"

#include <QSet>
#include <QUuid>

namespace qm {

namespace {

// True when the error, or any error it carries as its cause, is the database's unique-key refusal.
bool isUniqueViolation(std::exception_ptr error) {
    // The repository reports a failed save under its own message, so the key refusal may show only
    // in a cause further down. Each turn returns, steps to the cause or sets null, which ends the
    // loop.
    while (error) {
        const QString text = errorText(error);
        if (text.contains(QLatin1String("UNIQUE")) || text.contains(QLatin1String("unique")))
            return true;
        try {
            std::rethrow_exception(error);
        } catch (const AppException& e) {
            error = e.cause();
        } catch (...) {
            error = nullptr;
        }
    }
    return false;
}

// The search finds names that merely contain the text; only a whole-name match counts.
std::optional<QString> matchingTagId(const QList<TagEntity>& found, const QString& key) {
    // `key` must arrive lower-cased. A search for "Art" can also return "Smart", which fails here
    // because "smart" is not "art".
    for (const TagEntity& tag : found) {
        if (tag.name().toLower() == key)
            return tag.id();
    }
    return std::nullopt;
}

// The tag the unique (workspace, name) key refused a second copy of: the one with exactly this name in
// the target workspace. Preferred over a match in another case, or one without a workspace.
std::optional<QString> collidingTagId(const QList<TagEntity>& found, const QString& name,
                                      const std::optional<QString>& workspaceId) {
    for (const TagEntity& tag : found) {
        // The name is compared with case, and two missing workspace ids count as equal, so tags
        // without a workspace are found too.
        if (tag.name() == name && tag.workspaceId() == workspaceId)
            return tag.id();
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<QStringList> resolveOrCreateTagIds(QStringList names, TagRepository& tags, QString userId,
                                               std::optional<QString> workspaceId, bool includeNullWorkspace,
                                               Clock& clock) {
    QStringList result;
    QSet<QString> seenKeys;
    for (const QString& rawName : names) {
        const QString name = unicodeTrimmed(rawName);
        if (name.isEmpty())
            continue;
        const QString key = name.toLower();
        // The first spelling wins: " Qt", "qt" and "" lead to one search for "Qt" and one id.
        if (seenKeys.contains(key))
            continue;
        seenKeys.insert(key);

        const QList<TagEntity> found =
            co_await tags.searchTags(name, userId, includeNullWorkspace, workspaceId);
        if (auto id = matchingTagId(found, key)) {
            result.append(*id);
            continue;
        }

        TagEntity tag({
            .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
            .userId = userId,
            .name = name,
            .createdAt = clock.now().toLocalTime(),
            .workspaceId = workspaceId,
            .linkCount = 0,
        });
        // C++ forbids co_await inside a catch block, so the error is kept here and the second
        // search runs after the handler.
        std::exception_ptr saveError;
        try {
            // The returned id must be used: when save revives a soft-deleted tag, it differs from
            // the UUID generated above.
            result.append(co_await tags.save(std::move(tag)));
            continue;
        } catch (...) {
            saveError = std::current_exception();
        }
        if (!isUniqueViolation(saveError))
            std::rethrow_exception(saveError);
        // Another resolution created the same name meanwhile: take its tag.
        const QList<TagEntity> again =
            co_await tags.searchTags(name, userId, includeNullWorkspace, workspaceId);
        std::optional<QString> id = collidingTagId(again, name, workspaceId);
        if (!id)
            id = matchingTagId(again, key);
        // With no match even now, the caller gets the original save error.
        if (!id)
            std::rethrow_exception(saveError);
        result.append(*id);
    }
    co_return result;
}

bool includeLegacyNullTags(const std::optional<QString>& workspaceId, const QString& personalWorkspaceId) {
    // The null test must come first, since the later ones dereference the id.
    return !workspaceId || workspaceId->isEmpty() || *workspaceId == personalWorkspaceId;
}

QStringList unionLinkTagIds(const QStringList& first, const QStringList& second) {
    QStringList result;
    QSet<QString> seen;
    for (const QStringList* list : {&first, &second}) {
        for (const QString& id : *list) {
            // For example, {a, b} and {b, "", c} give a, b, c.
            if (id.isEmpty() || seen.contains(id))
                continue;
            seen.insert(id);
            result.append(id);
        }
    }
    return result;
}

QCoro::Task<std::optional<QString>> resolveEnrichmentCategoryId(CategoryRepository& categories,
                                                                std::optional<QString> suggestedName,
                                                                std::optional<QString> suggestedId,
                                                                QString userId) {
    // An empty id costs no lookup, and an id the user doesn't have falls through to the name.
    if (suggestedId && !suggestedId->isEmpty() && co_await categories.getById(*suggestedId, userId))
        co_return suggestedId;
    if (suggestedName && !suggestedName->isEmpty())
        co_return co_await resolveExistingCategoryId(categories, *suggestedName, userId);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> resolveExistingCategoryId(CategoryRepository& categories, QString name,
                                                              QString userId) {
    // Takes one snapshot, not a subscription; a failure before the first value is rethrown here.
    const QList<CategoryEntity> list = co_await firstValue(categories.watchAll(userId, {}));
    if (const auto match = matchCategoryInWorkspace(list, name))
        co_return match->id();
    co_return std::nullopt;
}

std::optional<CategoryEntity> matchCategoryInWorkspace(const QList<CategoryEntity>& categories,
                                                       const QString& name) {
    const QString key = nameMatchKey(name);
    // Without this, a blank name would match a category whose own name is blank.
    if (key.isEmpty())
        return std::nullopt;
    for (const CategoryEntity& category : categories) {
        if (category.workspaceId())
            continue;
        // The first match wins, so the order of the list decides between equal names.
        if (nameMatchKey(category.name()) == key)
            return category;
    }
    return std::nullopt;
}

} // namespace qm
