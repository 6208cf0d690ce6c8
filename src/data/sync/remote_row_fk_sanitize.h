#pragma once

#include "data/database/tables/categories_table.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace qm {

class QueryExecutor;

// Pulled rows may name a category or a device this database has never seen; the foreign keys would
// refuse them. These checks turn such references into NULL before the write.

// The ids of every categories row (all workspaces, deleted rows included).
QCoro::Task<QSet<QString>> loadKnownCategoryIds(QueryExecutor& db);
// The ids of every devices row.
QCoro::Task<QSet<QString>> loadKnownDeviceIds(QueryExecutor& db);

// An unknown non-null created_by_device_id, then an unknown non-null category_id, becomes present-NULL;
// absent columns stay absent.
LinksCompanion sanitizeRemoteLinkFks(const LinksCompanion& row, const QSet<QString>& knownCategoryIds,
                                     const QSet<QString>& knownDeviceIds);
// Every row through sanitizeRemoteLinkFks, each id table read once; same order.
QCoro::Task<std::vector<LinksCompanion>> sanitizeRemoteLinkCompanions(QueryExecutor& db,
                                                                      std::vector<LinksCompanion> rows);
// An unknown non-null created_by_device_id becomes present-NULL; same order.
QCoro::Task<std::vector<TagsCompanion>> sanitizeRemoteTagCompanions(QueryExecutor& db,
                                                                    std::vector<TagsCompanion> rows);
// The same for categories (whose only producer already writes the device id as NULL).
QCoro::Task<std::vector<CategoriesCompanion>>
sanitizeRemoteCategoryCompanions(QueryExecutor& db, std::vector<CategoriesCompanion> rows);

// The category to keep when a processing result meets a local link: the existing one unless the server's
// candidate differs and is known here.
QCoro::Task<std::optional<QString>> knownCategoryIdOrExisting(QueryExecutor& db,
                                                              std::optional<QString> candidate,
                                                              std::optional<QString> existing);
// True when the server named a category and the merge kept another.
bool remoteCategoryWasDropped(const std::optional<QString>& keptCategoryId,
                              const std::optional<QString>& remoteCategoryId);

} // namespace qm
