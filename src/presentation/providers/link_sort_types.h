#pragma once

namespace qm {

// The sort field and direction of the link list.
enum class LinkSortField { createdAt, title, updatedAt };
enum class SortDirection { ascending, descending };

} // namespace qm
