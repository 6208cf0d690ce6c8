#pragma once

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "data/database/app_database.h"
#include "data/database/tables/links_table.h"
#include "support/lingering_diag_log.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/drive_through_faults.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/sql_rows.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qmtest {

// The fake API on loopback with "user-1" signed in, a mobile API client whose retry waits and whose
// connect and receive limits run on fake clocks, a real database file and a documents folder, all in the
// test's temporary directory.
class SyncEngineFixture : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override {
        ASSERT_TRUE(api.listen());
        token = api.addUserWithToken(kUser);
        personal = api.personalWorkspaceId(kUser);
        qm::MobileApiClient::Options options;
        options.retryClock = &waits;
        options.clock = &limits;
        options.diagLog = &diag;
        client = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
        documents = tempRoot() + QStringLiteral("/docs");
        QDir().mkpath(documents);
        const QString path = tempRoot() + QStringLiteral("/quillmere.db");
        db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        runTask(db->open());
    }

    void TearDown() override {
        if (db)
            runTask(db->close());
        db.reset();
    }

    static QString key(const char* method, const QString& path) { return FakeApiBackend::key(method, path); }

    static FakeClock& lingeringLimits() {
        static auto* clock = new FakeClock();
        return *clock;
    }

    // Runs the task to its end without real waiting: retry waits move on at once and a request the fake
    // holds times out.
    template <typename T> T drive(QCoro::Task<T> task) {
        return driveThroughFaults(std::move(task), api, waits, limits);
    }

    // A link row; every column not given takes its default.
    void addLink(qm::LinksCompanion row) {
        if (row.title.isAbsent())
            row.title = QStringLiteral("Link");
        if (row.userId.isAbsent())
            row.userId = kUser;
        runTask(db->tables().insert(*db, row));
    }

    void exec(const QString& sql, qm::SqlArgs args = {}) { runTask(db->execute(sql, std::move(args))); }

    // Each row of a query as "a|b|c" (NULL as "NULL").
    static QStringList rowsOf(qm::AppDatabase& database, const QString& sql, qm::SqlArgs args = {}) {
        return sqlRowsAsText(runTask(database.select(sql, std::move(args))));
    }
    QStringList rows(const QString& sql, qm::SqlArgs args = {}) { return rowsOf(*db, sql, std::move(args)); }
    QString value(const QString& sql, qm::SqlArgs args = {}) { return rows(sql, std::move(args)).value(0); }

    // Writes a file under the documents folder and gives its path relative to it.
    QString writeDocument(const QString& relative, const QByteArray& bytes) {
        const QString path = documents + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return relative;
    }
    QByteArray readDocument(const QString& relative) const {
        QFile file(documents + QLatin1Char('/') + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FakeApiBackend api;
    FakeClock waits; // retry waits
    // Connect and receive time-outs. A request of one test can still end while a later test runs (the
    // sync log is flushed without waiting), so the clock its limits wait on outlives every fixture.
    FakeClock& limits = lingeringLimits();
    FakeClock clock;
    qm::LocalDevDiagLog& diag = lingeringDiagLog();
    std::shared_ptr<qm::MobileApiClient> client;
    std::unique_ptr<qm::AppDatabase> db;
    QString token;
    QString personal;
    QString documents;
};

} // namespace qmtest
