/*
 * Builds a working sync stack in a temporary folder for each test: a fake backend, a real client
 * with its remote sources, a database, and the soft delete sync on top. SetUp creates the parts in
 * order of dependency and TearDown lets requests finish before taking them down. The remaining
 * helpers move the clocks, run coroutines to their end, and write or read rows directly.
 */
#include "sync_diff_fixture.h"

#include "core/utils/app_logger.h"
#include "core/utils/media_file_resolver.h"
#include "data/database/tables/column_def.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_delta_pull.h"

#include "support/temp_environment.h"

#include <QDir>
#include <QTest>

namespace qmtest {

void SyncDiffFixture::SetUp() {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    qm::SyncDeltaPull::resetForTesting();
    // A failure here ends SetUp early and skips the test body, but TearDown still runs, which is
    // why it checks db for null.
    ASSERT_TRUE(api.listen());
    api.setNow(device.now());
    // The user must exist before its personal workspace can be looked up, and the client below
    // needs the token.
    const QString token = api.addUserWithToken(kUser);
    workspace = api.personalWorkspaceId(kUser);

    diag = std::make_unique<qm::LocalDevDiagLog>(qm::LocalDevDiagLog::Options{
        &waits, tempRoot(), [] { return false; }, std::chrono::milliseconds(2000)});
    qm::MobileApiClient::Options options;
    options.clock = &limits;
    options.retryClock = &waits;
    // The client gets a bare pointer, so diag must live as long as the client may use it.
    options.diagLog = diag.get();
    options.contentLocale = [] { return QStringLiteral("de"); };
    client = std::make_shared<qm::MobileApiClient>(
        api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
    linkSource = std::make_shared<qm::MobileLinkRemoteSourceImpl>(client);
    tagSource = std::make_shared<qm::MobileTagRemoteSource>(client);
    userStateSource = std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(client);
    categorySource = std::make_shared<qm::MobileCategoryRemoteSourceImpl>(client);

    const QString path = tempRoot() + QStringLiteral("/sync.db");
    db = std::make_unique<qm::AppDatabase>([path] { return path; }, device);
    runTask(db->open());

    // The documents folder sits one level below the temporary root, which leaves room for files
    // that are inside the root but outside the media folder.
    documents = tempRoot() + QStringLiteral("/documents-root");
    QDir().mkpath(documents + QStringLiteral("/media"));
    media = std::make_shared<qm::MediaFileResolver>([dir = documents] { return dir; });
    softDeletes = std::make_shared<qm::SoftDeleteSync>(*db, linkSource, tagSource, media);
}

void SyncDiffFixture::TearDown() {
    // Requests still on their way (a sync's log) end before the clocks and the server go.
    QTest::qWaitFor([this] { return limits.pendingCount() == 0 && waits.pendingCount() == 0; }, 5000);
    // The wait above gives up after five seconds without an error. This extra turn of the event
    // loop serves work that no clock counts as pending.
    QTest::qWait(50);
    // The sync works on *db, so it is released before the database is closed and destroyed.
    softDeletes.reset();
    if (db)
        runTask(db->close());
    db.reset();
    // A test may have switched the delta off for the process; the next one must not inherit that.
    qm::SyncDeltaPull::resetForTesting();
    qm::AppLogger::setConsoleWriter(nullptr);
}

// Moves device and server together and keeps their distance: with a skew of 30 s, a tick of 10 s
// puts the device 10 s and the server 40 s past the old device time.
void SyncDiffFixture::tick(std::chrono::seconds by) {
    device.advance(by);
    api.setNow(device.now().addSecs(skew.count()));
}

// Replaces the earlier skew instead of adding to it, and moves only the server. A negative value
// puts the server behind the device.
void SyncDiffFixture::setSkew(std::chrono::seconds value) {
    skew = value;
    api.setNow(device.now().addSecs(skew.count()));
}

// The wrapper turns a void task into one with a result for drive(). The task is passed as a
// parameter, so the coroutine frame owns it, and an exception from it passes through to the test.
void SyncDiffFixture::driveVoid(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    drive(wrapped(std::move(task)));
}

void SyncDiffFixture::insertLocalLink(const QString& id, const QDateTime& updatedAt,
                                      std::optional<QDateTime> syncedAt, const QString& title,
                                      qint64 version) {
    // An empty title falls back to the id, so rows stay recognisable without naming them.
    qm::LinksCompanion row = qm::LinksCompanion::insert(title.isEmpty() ? id : title);
    row.id = id;
    row.userId = kUser;
    row.workspaceId = workspace;
    row.url = QStringLiteral("https://example.test/") + id;
    row.createdAt = updatedAt;
    row.updatedAt = updatedAt;
    row.syncedAt = qm::Value<QDateTime>::fromOptional(syncedAt);
    row.version = version;
    runTask(db->tables().insert(*db, row));
}

// Does not filter on is_deleted, so a tombstone is still found; an empty result means the row is
// really gone.
std::optional<qm::LinkEntry> SyncDiffFixture::localLink(const QString& id) {
    return runTask(qm::TableAccess::selectSingle<qm::LinksTable>(
        *db, QStringLiteral("SELECT * FROM links WHERE id = ?"), qm::sqlArgs(id)));
}

std::optional<qm::Tag> SyncDiffFixture::localTag(const QString& id) {
    return runTask(qm::TableAccess::selectSingle<qm::TagsTable>(
        *db, QStringLiteral("SELECT * FROM tags WHERE id = ?"), qm::sqlArgs(id)));
}

// Reads a single number and binds no arguments, so any id has to be part of the SQL text.
qint64 SyncDiffFixture::count(const QString& sql) {
    return qm::readInteger(runTask(db->select(sql)).scalar());
}

void SyncDiffFixture::exec(const QString& sql, qm::SqlArgs args) {
    runTask(db->execute(sql, std::move(args)));
}

// Uses the same URL pattern as insertLocalLink, so both sides describe the same link for one id.
// Timestamps and the deletion flag are left to the backend.
QJsonObject SyncDiffFixture::remoteLink(const QString& id, const QString& title, qint64 version) const {
    return QJsonObject{{"id", id},
                       {"user_id", kUser},
                       {"workspace_id", workspace},
                       {"url", "https://example.test/" + id},
                       {"title", title},
                       {"version", version}};
}

} // namespace qmtest
