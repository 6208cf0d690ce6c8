#include "raw_sqlite.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include "core/utils/app_logger.h"
#include "data/database/app_database.h"
#include "data/database/connection/background_connection.h"
#include "data/database/connection/database_error.h"
#include "data/database/connection/sqlite_session.h"
#include "data/database/connection/transaction.h"
#include "data/database/tables/links_table.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace qmtest;

namespace {

// Work that reaches the connection while it closes (a transaction's next statement when the application quits
// under a running sync) must end, with an error, rather than leave its caller suspended for ever.
TEST(ClosingConnection, WorkSentWhileTheThreadIsBusyBehindTheCloseStillEnds) {
    QDir().mkpath(QFileInfo(testDbPath()).absolutePath());
    qm::BackgroundConnection connection;
    connection.start();
    auto opened = connection.call<int>([](qm::SqliteSession& session) {
        return session.open(testDbPath());
    });
    runTask([](auto call) -> QCoro::Task<void> { co_await call; }(std::move(opened)));

    QCoro::Task<void> closing = connection.close();
    // The thread is busy with work queued behind the close when the close comes back, and the next piece of
    // work arrives meanwhile: it is still queued when the thread is told to stop.
    connection.dispatch([](qm::SqliteSession&) { QThread::msleep(300); }, [] {});
    QThread::msleep(50);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<bool>(false);
    bool failedAsClosed = false;
    connection.dispatch(
        [ran, &failedAsClosed](qm::SqliteSession& session) {
            ran->store(true);
            try {
                session.execute({QStringLiteral("SELECT 1"), {}});
            } catch (const qm::DatabaseError&) {
                failedAsClosed = true;
            }
        },
        [ended] { *ended = true; });
    runTask(std::move(closing));

    EXPECT_TRUE(waitFor([&] { return *ended; }, 3000)) << "work sent during the close never came back";
    EXPECT_TRUE(ran->load());
    EXPECT_TRUE(failedAsClosed) << "work after the close ran on an open connection";
    EXPECT_FALSE(connection.isRunning());

    // From now on the connection answers every call as closed, without a thread.
    auto late = connection.call<int>([](qm::SqliteSession& session) {
        session.execute({QStringLiteral("SELECT 1"), {}});
        return 1;
    });
    EXPECT_THROW(runTask([](auto call) -> QCoro::Task<void> { co_await call; }(std::move(late))),
                 qm::DatabaseError);
}

// The same through the database: a transaction that goes on while the database closes under it fails, and a
// statement that waited for that transaction fails too; neither waits for ever, and nothing of the
// transaction is kept.
TEST(ClosingConnection, ATransactionCutOffByTheCloseAndAStatementWaitingForItBothEnd) {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    FakeClock clock;
    auto db = std::make_unique<qm::AppDatabase>([] { return testDbPath(); }, clock);
    runTask(db->open());

    std::optional<QCoro::Task<void>> closing;
    bool transactionEnded = false;
    bool transactionFailed = false;
    bool waiterEnded = false;
    bool waiterFailed = false;
    auto transaction = [&]() -> QCoro::Task<void> {
        try {
            co_await db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
                co_await db->tables().insert(tx, qm::LinksCompanion::insert(QStringLiteral("cut off")));
                // The application quits here: the database closes while this transaction has more to write.
                closing.emplace(db->close());
                for (int i = 0; i < 20; ++i)
                    co_await tx.execute(QStringLiteral("UPDATE links SET title = 'more'"));
            });
        } catch (const qm::DatabaseError&) {
            transactionFailed = true;
        }
        transactionEnded = true;
    };
    auto waiter = [&]() -> QCoro::Task<void> {
        try {
            co_await db->select(QStringLiteral("SELECT COUNT(*) FROM links"));
        } catch (const qm::DatabaseError&) {
            waiterFailed = true;
        }
        waiterEnded = true;
    };
    QCoro::Task<void> first = transaction();
    QCoro::Task<void> second = waiter();
    EXPECT_TRUE(waitFor([&] { return transactionEnded && waiterEnded && closing && closing->isReady(); }, 5000))
        << "transaction ended " << transactionEnded << ", waiter ended " << waiterEnded;
    EXPECT_TRUE(transactionFailed);
    EXPECT_TRUE(waiterFailed);

    // Opened again, the file holds nothing of the transaction.
    db = std::make_unique<qm::AppDatabase>([] { return testDbPath(); }, clock);
    runTask(db->open());
    EXPECT_EQ(std::get<qint64>(runTask(db->select(QStringLiteral("SELECT COUNT(*) FROM links"))).scalar()), 0);
    runTask(db->close());
    qm::AppLogger::setConsoleWriter(nullptr);
}

} // namespace
