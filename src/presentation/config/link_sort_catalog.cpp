/*
 * Gives the catalogue table free functions to point at, and finds a sort's position in that table
 * with a linear search. The table's label type is a plain function pointer, which cannot hold a
 * member function, so each function here forwards to one.
 */
#include "presentation/config/link_sort_catalog.h"

#include "l10n/app_localizations.h"

namespace qm {

namespace link_sort_labels {
QString dateCreatedNewest(const AppLocalizations& l10n) {
    return l10n.filterSortDateCreatedNewest();
}
QString dateCreatedOldest(const AppLocalizations& l10n) {
    return l10n.filterSortDateCreatedOldest();
}
QString titleAZ(const AppLocalizations& l10n) {
    return l10n.filterSortTitleAZ();
}
QString titleZA(const AppLocalizations& l10n) {
    return l10n.filterSortTitleZA();
}
QString lastUpdated(const AppLocalizations& l10n) {
    return l10n.filterSortLastUpdated();
}
} // namespace link_sort_labels

int linkSortCatalogIndex(LinkSortField field, SortDirection direction) {
    for (size_t i = 0; i < kLinkSortCatalog.size(); ++i) {
        if (kLinkSortCatalog[i].field == field && kLinkSortCatalog[i].direction == direction)
            return int(i);
    }
    // Reached, for example, by updatedAt ascending, so 0 alone does not prove a match.
    return 0;
}

} // namespace qm
