/*
 * Checks the bookkeeping of synchronisation times, kept in one row per device, user and workspace.
 * The three record calls of the data access object write different columns of that row, and the
 * tests run them in various orders to see that one does not disturb what another stored. Results
 * are compared as one line of text made by state(), which reads the row back through the same
 * object. The last test moves a row to another workspace inside a transaction, using the general
 * upsert.
 */
#include "dao_test_fixture.h"

#include "data/database/connection/transaction.h"
#include "data/database/daos/sync_meta_dao.h"
#include "support/run_task.h"

using namespace qmtest;

namespace {

// The default key. Tests replace one part at a time to reach a different row.
const QString kDevice = QStringLiteral("device-1");
const QString kUser = QStringLiteral("user-1");
const QString kWorkspace = QStringLiteral("ws-1");

QDateTime at(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

class SyncMetaDaoTest : public DaoTest {
protected:
    qm::SyncMetaDao& dao() { return database().syncMetaDao(); }

    // The row of the default key as "last_sync_at|last_full_sync_at|status|last_sync_run_at".
    QString state(const QString& device = kDevice, const QString& user = kUser,
                  const QString& workspace = kWorkspace) {
        // A missing row gives "absent", which differs from a row whose times are all NULL. A lone
        // run at 100 gives "NULL|NULL|none|100".
        const auto row = runTask(dao().getSyncMeta(device, user, workspace));
        if (!row)
            return QStringLiteral("absent");
        // An unset time must not look like second 0, so it is spelled out as NULL.
        auto secs = [](const std::optional<QDateTime>& t) {
            return t ? QString::number(t->toSecsSinceEpoch()) : QStringLiteral("NULL");
        };
        return secs(row->lastSyncAt) + QLatin1Char('|') + secs(row->lastFullSyncAt) + QLatin1Char('|') +
               row->lastSyncStatus + QLatin1Char('|') + secs(row->lastSyncRunAt);
    }

    enum Step { Run, Differential, Full };
    // Writes under the default key; tests that need another key call the data access object
    // directly.
    void record(Step step, qint64 secs) {
        switch (step) {
        case Run:
            runTask(dao().recordSyncRunCompleted(kDevice, kUser, at(secs), kWorkspace));
            break;
        case Differential:
            runTask(dao().recordDifferentialSyncSuccess(kDevice, kUser, at(secs), kWorkspace));
            break;
        case Full:
            runTask(dao().recordFullSyncSuccess(kDevice, kUser, at(secs), kWorkspace));
            break;
        }
    }
};

} // namespace

// Each case starts from an empty table and applies its steps in order. For a full sync at 300
// followed by a differential one at 400, the first writes 300 to both sync times, and the second
// replaces the first time and the status alone, giving "400|300|differential|NULL".
TEST_F(SyncMetaDaoTest, EachWriteSetsOnlyItsOwnColumns) {
    struct Case {
        const char* label;
        // Pairs of a step and its time in seconds. The step is held as an int and cast back to
        // Step in the loop.
        std::vector<std::pair<int, qint64>> steps;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing yet", {}, "absent"},
        {"a run only", {{Run, 100}}, "NULL|NULL|none|100"},
        {"a differential sync", {{Differential, 200}}, "200|NULL|differential|NULL"},
        {"a full sync", {{Full, 300}}, "300|300|full|NULL"},
        {"differential after full keeps the full time",
         {{Full, 300}, {Differential, 400}},
         "400|300|differential|NULL"},
        {"full after differential", {{Differential, 400}, {Full, 500}}, "500|500|full|NULL"},
        {"a run after a full sync keeps cursor and kind", {{Full, 300}, {Run, 350}}, "300|300|full|350"},
        // every workspace failed: only the run time moves on
        {"runs after a differential sync",
         {{Differential, 200}, {Run, 250}, {Run, 260}},
         "200|NULL|differential|260"},
        {"a sync after a run keeps the run time",
         {{Run, 100}, {Differential, 150}},
         "150|NULL|differential|100"},
    };
    for (const Case& c : cases) {
        // The cases share one database, so a row left by the previous case would otherwise leak
        // into this one.
        runTask(database().execute(QStringLiteral("DELETE FROM sync_meta")));
        for (const auto& [step, secs] : c.steps)
            record(Step(step), secs);
        EXPECT_EQ(state(), QString::fromLatin1(c.expected)) << c.label;
    }
}

// Changing any single part of the key leads to a different row. Reads under the three other keys
// find nothing, and later writes under two of them leave the first row as it was.
TEST_F(SyncMetaDaoTest, RowsAreKeptPerDeviceUserAndWorkspace) {
    record(Full, 300);
    EXPECT_EQ(state(QStringLiteral("device-2")), QStringLiteral("absent")); // a new installation starts over
    EXPECT_EQ(state(kDevice, QStringLiteral("user-2")), QStringLiteral("absent"));
    EXPECT_EQ(state(kDevice, kUser, QStringLiteral("ws-2")), QStringLiteral("absent"));

    runTask(dao().recordDifferentialSyncSuccess(kDevice, kUser, at(400), QStringLiteral("ws-2")));
    runTask(dao().recordSyncRunCompleted(QStringLiteral("device-2"), kUser, at(450), kWorkspace));
    EXPECT_EQ(state(), QStringLiteral("300|300|full|NULL"));
    EXPECT_EQ(state(kDevice, kUser, QStringLiteral("ws-2")), QStringLiteral("400|NULL|differential|NULL"));
    EXPECT_EQ(state(QStringLiteral("device-2")), QStringLiteral("NULL|NULL|none|450"));
    // One row for the default key, one for the second workspace and one for the second device. The
    // reads under unknown keys created none.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM sync_meta")), QStringLiteral("3"));
}

// The fraction is cut off and not rounded: 987 ms would round up to the next second, but the
// stored time ends in 000. Both times written by a full sync lose it alike.
TEST_F(SyncMetaDaoTest, CursorsKeepWholeSeconds) {
    const QDateTime withFraction = QDateTime::fromMSecsSinceEpoch(1'700'000'000'987, Qt::UTC);
    runTask(dao().recordFullSyncSuccess(kDevice, kUser, withFraction, kWorkspace));
    const auto row = runTask(dao().getSyncMeta(kDevice, kUser, kWorkspace));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->lastSyncAt->toMSecsSinceEpoch(), 1'700'000'000'000);
    EXPECT_EQ(*row->lastSyncAt, *row->lastFullSyncAt);
}

TEST_F(SyncMetaDaoTest, UpsertCopiesARowToAnotherWorkspaceInTheCallersTransaction) {
    record(Full, 300);
    record(Run, 350);
    const auto old = runTask(dao().getSyncMeta(kDevice, kUser, kWorkspace));
    ASSERT_TRUE(old.has_value());
    // The coroutine lambda is given a name because its captures live in the lambda object and not
    // in the coroutine, so that object has to last until runTask returns.
    auto move = [&]() -> QCoro::Task<void> {
        co_await database().transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
            qm::SyncMetaCompanion copy =
                qm::SyncMetaCompanion::insert(kDevice, kUser, QStringLiteral("ws-new"));
            // The times are optional, so they pass through fromOptional; the status is a plain
            // text and is assigned as it is.
            copy.lastSyncAt = qm::Value<QDateTime>::fromOptional(old->lastSyncAt);
            copy.lastFullSyncAt = qm::Value<QDateTime>::fromOptional(old->lastFullSyncAt);
            copy.lastSyncStatus = old->lastSyncStatus;
            copy.lastSyncRunAt = qm::Value<QDateTime>::fromOptional(old->lastSyncRunAt);
            // on(tx) binds the data access object to the transaction's executor. The copy and the
            // delete that follows are then committed together, so the row cannot end up under both
            // keys or under neither.
            co_await dao().on(tx).upsertSyncMeta(std::move(copy));
            co_await tx.execute(
                QStringLiteral(
                    "DELETE FROM sync_meta WHERE device_id = ? AND user_id = ? AND workspace_id = ?"),
                qm::sqlArgs(kDevice, kUser, kWorkspace));
        });
    };
    runTask(move());
    EXPECT_EQ(state(), QStringLiteral("absent"));
    EXPECT_EQ(state(kDevice, kUser, QStringLiteral("ws-new")), QStringLiteral("300|300|full|350"));

    // An upsert of present columns only leaves the others as they are.
    qm::SyncMetaCompanion statusOnly =
        qm::SyncMetaCompanion::insert(kDevice, kUser, QStringLiteral("ws-new"));
    // Besides the key, the status is the one column present here, so the three times written by
    // the move must survive.
    statusOnly.lastSyncStatus = QStringLiteral("differential");
    runTask(dao().upsertSyncMeta(statusOnly));
    EXPECT_EQ(state(kDevice, kUser, QStringLiteral("ws-new")), QStringLiteral("300|300|differential|350"));
}
