#pragma once

#include "presentation/providers/link_sort_types.h"

#include <QString>

#include <array>

namespace qm {

// One option of the sort setting: the sort it selects and the message key of its label.
struct LinkSortOption {
    LinkSortField field;
    SortDirection direction;
    QString labelKey;
};

// The sort setting offers exactly these options, in this order. There is deliberately no ascending sort by
// update time.
inline const std::array<LinkSortOption, 5> kLinkSortCatalog{{
    {LinkSortField::createdAt, SortDirection::descending, QStringLiteral("filterSortDateCreatedNewest")},
    {LinkSortField::createdAt, SortDirection::ascending, QStringLiteral("filterSortDateCreatedOldest")},
    {LinkSortField::title, SortDirection::ascending, QStringLiteral("filterSortTitleAZ")},
    {LinkSortField::title, SortDirection::descending, QStringLiteral("filterSortTitleZA")},
    {LinkSortField::updatedAt, SortDirection::descending, QStringLiteral("filterSortLastUpdated")},
}};

// The catalogue position that the sort setting shows as selected: the first entry with this field and
// direction, or the first entry when none has them.
int linkSortCatalogIndex(LinkSortField field, SortDirection direction);

} // namespace qm
