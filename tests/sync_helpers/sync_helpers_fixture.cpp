/*
 * Brings up the world the sync helper tests run in: an open database, a listening fake backend
 * with one user and token, and an API client pointed at that backend. Database, client and row
 * builders share one fake clock, so row times can be compared exactly. The helpers wait for their
 * database tasks through runTask, so a test body runs as straight steps.
 */
#include "sync_helpers_fixture.h"

#include "core/utils/app_logger.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QJsonDocument>

namespace qmtest {

namespace {} // namespace

// A failed listen() leaves SetUp at once; GoogleTest then skips the test body but still runs
// TearDown, which can close the database because it was opened earlier.
void SyncHelpersTest::SetUp() {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    const QString path = tempRoot() + QStringLiteral("/sync.db");
    db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    runTask(db->open());
    ASSERT_TRUE(api.listen());
    const QString token = api.addUserWithToken(kUser);
    personal = api.personalWorkspaceId(kUser);
    qm::MobileApiClient::Options options;
    // The client gets a pointer to the fixture's clock, which is declared before the client and so
    // is destroyed after it.
    options.retryClock = &clock;
    client = std::make_shared<qm::MobileApiClient>(
        api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
}

void SyncHelpersTest::TearDown() {
    runTask(db->close());
    db.reset();
    qm::AppLogger::setConsoleWriter(nullptr);
}

// The id also forms the title and the URL, so rows with different ids differ in both. A test that
// needs a pending row clears syncedAt on the result before inserting it.
qm::LinksCompanion SyncHelpersTest::link(const QString& id, const QString& workspace, qint64 ageSeconds) {
    qm::LinksCompanion row = qm::LinksCompanion::insert(QStringLiteral("Title ") + id);
    row.id = id;
    row.userId = kUser;
    row.workspaceId = workspace;
    row.url = QStringLiteral("https://example.test/") + id;
    row.createdAt = clock.now().addSecs(-ageSeconds);
    row.updatedAt = clock.now().addSecs(-ageSeconds);
    row.syncedAt = clock.now().addSecs(-ageSeconds);
    return row;
}

void SyncHelpersTest::insertLink(const qm::LinksCompanion& row) {
    runTask(db->linksDao().insertLink(row));
}

void SyncHelpersTest::markRead(const QString& id) {
    const std::optional<qm::LinkEntry> row = stored(id);
    ASSERT_TRUE(row.has_value());
    qm::LinkWithRelations write;
    write.link.id = id;
    write.link.title = row->title;
    write.link.isRead = true;
    write.link.readAt = clock.now();
    write.link.updatedAt = clock.now();
    // Keeps the old sync time while updatedAt moves to now, so a link synced an hour ago now reads
    // as changed after its last sync.
    write.link.syncedAt = qm::Value<QDateTime>::fromOptional(row->syncedAt);
    ASSERT_TRUE(runTask(db->linksDao().writeLinkWithRelations(qm::LinksDao::WriteMode::Update, write)));
}

void SyncHelpersTest::insertTag(const QString& id, const QString& name,
                                const std::optional<QString>& workspace, const QString& user) {
    qm::TagsCompanion row = qm::TagsCompanion::insert(name);
    row.id = id;
    row.userId = user;
    row.workspaceId = qm::Value<QString>::fromOptional(workspace);
    runTask(db->tagsDao().insertTag(row));
}

void SyncHelpersTest::tagLink(const QString& linkId, const QString& tagId) {
    runTask(db->tagsDao().addTagToLink(linkId, tagId));
}

std::optional<qm::LinkEntry> SyncHelpersTest::stored(const QString& id) {
    return runTask(db->linksDao().getLinkRowById(id));
}

// Reads link_tags directly, so pairs whose tag is marked deleted show up too; the sort makes the
// list comparable with a fixed one.
QStringList SyncHelpersTest::tagIdsOf(const QString& linkId) {
    const qm::SqlResult result = runTask(db->select(
        QStringLiteral("SELECT tag_id FROM link_tags WHERE link_id = ? ORDER BY tag_id"), {linkId}));
    QStringList ids;
    for (size_t i = 0; i < result.rowCount(); ++i)
        ids << qm::readText(result.at(i, 0));
    return ids;
}

std::vector<qm::Tag> SyncHelpersTest::tags() {
    return runTask(
        qm::TableAccess::select<qm::TagsTable>(*db, QStringLiteral("SELECT * FROM tags ORDER BY id")));
}

qint64 SyncHelpersTest::count(const QString& sql) {
    return qm::readInteger(runTask(db->select(sql)).scalar());
}

// Malformed JSON gives an empty object rather than an error, and QJsonObject sorts its keys, so
// the order written in the literal is lost.
qm::OrderedJsonObject SyncHelpersTest::map(const char* json) {
    return qm::OrderedJsonObject(QJsonDocument::fromJson(json).object());
}

} // namespace qmtest
