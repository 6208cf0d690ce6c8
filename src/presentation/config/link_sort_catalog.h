#pragma once

#include "presentation/providers/link_sort_types.h"

#include <QString>

#include <array>

namespace qm {

class AppLocalizations;

// One option of the sort setting: the sort it selects, the message key of its label and the label itself.
struct LinkSortOption {
    using LabelFn = QString (*)(const AppLocalizations&);

    LinkSortField field;
    SortDirection direction;
    QString labelKey;
    LabelFn labelFn;
};

namespace link_sort_labels {
QString dateCreatedNewest(const AppLocalizations& l10n);
QString dateCreatedOldest(const AppLocalizations& l10n);
QString titleAZ(const AppLocalizations& l10n);
QString titleZA(const AppLocalizations& l10n);
QString lastUpdated(const AppLocalizations& l10n);
} // namespace link_sort_labels

// The sort setting offers exactly these options, in this order. There is deliberately no ascending sort by
// update time.
inline const std::array<LinkSortOption, 5> kLinkSortCatalog{{
    {LinkSortField::createdAt, SortDirection::descending, QStringLiteral("filterSortDateCreatedNewest"),
     &link_sort_labels::dateCreatedNewest},
    {LinkSortField::createdAt, SortDirection::ascending, QStringLiteral("filterSortDateCreatedOldest"),
     &link_sort_labels::dateCreatedOldest},
    {LinkSortField::title, SortDirection::ascending, QStringLiteral("filterSortTitleAZ"),
     &link_sort_labels::titleAZ},
    {LinkSortField::title, SortDirection::descending, QStringLiteral("filterSortTitleZA"),
     &link_sort_labels::titleZA},
    {LinkSortField::updatedAt, SortDirection::descending, QStringLiteral("filterSortLastUpdated"),
     &link_sort_labels::lastUpdated},
}};

// The catalogue position that the sort setting shows as selected: the first entry with this field and
// direction, or the first entry when none has them.
int linkSortCatalogIndex(LinkSortField field, SortDirection direction);

} // namespace qm
