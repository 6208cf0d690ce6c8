/*
 * Replaces references that a foreign key would refuse with NULL before pulled rows are written.
 * The batch functions read the known ids first and then check the rows in memory, so the number of
 * queries does not grow with the number of rows. The ids are a snapshot: a category or device
 * counts as known when its row was stored before the read. The last two functions serve a merge,
 * picking between the local and the server's category and telling whether the server's was
 * refused.
 */
#include "data/sync/remote_row_fk_sanitize.h"

#include "data/database/connection/query_executor.h"
#include "data/database/tables/column_def.h"

namespace qm {

namespace {

QCoro::Task<QSet<QString>> loadIds(QueryExecutor& db, QString sql) {
    const SqlResult result = co_await db.select(std::move(sql));
    QSet<QString> ids;
    ids.reserve(qsizetype(result.rowCount()));
    for (size_t row = 0; row < result.rowCount(); ++row)
        ids.insert(readText(result.at(row, 0)));
    co_return ids;
}

// A present, non-null reference that the set does not hold.
bool isUnknown(const Value<QString>& reference, const QSet<QString>& known) {
    // The order matters: the value is looked at once the column is known to be present and not
    // NULL. An absent column is never unknown, so it is not turned into a written NULL.
    return reference.isPresent() && !reference.isNull() && !known.contains(reference.value());
}

template <typename Companion>
std::vector<Companion> nullUnknownDevices(std::vector<Companion> rows, const QSet<QString>& knownDeviceIds) {
    // The rows are the function's own copy and are changed in place, which keeps their order and
    // count.
    for (Companion& row : rows) {
        if (isUnknown(row.createdByDeviceId, knownDeviceIds))
            row.createdByDeviceId = Value<QString>::null();
    }
    return rows;
}

} // namespace

QCoro::Task<QSet<QString>> loadKnownCategoryIds(QueryExecutor& db) {
    return loadIds(db, QStringLiteral("SELECT id FROM categories"));
}

QCoro::Task<QSet<QString>> loadKnownDeviceIds(QueryExecutor& db) {
    return loadIds(db, QStringLiteral("SELECT id FROM devices"));
}

LinksCompanion sanitizeRemoteLinkFks(const LinksCompanion& row, const QSet<QString>& knownCategoryIds,
                                     const QSet<QString>& knownDeviceIds) {
    LinksCompanion clean = row;
    if (isUnknown(clean.createdByDeviceId, knownDeviceIds))
        clean.createdByDeviceId = Value<QString>::null();
    if (isUnknown(clean.categoryId, knownCategoryIds))
        clean.categoryId = Value<QString>::null();
    return clean;
}

QCoro::Task<std::vector<LinksCompanion>> sanitizeRemoteLinkCompanions(QueryExecutor& db,
                                                                      std::vector<LinksCompanion> rows) {
    const QSet<QString> devices = co_await loadKnownDeviceIds(db);
    const QSet<QString> categories = co_await loadKnownCategoryIds(db);
    std::vector<LinksCompanion> clean;
    clean.reserve(rows.size());
    for (const LinksCompanion& row : rows)
        clean.push_back(sanitizeRemoteLinkFks(row, categories, devices));
    co_return clean;
}

QCoro::Task<std::vector<TagsCompanion>> sanitizeRemoteTagCompanions(QueryExecutor& db,
                                                                    std::vector<TagsCompanion> rows) {
    const QSet<QString> devices = co_await loadKnownDeviceIds(db);
    co_return nullUnknownDevices(std::move(rows), devices);
}

QCoro::Task<std::vector<CategoriesCompanion>>
sanitizeRemoteCategoryCompanions(QueryExecutor& db, std::vector<CategoriesCompanion> rows) {
    const QSet<QString> devices = co_await loadKnownDeviceIds(db);
    co_return nullUnknownDevices(std::move(rows), devices);
}

QCoro::Task<std::optional<QString>> knownCategoryIdOrExisting(QueryExecutor& db,
                                                              std::optional<QString> candidate,
                                                              std::optional<QString> existing) {
    // No candidate, or one equal to the existing category, needs no query. Otherwise, with A
    // existing and B offered, the answer is B if B is stored here and A if not; with nothing
    // existing, an unknown B gives nothing.
    if (!candidate || candidate == existing)
        co_return existing;
    const QSet<QString> known = co_await loadKnownCategoryIds(db);
    co_return known.contains(*candidate) ? candidate : existing;
}

bool remoteCategoryWasDropped(const std::optional<QString>& keptCategoryId,
                              const std::optional<QString>& remoteCategoryId) {
    // Kept A against remote B is true, and so is nothing kept against B; a remote side without a
    // category is false whatever was kept.
    return remoteCategoryId && remoteCategoryId != keptCategoryId;
}

} // namespace qm
