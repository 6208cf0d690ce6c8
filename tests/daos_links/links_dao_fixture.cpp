/*
 * Gives each links DAO test a fresh database file that is opened before and closed after it, with
 * small helpers that hide the asynchronous calls. The helpers block until the task is finished, so
 * a test reads as a plain sequence of steps. Rows go in through the DAO itself, and their times
 * are taken from the fake clock.
 */
#include "links_dao_fixture.h"

#include "core/utils/app_logger.h"
#include "data/database/connection/watched_query.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QEventLoop>
#include <QTimer>

namespace qmtest {

void LinksDaoTest::SetUp() {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    const QString path = tempRoot() + QStringLiteral("/links.db");
    // The database shares the fixture's clock, so "now" is the same for queries and for seeded
    // ages.
    db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    runTask(db->open());
}

void LinksDaoTest::TearDown() {
    // Closing is a task and must finish before the object is destroyed.
    runTask(db->close());
    db.reset();
    qm::AppLogger::setConsoleWriter(nullptr);
}

QString LinksDaoTest::insert(qm::LinksCompanion row) {
    runTask(dao().insertLink(row));
    return row.id.value();
}

qm::LinksCompanion LinksDaoTest::row(const QString& id, const std::optional<QString>& workspace,
                                     const QString& user, qint64 ageSeconds) {
    // The id doubles as the title.
    qm::LinksCompanion companion = qm::LinksCompanion::insert(id);
    companion.id = id;
    companion.userId = user;
    companion.workspaceId = qm::Value<QString>::fromOptional(workspace);
    companion.createdAt = secondsAgo(ageSeconds);
    companion.updatedAt = secondsAgo(ageSeconds);
    return companion;
}

std::optional<qm::LinkEntry> LinksDaoTest::stored(const QString& id) {
    return runTask(dao().getLinkRowById(id));
}

qint64 LinksDaoTest::count(const QString& sql) {
    return qm::readInteger(runTask(db->select(sql)).scalar());
}

void LinksDaoTest::exec(const QString& sql) {
    runTask(db->execute(sql));
}

QStringList ids(const std::vector<qm::LinkEntry>& rows) {
    QStringList list;
    for (const auto& row : rows)
        list << row.id;
    return list;
}


std::vector<qm::LinkEntry> firstList(std::unique_ptr<qm::LinksDao::RowsWatch> watch) {
    waitForRuns(*watch, 1);
    // An error from the query is thrown again here, so it fails the test instead of looking like
    // an empty list.
    if (watch->error())
        std::rethrow_exception(watch->error());
    return watch->value().value_or(std::vector<qm::LinkEntry>{});
}

} // namespace qmtest
