/*
 * Mirrors two repository watches, tags and categories, for the current user and workspace scope.
 * Changes of user, active workspace or personal workspace lead to subscribe() only when the user
 * or scope really differs, while refresh() always does. subscribe() replaces both watches, whose
 * values are copied into members, so the old lists stay readable until new ones arrive.
 * TagActionsNotifier stands apart: it writes the tags of one link and reports the course of that
 * write as a status.
 */
#include "presentation/state/tag_category_state.h"

#include "data/database/connection/database.h"
#include "domain/repositories/category_repository.h"
#include "domain/repositories/tag_repository.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/workspace_lists.h"

#include <QPointer>

namespace qm {

TagCategoryState::TagCategoryState(TagRepository& tags, CategoryRepository& categories, CurrentUser& user,
                                   ActiveWorkspace& active, WorkspaceLists& workspaces, QObject* parent)
    : QObject(parent), m_tagRepository(tags), m_categoryRepository(categories), m_user(user),
      m_active(active), m_workspaces(workspaces) {
    // One workspace switch can raise several of the signals below; comparing with m_subscribedFor
    // keeps the repeats from starting the same reads again.
    auto follow = [this] {
        // Only a new user or scope starts new reads.
        if (m_subscribedFor && m_subscribedFor->first == m_user.idOrGuest() &&
            m_subscribedFor->second == scope())
            return;
        subscribe();
    };
    connect(&user, &CurrentUser::changed, this, follow);
    connect(&active, &ActiveWorkspace::changed, this, follow);
    connect(&workspaces, &WorkspaceLists::personalChanged, this, follow);
    subscribe();
}

TagCategoryState::~TagCategoryState() = default;

// Worked out afresh on each call, so it can be ahead of the scope in m_subscribedFor until the
// follow handler has run.
WorkspaceScope TagCategoryState::scope() const {
    return resolveLinkListWorkspaceScope(m_active.data(), m_workspaces.personal(), m_user.idOrGuest());
}

void TagCategoryState::followDatabase(Database& database) {
    // A write that touches both tables in one notification gives one refresh; one that names
    // neither gives none.
    connect(&database, &Database::tablesUpdated, this, [this](const QSet<QString>& tables) {
        if (tables.contains(QStringLiteral("links")) || tables.contains(QStringLiteral("link_tags")))
            refresh();
    });
}

const QList<CategoryEntity>& TagCategoryState::categoriesForWorkspace(const QString&) const {
    return m_categories;
}

void TagCategoryState::followLanguage(DisplayPreferences& display) {
    connect(&display, &DisplayPreferences::languageChanged, this, &TagCategoryState::refresh);
}

void TagCategoryState::refresh() {
    subscribe();
}

void TagCategoryState::subscribe() {
    // The handlers read the member and not the watch that signalled, so a change of an old watch
    // still connected would run them against the new one.
    if (m_tagWatch)
        m_tagWatch->disconnect(this);
    if (m_categoryWatch)
        m_categoryWatch->disconnect(this);
    const QString userId = m_user.idOrGuest();
    const WorkspaceScope current = scope();
    // Recorded on every path, refreshes included, so the follow handler compares with the reads
    // really in place.
    m_subscribedFor = std::make_pair(userId, current);

    m_tagWatch = m_tagRepository.watchAllCounted(current.treatNullAsPersonal, current.workspaceId, userId);
    // An error leaves the last good tags in place: after a list of five and then a failure, tags()
    // still gives five while tagsFailed() is true. Either outcome counts as loaded, so a screen
    // does not wait for ever on a failed read.
    auto onTags = [this] {
        m_tagsError = m_tagWatch->error();
        if (m_tagWatch->hasValue() && !m_tagsError)
            m_tags = m_tagWatch->current();
        m_tagsLoaded = true;
        Q_EMIT tagsChanged();
    };
    connect(m_tagWatch.get(), &WatchBase::changed, this, onTags);

    m_categoryWatch = m_categoryRepository.watchAll(
        userId, CategoryCountScope{.countWorkspaceId = current.workspaceId,
                                   .countIncludeNullWorkspace = current.treatNullAsPersonal});
    // Categories have their own error and loaded flag, so one list can fail while the other is
    // shown.
    auto onCategories = [this] {
        m_categoriesError = m_categoryWatch->error();
        if (m_categoryWatch->hasValue() && !m_categoriesError)
            m_categories = m_categoryWatch->current();
        m_categoriesLoaded = true;
        Q_EMIT categoriesChanged();
    };
    connect(m_categoryWatch.get(), &WatchBase::changed, this, onCategories);

    // A watch may already hold a value or error when it is connected, and no signal comes for
    // that. The handlers are run by hand only after both watches are in place, so a slot of
    // tagsChanged never meets the old category watch.
    if (m_tagWatch->hasValue() || m_tagWatch->error())
        onTags();
    if (m_categoryWatch->hasValue() || m_categoryWatch->error())
        onCategories();
}

TagActionsNotifier::TagActionsNotifier(TagRepository& tags, QObject* parent)
    : QObject(parent), m_tags(tags) {}

QCoro::Task<void> TagActionsNotifier::setTagsForLink(QString linkId, QStringList tagIds) {
    QPointer<TagActionsNotifier> self(this);
    // Taken before setStatus() emits changed(), so the call below reads no member of an object
    // that a slot may have deleted.
    TagRepository& tags = m_tags;
    setStatus(Status::loading);
    std::exception_ptr failure;
    try {
        co_await tags.setTagsForLink(linkId, tagIds);
    } catch (...) {
        failure = std::current_exception();
    }
    // The write may end after the notifier is gone; its result is then dropped without touching a
    // member.
    if (!self)
        co_return;
    if (failure)
        setStatus(Status::error, failure);
    else
        setStatus(Status::done);
}

// The error defaults to empty, so entering loading or done also clears an earlier failure. Both
// members are set before the signal, so slots see a matching pair.
void TagActionsNotifier::setStatus(Status status, std::exception_ptr error) {
    m_status = status;
    m_error = std::move(error);
    Q_EMIT changed();
}

// Builds a separate copy on each read; a list handed out earlier does not follow later changes,
// which tagsChanged announces.
QVariantList TagCategoryState::tagItems() const {
    QVariantList items;
    items.reserve(m_tags.size());
    for (const TagEntity& tag : m_tags)
        items.append(QVariantMap{{QStringLiteral("id"), tag.id()},
                                 {QStringLiteral("name"), tag.name()},
                                 {QStringLiteral("linkCount"), tag.linkCount()}});
    return items;
}

// An absent colour or icon becomes an empty string, so each map has the same five keys.
QVariantList TagCategoryState::categoryItems() const {
    QVariantList items;
    items.reserve(m_categories.size());
    for (const CategoryEntity& category : m_categories)
        items.append(QVariantMap{{QStringLiteral("id"), category.id()},
                                 {QStringLiteral("name"), category.name()},
                                 {QStringLiteral("linkCount"), category.linkCount()},
                                 {QStringLiteral("color"), category.color().value_or(QString())},
                                 {QStringLiteral("icon"), category.icon().value_or(QString())}});
    return items;
}

} // namespace qm
