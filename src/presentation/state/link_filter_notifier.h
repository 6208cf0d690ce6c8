#pragma once

#include "presentation/state/link_filter.h"

#include <QObject>

namespace qm {

// The list filter. Favourites exclude the other narrowing choices: turning them on clears the category,
// the content class and the tags; choosing a category or tags turns them off.
class LinkFilterNotifier : public QObject {
    Q_OBJECT
public:
    explicit LinkFilterNotifier(QObject* parent = nullptr);

    const LinkFilter& filter() const { return m_filter; }

    void clearFilters();
    void setCategory(std::optional<QString> categoryId);
    void toggleFavorites();
    void setContentType(std::optional<ContentType> contentType);
    void setTagFilter(QStringList tagIds);

Q_SIGNALS:
    void changed();

private:
    void set(LinkFilter filter);

    LinkFilter m_filter;
};

// The list's sort; its callers set the whole value (the sort catalogue's entries, the filter reset).
class LinkSortNotifier : public QObject {
    Q_OBJECT
public:
    explicit LinkSortNotifier(QObject* parent = nullptr);

    const LinkSort& sort() const { return m_sort; }
    void setSort(LinkSort sort);

Q_SIGNALS:
    void changed();

private:
    LinkSort m_sort;
};

} // namespace qm
