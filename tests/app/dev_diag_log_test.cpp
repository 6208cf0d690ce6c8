/*
 * Checks the diagnostic log for developers, which holds its newest entries in memory and mirrors
 * them as one JSON line each in a file. restore() comes first: it reads the file, drops what is
 * bad or too old and turns persistence on. After that each add() appends a line, and once the cap
 * is passed a delayed batch rewrites the file from the held entries. The fixture prepares the file
 * before a test and reads it back afterwards, while a fake clock decides when a batch is due.
 */
#include "core/config/app_environment.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/utils/app_logger.h"

#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace qm;
using namespace std::chrono_literals;

namespace {

class DevDiagLogTest : public ::testing::Test {
protected:
    // Starts at the real time, because files written during a test get real modification times and
    // the log judges the age of files by its clock.
    DevDiagLogTest() : clock(QDateTime::currentDateTimeUtc()) {}

    std::unique_ptr<LocalDevDiagLog> makeLog(bool enabled = true, int capacity = LocalDevDiagLog::maxEntries) {
        LocalDevDiagLog::Options options;
        options.capacity = capacity;
        options.clock = &clock;
        options.supportDir = support();
        options.enabled = [enabled] { return enabled; };
        // Tests advance the fake clock by this same 100 ms to make a compaction due.
        options.compactionDelay = 100ms;
        return std::make_unique<LocalDevDiagLog>(options);
    }
    QString support() const { return qmtest::tempRoot() + "/support"; }
    QString file() const { return support() + "/dev_diag/dev_diag.jsonl"; }

    // A missing or unreadable file counts as no lines. Splitting "a\nb\n" gives "a", "b" and an
    // empty part, and that last part is dropped.
    QStringList fileLines() const {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Replaces the whole content, since opening with WriteOnly truncates the file.
    void writeFileLines(const QStringList& lines) {
        QDir().mkpath(support() + "/dev_diag");
        QFile f(file());
        f.open(QIODevice::WriteOnly);
        for (const QString& l : lines)
            f.write(l.toUtf8() + '\n');
    }
    QString lineAt(const QDateTime& at, const QString& message, const char* category = "sync") const {
        // The id can be 0, as it is not part of the encoded line. The category name must be a
        // known one, because the result is dereferenced without a check. The written time has no
        // zone, hence the conversion to local time.
        DevDiagEntry e{0,    at.toLocalTime(), *devDiagCategoryFromName(category), "SyncEngine", message, {},
                       false};
        return e.encode();
    }

    qmtest::FakeClock clock;
};

TEST_F(DevDiagLogTest, EncodesKeysInOrderAndDecodesTolerantly) {
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    DevDiagEntry e{1, at, DevDiagCategory::BackendError, "MobileSync", "m \"q\"", QString("d"), true};
    // The whole text is compared, so the order of the keys counts. Milliseconds have three digits,
    // 89 becoming ".089", and quotes are escaped.
    EXPECT_EQ(e.encode(),
              "{\"at\":\"2026-03-04T05:06:07.089\",\"category\":\"backendError\",\"tag\":\"MobileSync\","
              "\"message\":\"m \\\"q\\\"\",\"detail\":\"d\",\"isError\":true}");
    // The id comes from the caller: entry 1 is read back as entry 7.
    const auto back = DevDiagEntry::decode(e.encode(), 7);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 7);
    EXPECT_EQ(back->at, at);
    EXPECT_EQ(back->detail, QString("d"));

    // Small deviations are accepted: microseconds are allowed, the string "true" is not a boolean
    // and counts as false, a missing tag becomes empty and a missing detail stays absent.
    const auto loose =
        DevDiagEntry::decode(R"({"at":"2026-03-04T05:06:07.089123","category":"timer","isError":"true"})", 1);
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->isError);
    EXPECT_EQ(loose->tag, "");
    EXPECT_FALSE(loose->detail.has_value());

    // Without a known category or a readable time there is no entry; an array or plain text is
    // refused too.
    EXPECT_FALSE(DevDiagEntry::decode(R"({"at":"2026-03-04T05:06:07","category":"debug"})", 1));
    EXPECT_FALSE(DevDiagEntry::decode(R"({"at":"yesterday","category":"sync"})", 1));
    EXPECT_FALSE(DevDiagEntry::decode(R"(["at"])", 1));
    EXPECT_FALSE(DevDiagEntry::decode("not json", 1));
}

TEST_F(DevDiagLogTest, TextLineAndExport) {
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const DevDiagEntry withDetail{1, at, DevDiagCategory::Sync, "FullSync", "done", QString("x"), false};
    const DevDiagEntry plain{2, at, DevDiagCategory::Timer, "SyncTrigger", "tick", {}, false};
    // A detail goes on a line of its own; without one the text ends after the message.
    EXPECT_EQ(withDetail.line(), "2026-03-04T05:06:07.089 [sync] [FullSync] done\nx");
    EXPECT_EQ(plain.line(), "2026-03-04T05:06:07.089 [timer] [SyncTrigger] tick");
    EXPECT_EQ(LocalDevDiagLog::exportText({withDetail, plain}), withDetail.line() + "\n\n" + plain.line());
    // The colons of the time become hyphens, as Windows does not allow them in file names.
    EXPECT_EQ(LocalDevDiagLog::exportFileName(at), "quillmere_dev_diag_2026-03-04T05-06-07.089.txt");

    const QString path = LocalDevDiagLog::writeExport({withDetail, plain}, qmtest::tempRoot(), at);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), LocalDevDiagLog::exportText({withDetail, plain}));
}

TEST_F(DevDiagLogTest, LoggerLinesAreRecordedByTag) {
    auto log = makeLog();
    struct Row {
        bool isError;
        const char* tag;
        // No value means that the line is not recorded at all.
        std::optional<DevDiagCategory> category;
    };
    // Ordinary lines are kept only for known tags, matched with their case, so "syncengine" is
    // dropped. Errors are kept even for an unknown tag such as "Router". An error can also change
    // the category: SyncTrigger is Timer normally and BackendError here.
    const Row rows[] = {
        {false, "Router", std::nullopt},
        {false, "SyncTrigger", DevDiagCategory::Timer},
        {false, "RetryInterceptor", DevDiagCategory::Communication},
        {false, "SyncEngine", DevDiagCategory::Sync},
        {false, "AppUpdateService", DevDiagCategory::AppError},
        {false, "ShareIntake", DevDiagCategory::Share},
        {false, "syncengine", std::nullopt},
        {true, "Router", DevDiagCategory::AppError},
        {true, "MobileSync", DevDiagCategory::BackendError},
        {true, "ShareIntake", DevDiagCategory::Share},
        {true, "SyncTrigger", DevDiagCategory::BackendError},
    };
    for (const Row& row : rows) {
        const qsizetype before = log->entries().size();
        log->recordFromAppLogger(row.isError, "msg", row.tag);
        if (!row.category) {
            EXPECT_EQ(log->entries().size(), before) << row.tag;
            continue;
        }
        ASSERT_EQ(log->entries().size(), before + 1) << row.tag;
        EXPECT_EQ(log->entries().back().category, *row.category) << row.tag;
        EXPECT_EQ(log->entries().back().isError, row.isError);
    }
}

TEST_F(DevDiagLogTest, ErrorDetailHoldsErrorAndStackOnSeparateLines) {
    auto log = makeLog();
    log->recordFromAppLogger(true, "failed", "Router", "NetworkException: down", "#0 main\n#1 start");
    // The error and the stack are joined by a line break; with neither given there is no detail,
    // rather than an empty one.
    EXPECT_EQ(log->entries().back().detail, QString("NetworkException: down\n#0 main\n#1 start"));
    log->recordFromAppLogger(true, "failed", "Router");
    EXPECT_FALSE(log->entries().back().detail.has_value());
}

TEST_F(DevDiagLogTest, DisabledLogDoesNothing) {
    // Gives the disabled log something to read and to clear, so the checks below can show that it
    // did neither.
    writeFileLines({lineAt(clock.now(), "kept")});
    auto log = makeLog(false);
    log->restore();
    log->add(DevDiagCategory::Sync, "SyncEngine", "x");
    log->recordFromAppLogger(true, "x", "Router");
    log->clear();
    EXPECT_TRUE(log->entries().isEmpty());
    EXPECT_FALSE(log->isPersisting());
    EXPECT_EQ(fileLines().size(), 1);
}

TEST_F(DevDiagLogTest, OnlyALoadedDevelopEnvironmentKeepsALog) {
    const struct {
        const char* env; // null: not loaded
        bool enabled;
    } rows[] = {
        {nullptr, false},
        {"APP_ENV=develop", true},
        {"APP_NAME=no flavour given", true},
        {"APP_ENV=production", false},
        {"APP_ENV=staging", false},
    };
    writeFileLines({lineAt(clock.now(), "kept")});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.env ? row.env : "not loaded");
        AppEnvironment::instance().clear();
        if (row.env)
            AppEnvironment::instance().load(row.env);
        EXPECT_EQ(LocalDevDiagLog::isEnabled(), row.enabled);

        LocalDevDiagLog::Options options;
        options.clock = &clock;
        options.supportDir = support();
        LocalDevDiagLog log(options); // the built-in test of the environment
        log.restore();
        log.add(DevDiagCategory::Sync, "SyncEngine", "added");
        log.recordFromAppLogger(true, "failed", "Router");
        // The restored line, the added one and the logged error make three.
        EXPECT_EQ(log.entries().size(), row.enabled ? 3 : 0);
        EXPECT_EQ(log.isPersisting(), row.enabled);
        log.clear();
        EXPECT_TRUE(log.entries().isEmpty());
        EXPECT_EQ(fileLines().size(), row.enabled ? 0 : 1); // a disabled log never touches the file
        // An enabled row has just emptied the file, and each row must begin with one line in it.
        writeFileLines({lineAt(clock.now(), "kept")});
    }
    AppEnvironment::instance().clear();
}

TEST_F(DevDiagLogTest, LinesLoggedOnAnotherThreadReachTheLogOnItsOwnThread) {
    AppEnvironment::instance().load("APP_ENV=develop");
    LocalDevDiagLog::installLoggerSink();
    LocalDevDiagLog& log = LocalDevDiagLog::instance();
    const qsizetype before = log.entries().size();
    std::thread worker([] { AppLogger::error("write failed", "AppDatabase"); });
    worker.join();
    // join() guarantees that the worker has logged by now, so the unchanged size shows that the
    // entry is only queued. processEvents() then delivers it on this thread.
    EXPECT_EQ(log.entries().size(), before); // handed over, not touched from the worker
    QCoreApplication::processEvents();
    ASSERT_EQ(log.entries().size(), before + 1);
    EXPECT_EQ(log.entries().back().message, "write failed");
    // The sink serves the whole process; left in place, it would pass the log lines of later tests
    // to the shared log.
    AppLogger::setDiagnosticSink(nullptr);
    AppEnvironment::instance().clear();
}

TEST_F(DevDiagLogTest, RestoreDropsBadAndExpiredLinesAndRenumbers) {
    const QDateTime now = clock.now();
    // Two of the seven lines survive. The age limit lies between 29 and 31 days, and the four bad
    // lines have an unknown category, an unreadable time, the wrong JSON type and broken JSON.
    writeFileLines({
        lineAt(now.addDays(-31), "too old"),
        lineAt(now.addDays(-29), "old but kept"),
        R"({"at":"2026-01-01T00:00:00.000","category":"debug","tag":"x","message":"m","detail":null,"isError":false})",
        R"({"at":"not a date","category":"sync","tag":"x","message":"m","detail":null,"isError":false})",
        "[1,2,3]",
        "{broken",
        lineAt(now.addSecs(-5), "recent"),
    });
    auto log = makeLog();
    QSignalSpy changed(log.get(), &LocalDevDiagLog::changed);
    log->restore();
    ASSERT_EQ(log->entries().size(), 2);
    EXPECT_EQ(log->entries()[0].message, "old but kept");
    // Ids are given anew in file order, so the first kept line gets 1 although others stood before
    // it.
    EXPECT_EQ(log->entries()[0].id, 1);
    EXPECT_EQ(log->entries()[1].id, 2);
    EXPECT_TRUE(log->isPersisting());
    // The file is rewritten at once without the dropped lines.
    EXPECT_EQ(fileLines().size(), 2);
    // One signal for the whole restore, not one for each entry.
    EXPECT_EQ(changed.count(), 1);

    log->add(DevDiagCategory::Share, "ShareIntake", "new");
    EXPECT_EQ(log->entries().back().id, 3);
    EXPECT_EQ(fileLines().size(), 3);
}

TEST_F(DevDiagLogTest, RestoreKeepsTheNewestFiveThousand) {
    QStringList lines;
    for (int i = 1; i <= 5001; ++i)
        lines << lineAt(clock.now().addSecs(-6000 + i), QString::number(i));
    writeFileLines(lines);
    auto log = makeLog();
    log->restore();
    ASSERT_EQ(log->entries().size(), 5000);
    EXPECT_EQ(log->entries().front().message, "2");
    // Numbering comes before the cut to the cap: the 5001 lines get ids 1 to 5001, then the oldest
    // goes, so the first held id is 2.
    EXPECT_EQ(log->entries().front().id, 2);
    EXPECT_EQ(log->entries().back().id, 5001);
    EXPECT_EQ(fileLines().size(), 5000);
    log->add(DevDiagCategory::Sync, "SyncEngine", "next");
    EXPECT_EQ(log->entries().back().id, 5002);
}

// At a cap of 50 entries (the log keeps 5000; the batch does not depend on the number).
TEST_F(DevDiagLogTest, AtTheCapTheFileIsCompactedInABatchOffTheUiThread) {
    auto log = makeLog(true, 50);
    log->restore();
    for (int i = 1; i <= 49; ++i)
        log->add(DevDiagCategory::Sync, "SyncEngine", QString::number(i));
    EXPECT_EQ(fileLines().size(), 49); // one appended line each
    log->add(DevDiagCategory::Sync, "SyncEngine", "50");
    EXPECT_EQ(fileLines().size(), 50);
    // Exactly at the cap there is nothing to trim, so no batch is due.
    EXPECT_EQ(clock.pendingCount(), 0);

    for (int i = 51; i <= 60; ++i)
        log->add(DevDiagCategory::Sync, "SyncEngine", QString::number(i));
    // Memory is trimmed with each add, while the file keeps growing until the batch runs.
    EXPECT_EQ(log->entries().size(), 50);
    EXPECT_EQ(fileLines().size(), 60); // appended now, compacted later
    EXPECT_EQ(clock.pendingCount(), 1);  // one batch for all of them

    // Makes the batch due; it rewrites the file with the held entries 11 to 60.
    clock.advance(100ms);
    log->add(DevDiagCategory::Sync, "SyncEngine", "during"); // waits for the rewrite, then lands after it
    log->waitForPendingWrites();
    QStringList expected;
    for (const DevDiagEntry& e : log->entries())
        expected << e.encode();
    const QStringList onDisk = fileLines();
    // The entry added while the rewrite ran is appended after it; the next batch trims it back.
    EXPECT_EQ(onDisk.size(), 51);
    // The file holds 11 to 60 and then "during", while memory has already dropped 11. Leaving out
    // the first line on disk therefore gives the held entries.
    EXPECT_EQ(onDisk.mid(1), expected);
    // The late entry passed the cap again and so asked for another batch.
    clock.advance(100ms);
    log->waitForPendingWrites();
    EXPECT_EQ(fileLines(), expected);
}

TEST_F(DevDiagLogTest, FinishingWritesAtTheEndLeavesNoMoreThanTheHeldEntries) {
    auto log = makeLog(true, 50);
    log->restore();
    for (int i = 1; i <= 53; ++i)
        log->add(DevDiagCategory::Sync, "SyncEngine", QString::number(i));
    ASSERT_EQ(fileLines().size(), 53); // the batch is still due
    // Does the due compaction now, without the clock being advanced, and leaves no timer behind.
    log->finishWrites();
    QStringList expected;
    for (const DevDiagEntry& e : log->entries())
        expected << e.encode();
    EXPECT_EQ(expected.size(), 50);
    EXPECT_EQ(fileLines(), expected);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(DevDiagLogTest, ClearEmptiesTheFileAndKeepsNumbering) {
    auto log = makeLog();
    log->restore();
    log->add(DevDiagCategory::Sync, "SyncEngine", "a");
    log->add(DevDiagCategory::Sync, "SyncEngine", "b");
    log->clear();
    EXPECT_TRUE(log->entries().isEmpty());
    EXPECT_TRUE(fileLines().isEmpty());
    log->add(DevDiagCategory::Sync, "SyncEngine", "c");
    // "a" and "b" had 1 and 2. Clearing does not reset the counter, so an id is not used twice.
    EXPECT_EQ(log->entries().back().id, 3);
}

TEST_F(DevDiagLogTest, UnwritableFolderKeepsTheLogInMemory) {
    // A folder where the file should be: no user, root included, can write it.
    QDir().mkpath(file());
    auto log = makeLog();
    log->restore();
    // The failed restore leaves persistence off, and entries are then held in memory only.
    EXPECT_FALSE(log->isPersisting());
    EXPECT_NO_THROW(log->add(DevDiagCategory::Sync, "SyncEngine", "still kept"));
    EXPECT_EQ(log->entries().size(), 1);
}

TEST_F(DevDiagLogTest, AFailedWriteTurnsPersistenceOffWithoutThrowing) {
    auto log = makeLog();
    log->restore();
    ASSERT_TRUE(log->isPersisting());
    // Done after a good restore, so the first write to fail is the append in add().
    QFile::remove(file());
    QDir().mkpath(file()); // appends now fail
    EXPECT_NO_THROW(log->add(DevDiagCategory::Sync, "SyncEngine", "x"));
    EXPECT_FALSE(log->isPersisting());
    // Persistence is already off here, so this entry goes to memory alone; the one whose write
    // failed is held as well.
    EXPECT_NO_THROW(log->add(DevDiagCategory::Sync, "SyncEngine", "y"));
    EXPECT_EQ(log->entries().size(), 2);
}

TEST_F(DevDiagLogTest, ExpiredFilesInTheFolderAreDeleted) {
    writeFileLines({lineAt(clock.now(), "x")});
    const QString other = support() + "/dev_diag/old.txt";
    QFile f(other);
    f.open(QIODevice::WriteOnly);
    f.close();
    // Opened again because setFileTime needs an open file. The time is set after the earlier
    // close, so that creating the file cannot overwrite it.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(clock.now().addDays(-31), QFileDevice::FileModificationTime);
    f.close();
    auto log = makeLog();
    log->restore();
    EXPECT_FALSE(QFile::exists(other));
    // The log's own file was written just now, so the cleaning by age leaves it and its line is
    // restored.
    EXPECT_EQ(log->entries().size(), 1);
}

} // namespace
