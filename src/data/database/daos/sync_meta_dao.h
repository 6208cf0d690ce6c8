#pragma once

#include "data/database/daos/dao_base.h"
#include "data/database/tables/sync_meta_table.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// The sync bookkeeping row of each (device, user, workspace). Every write is one upsert on that key that
// sets only the columns it names; no write clears a column another one set. Times keep whole seconds.
class SyncMetaDao : public DaoBase {
public:
    static inline const QString kStatusDifferential = QStringLiteral("differential");
    static inline const QString kStatusFull = QStringLiteral("full");

    explicit SyncMetaDao(AppDatabase& database) : DaoBase(database) {}
    // This object with its statements sent through `executor` (an open transaction).
    SyncMetaDao on(QueryExecutor& executor) const { return rebound(*this, executor); }

    const TableDef& syncMeta() const { return SyncMetaTable::definition(); }

    QCoro::Task<std::optional<SyncMetaData>> getSyncMeta(QString deviceId, QString userId,
                                                         QString workspaceId);
    // Inserts, or updates exactly the present columns of the row with the same key.
    QCoro::Task<void> upsertSyncMeta(SyncMetaCompanion row);
    // Sets last_sync_run_at only (a new row starts with status 'none' and no cursor).
    QCoro::Task<void> recordSyncRunCompleted(QString deviceId, QString userId, QDateTime runAt,
                                             QString workspaceId);
    // Sets last_sync_at and the status 'differential'; last_full_sync_at stays.
    QCoro::Task<void> recordDifferentialSyncSuccess(QString deviceId, QString userId, QDateTime cursor,
                                                    QString workspaceId);
    // Sets last_sync_at and last_full_sync_at to the cursor and the status 'full'.
    QCoro::Task<void> recordFullSyncSuccess(QString deviceId, QString userId, QDateTime cursor,
                                            QString workspaceId);
};

} // namespace qm
