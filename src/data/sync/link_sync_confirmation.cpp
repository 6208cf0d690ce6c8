#include "data/sync/link_sync_confirmation.h"

#include "data/database/connection/query_executor.h"
#include "data/database/connection/transaction.h"
#include "data/database/tables/links_table.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

QDateTime syncConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt) {
    return updatedAt && *updatedAt > now ? *updatedAt : now;
}

QCoro::Task<void> markLinksConfirmed(QueryExecutor& db, std::vector<LinkEntry> sent, QDateTime now) {
    if (sent.empty())
        co_return;
    std::vector<SqlStatement> stamps;
    stamps.reserve(sent.size());
    for (const LinkEntry& link : sent) {
        stamps.push_back(SqlStatement{
            u"UPDATE links SET synced_at = ?, sync_blocked_reason = NULL "
            "WHERE id = ? AND updated_at = ? AND version = ?"_s,
            sqlArgs(syncConfirmedAt(now, link.updatedAt), link.id, link.updatedAt, link.version)});
    }
    co_await db.transaction(
        [&stamps](QueryExecutor& tx) -> QCoro::Task<void> { co_await tx.runBatch(std::move(stamps)); });
}

} // namespace qm
