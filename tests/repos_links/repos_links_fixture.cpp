/*
 * Gives each test a database file under the temporary root and helpers that put links and tags
 * into it or run SQL on it. Every database call is run to its end with runTask, so a helper's rows
 * are stored when it returns. SetUp has to run first, since the helpers use db unchecked.
 */
#include "repos_links_fixture.h"

#include "core/utils/app_logger.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

namespace qmtest {

void ReposLinksTest::SetUp() {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    db = openDatabase(QStringLiteral("library.db"));
}

void ReposLinksTest::TearDown() {
    // Still null when opening failed in SetUp, as TearDown runs even then.
    if (db)
        runTask(db->close());
    db.reset();
    qm::AppLogger::setConsoleWriter(nullptr);
}

std::unique_ptr<qm::AppDatabase> ReposLinksTest::openDatabase(const QString& fileName) {
    const QString path = tempRoot() + QLatin1Char('/') + fileName;
    // The path is captured by copy, because the database keeps the function after this call has
    // returned.
    auto opened = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    runTask(opened->open());
    return opened;
}

QString ReposLinksTest::insertLink(const QString& id, const QString& user,
                                   const std::optional<QString>& workspace, qint64 ageSeconds,
                                   const std::function<void(qm::LinksCompanion&)>& edit) {
    qm::LinksCompanion row = qm::LinksCompanion::insert(QStringLiteral("Title of ") + id);
    row.id = id;
    row.userId = user;
    row.workspaceId = qm::Value<QString>::fromOptional(workspace);
    row.url = QStringLiteral("https://example.test/") + id;
    // Counted back from the fixture's clock, so a larger age means an older link.
    row.createdAt = clock.now().addSecs(-ageSeconds);
    row.updatedAt = clock.now().addSecs(-ageSeconds);
    // Runs after the defaults, so a test can override any of them.
    if (edit)
        edit(row);
    runTask(db->linksDao().insertLink(row));
    return id;
}

QString ReposLinksTest::insertTag(const QString& id, const QString& user,
                                  const std::optional<QString>& workspace, const QString& name,
                                  bool deleted) {
    qm::TagsCompanion row = qm::TagsCompanion::insert(name);
    row.id = id;
    row.userId = user;
    row.workspaceId = qm::Value<QString>::fromOptional(workspace);
    row.isDeleted = deleted;
    runTask(db->tagsDao().insertTag(row));
    return id;
}

void ReposLinksTest::tagLink(const QString& linkId, const QString& tagId) {
    runTask(db->tagsDao().addTagToLink(linkId, tagId));
}

void ReposLinksTest::exec(const QString& sql) {
    runTask(db->execute(sql));
}

qint64 ReposLinksTest::count(const QString& sql) {
    return qm::readInteger(runTask(db->select(sql)).scalar());
}

} // namespace qmtest
