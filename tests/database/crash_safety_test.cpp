#include "support/run_task.h"
#include "raw_sqlite.h"

#include "core/utils/app_logger.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/tables/links_table.h"
#include "support/child_environment.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace qmtest;

namespace {
constexpr int kRowsPerBatch = 200;
// Batches committed before the writer is killed (each takes about a second under the sanitizers).
constexpr int kBatchesBeforeTheKill = 8;
const char* const kWriterEnv = "QM_CRASH_WRITER_DB";
} // namespace

// Not a test of its own (disabled, so the suite never runs it): the body of the child process that
// CrashSafety starts. It commits batches of rows through the application's layer, one transaction each, and
// reports every commit on stdout.
TEST(CrashWriter, DISABLED_WritesUntilKilled) {
    const QString path = qEnvironmentVariable(kWriterEnv);
    if (path.isEmpty())
        GTEST_SKIP() << "only runs as the child of CrashSafety";
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    FakeClock clock;
    qm::AppDatabase db([path] { return path; }, clock);
    for (int batch = 0;; ++batch) {
        runTask(db.transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
            std::vector<qm::LinksCompanion> rows;
            for (int i = 0; i < kRowsPerBatch; ++i) {
                auto row = qm::LinksCompanion::insert(QStringLiteral("batch %1").arg(batch));
                row.description = QString(200, QLatin1Char('x'));
                rows.push_back(std::move(row));
            }
            co_await db.tables().insertAll(tx, rows);
        }));
        std::printf("committed %d\n", batch);
        std::fflush(stdout);
    }
}

TEST(CrashSafety, KilledWriterLeavesAnIntactFileWithEveryCommittedRow) {
    const QString path = tempRoot() + QStringLiteral("/crash/quillmere.db");
    QProcess child;
    QProcessEnvironment env = qmtest::childTestEnvironment();
    env.insert(QString::fromLatin1(kWriterEnv), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashWriter.DISABLED_WritesUntilKilled"),
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    int lastCommitted = -1;
    QByteArray pending;
    while (lastCommitted < kBatchesBeforeTheKill && child.state() == QProcess::Running) {
        child.waitForReadyRead(10000);
        pending += child.readAllStandardOutput();
        int newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (line.startsWith("committed "))
                lastCommitted = line.mid(10).toInt();
        }
    }
    child.kill(); // SIGKILL, most likely in the middle of the next transaction
    child.waitForFinished();
    ASSERT_GE(lastCommitted, kBatchesBeforeTheKill) << child.readAllStandardError().toStdString();

    RawSqlite raw(path);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // Every reported batch is there in full; a batch in flight is there in full or not at all.
    const QStringList batches = raw.rows(QStringLiteral("SELECT title, COUNT(*) FROM links GROUP BY title"));
    for (const QString& batch : batches)
        EXPECT_TRUE(batch.endsWith(QStringLiteral("|%1").arg(kRowsPerBatch))) << batch.toStdString();
    for (int i = 0; i <= lastCommitted; ++i)
        EXPECT_TRUE(batches.contains(QStringLiteral("batch %1|%2").arg(i).arg(kRowsPerBatch))) << i;
}
