/*
 * Holds the list's filter and its sort, and emits changed() only when a value differs from the
 * stored one. The filter's public setters build a whole LinkFilter and hand it to set(), which
 * alone compares, stores and signals.
 */
#include "presentation/state/link_filter_notifier.h"

namespace qm {

LinkFilterNotifier::LinkFilterNotifier(QObject* parent) : QObject(parent) {}

void LinkFilterNotifier::set(LinkFilter filter) {
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    Q_EMIT changed();
}

void LinkFilterNotifier::clearFilters() {
    set(LinkFilter{});
}

void LinkFilterNotifier::setCategory(std::optional<QString> categoryId) {
    set(m_filter.copyWith(
        {.categoryId = valueGetter<QString>(std::move(categoryId)), .favoritesOnly = false}));
}

void LinkFilterNotifier::toggleFavorites() {
    // Turning favourites on starts from an empty filter, so the category, tags and content type
    // chosen before do not come back when it is turned off again.
    if (!m_filter.favoritesOnly)
        set(LinkFilter{.favoritesOnly = true});
    else
        set(m_filter.copyWith({.favoritesOnly = false}));
}

void LinkFilterNotifier::setContentType(std::optional<ContentType> contentType) {
    set(m_filter.copyWith({.contentType = valueGetter<ContentType>(contentType)}));
}

void LinkFilterNotifier::setTagFilter(QStringList tagIds) {
    set(m_filter.copyWith({.favoritesOnly = false, .tagIds = std::move(tagIds)}));
}

LinkSortNotifier::LinkSortNotifier(QObject* parent) : QObject(parent) {}

void LinkSortNotifier::setSort(LinkSort sort) {
    if (sort == m_sort)
        return;
    m_sort = sort;
    Q_EMIT changed();
}

} // namespace qm
