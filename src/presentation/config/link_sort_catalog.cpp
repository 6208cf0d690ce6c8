#include "presentation/config/link_sort_catalog.h"

namespace qm {

int linkSortCatalogIndex(LinkSortField field, SortDirection direction) {
    for (size_t i = 0; i < kLinkSortCatalog.size(); ++i) {
        if (kLinkSortCatalog[i].field == field && kLinkSortCatalog[i].direction == direction)
            return int(i);
    }
    return 0;
}

} // namespace qm
