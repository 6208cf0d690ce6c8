/*
 * Runs a DifferentialSyncService against the fixture's fake server and a local database, then
 * checks what both sides hold. Most cases set a cursor, seed server rows, write local rows, let
 * time pass with tick and call sync; without a cursor the run throws. Whether a local row still
 * waits for the server is read from its syncedAt beside its updatedAt, and needless traffic from
 * the number of batch posts. Many cases repeat their steps with the delta page on and off, because
 * the two ways of pulling must end in the same state. The parameterized suite breaks one route at
 * a time and then expects a full recovery.
 */
#include "sync_diff_fixture.h"

#include "support/sync_fault_kinds.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/requires_full_sync_exception.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_delta_pull.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/workspace_access_revoked.h"

#include <QJsonArray>

#include <functional>

using namespace qm;
using namespace qmtest;

namespace {

// The sync metadata is looked up by device, user and workspace together, so setCursor, cursor and
// sync must all use this same id; with another one the run would find no cursor.
const QString kDevice = QStringLiteral("device-1");

// Keeps one service, logger, merge guard and title lock for the whole test, so a guard or lock set
// before a sync is seen by that run, and a second sync meets whatever the first one left behind.
class DifferentialSyncTest : public SyncDiffFixture {
protected:
    // The base fixture goes first because the client, the diagnostic log, the database, the data
    // sources and the clocks used below come from it. The logger must exist before the service,
    // whose constructor takes it by reference.
    void SetUp() override {
        SyncDiffFixture::SetUp();
        SyncLoggerService::Options loggerOptions;
        loggerOptions.clock = &waits;
        loggerOptions.diagLog = diag.get();
        logger = std::make_unique<SyncLoggerService>(client, loggerOptions);
        DifferentialSyncService::Options options;
        // The service reads the clock that the local edits below are stamped with, so a skew
        // between device and server affects the edits and the run alike.
        options.clock = &device;
        // Passed by address: the tests register guards and title locks in these members after the
        // service is built, and the run acts on what it finds there.
        options.mergeGuard = &guard;
        options.titleLock = &titleLock;
        service = std::make_unique<DifferentialSyncService>(
            linkSource, userStateSource, categorySource, tagSource, *db, std::make_shared<ConflictResolver>(),
            db->syncMetaDao(), *logger, client, softDeletes, nullptr, [] { return QStringLiteral("en"); },
            options);
    }
    // Takes things down in reverse order: the service was built on the logger, and both were built
    // on objects of the base fixture, so neither may outlive what it was given.
    void TearDown() override {
        service.reset();
        logger.reset();
        SyncDiffFixture::TearDown();
    }

    // Stores the cursor as the time of a recorded successful run. Tests mostly pass the server
    // time less 3600 s: with the server at 12:00 the cursor is 11:00, so rows seeded from now on
    // fall after it and are pulled.
    void setCursor(const QDateTime& cursor) {
        runTask(db->syncMetaDao().recordDifferentialSyncSuccess(kDevice, kUser, cursor, workspace));
    }
    // Empty both when there is no metadata row and when the row has no sync time, so a test may
    // dereference the result only after a cursor was set.
    std::optional<QDateTime> cursor() {
        const auto meta = runTask(db->syncMetaDao().getSyncMeta(kDevice, kUser, workspace));
        return meta ? meta->lastSyncAt : std::nullopt;
    }
    // Failures come back in two ways: a failed phase as a result with success false and the
    // phase's name in failedPhases, a missing cursor or a revoked workspace as an exception that
    // the calling test catches.
    SyncResult sync() { return drive(service->performDifferentialSync(kUser, kDevice, workspace)); }
    // A local edit as the editor writes it: the stored row with a new title, the device's time and one
    // version up, its confirmation carried along unchanged.
    void editLocally(const QString& id, const QString& title) {
        const std::optional<LinkEntry> stored = localLink(id);
        // A fatal assertion returns from this helper but not from the test that called it, so a
        // missing row is reported here and the test then continues without the edit.
        ASSERT_TRUE(stored.has_value());
        LinkWithRelations write;
        write.link.id = id;
        write.link.title = title;
        write.link.updatedAt = device.now();
        write.link.version = stored->version + 1;
        // The old confirmation is written back as it was read, so nothing in the helper marks the
        // row as unsent; the run has to notice by itself that the row changed after it was
        // confirmed.
        write.link.syncedAt = Value<QDateTime>::fromOptional(stored->syncedAt);
        ASSERT_TRUE(runTask(db->linksDao().writeLinkWithRelations(LinksDao::WriteMode::Update, write)));
    }
    // A change the way the link screens write it: the stored entity with new fields and the device's time,
    // its version and confirmation carried along as read.
    void changeLocally(const QString& id, const std::function<void(LinksCompanion&)>& change) {
        const std::optional<LinkEntry> stored = localLink(id);
        ASSERT_TRUE(stored.has_value());
        LinkWithRelations write;
        write.link.id = id;
        write.link.title = stored->title;
        write.link.updatedAt = device.now();
        // Unlike in editLocally the version does not go up, so a run that looked for a higher
        // version alone would miss this change.
        write.link.version = stored->version;
        write.link.syncedAt = Value<QDateTime>::fromOptional(stored->syncedAt);
        // Runs after the defaults are filled in, so a caller can override any of them, the title
        // and the version included.
        change(write.link);
        ASSERT_TRUE(runTask(db->linksDao().writeLinkWithRelations(LinksDao::WriteMode::Update, write)));
    }
    void markReadLocally(const QString& id) {
        changeLocally(id, [this](LinksCompanion& row) {
            row.isRead = true;
            row.readAt = device.now();
        });
    }
    // Switches the page off without touching what an earlier 404 left remembered. That is enough
    // for loops that go from delta to per entity once; a test that needs the page back on calls
    // useDelta, which clears that memory too.
    void deltaOff() { api.setDeltaMode(FakeApiBackend::DeltaMode::NotFound); }
    // The run reads the delta page, or (off) pulls per entity; a delta switched off by an earlier 404 is
    // switched on again.
    void useDelta(bool on) {
        api.setDeltaMode(on ? FakeApiBackend::DeltaMode::Normal : FakeApiBackend::DeltaMode::NotFound);
        SyncDeltaPull::resetForTesting();
    }
    // Counts requests, not rows, and the count runs on over the whole test. Callers therefore keep
    // an earlier value and compare against it, unless no push at all is expected.
    int batchPushes() const { return api.callCount(FakeApiBackend::key("POST", "/links/batch")); }

    // Declared ahead of the service, which holds pointers to the guard and the title lock: members
    // are destroyed in reverse order, so these two go after it even if TearDown did not reset it.
    ProcessingLinkMergeGuard guard;
    TitleEditLock titleLock;
    std::unique_ptr<SyncLoggerService> logger;
    std::unique_ptr<DifferentialSyncService> service;
};

// The run has to give up before it contacts the server: the request count stays at zero and the
// sync logger has nothing queued. The exact text is checked as well, so changing the exception's
// wording breaks this test.
TEST_F(DifferentialSyncTest, WithoutCursorAFullSyncIsRequired) {
    try {
        sync();
        FAIL() << "no failure";
    } catch (const RequiresFullSyncException& e) {
        EXPECT_EQ(e.toString(), "RequiresFullSyncException: No previous sync timestamp.");
    }
    EXPECT_EQ(api.totalRequestCount(), 0);
    EXPECT_TRUE(logger->queued().isEmpty());
}

// The delta round comes first because deltaOff is not undone inside the loop. Both rounds use one
// database and one server, so the ids and tag names differ between them.
TEST_F(DifferentialSyncTest, PullsAppliesAndMovesTheCursor) {
    for (const bool withDelta : {true, false}) {
        SCOPED_TRACE(withDelta ? "sync delta" : "per entity");
        // Clears the local side only; the server keeps the rows of the first round.
        runTask(db->execute("DELETE FROM links"));
        runTask(db->execute("DELETE FROM tags"));
        if (!withDelta)
            deltaOff();
        // Taken before seeding, so it is also the change time of the rows seeded next, and the
        // cursor check at the end of the round can compare with it exactly.
        const QDateTime start = api.now();
        setCursor(start.addSecs(-3600));
        QJsonObject link = remoteLink(withDelta ? "a" : "b", "Remote title");
        link.insert("ai_tags", QJsonArray{"news", "tech"});
        api.seedLink(link);
        api.seedTag(QJsonObject{{"id", withDelta ? "t1" : "t2"},
                                {"user_id", kUser},
                                {"workspace_id", workspace},
                                {"name", withDelta ? "news" : "tech"}});
        // The row has equal change and confirmation times, so it counts as sent and has no local
        // edit to protect. The server then deletes its copy, which the run should learn from the
        // delta page.
        insertLocalLink("gone", device.now(), device.now());
        api.seedLink(remoteLink("gone", "Gone"));
        api.serverDeleteLink("gone");
        tick(std::chrono::seconds(5));

        const SyncResult result = sync();
        EXPECT_TRUE(result.success) << result.failedPhases.join(",").toStdString();
        // Deletions are applied by the run itself only when it reads the delta page. Per entity
        // they are left to the separate delete pull, so the local copy of the deleted link is not
        // checked in that round.
        EXPECT_EQ(result.remoteDeletesApplied, withDelta);
        const auto stored = localLink(withDelta ? "a" : "b");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->title, "Remote title");
        EXPECT_EQ(stored->aiTags, std::optional<QString>("news,tech"))
            << "a list of tag names is read as the list";
        EXPECT_TRUE(localTag(withDelta ? "t1" : "t2").has_value());
        if (withDelta) {
            EXPECT_FALSE(localLink("gone").has_value());
        }
        // The cursor: the server time minus the overlap, never behind the newest row seen.
        EXPECT_EQ(cursor(), start) << "the newest pulled row, later than the server time less the overlap";
        // Each pulled row must be stored with its confirmation. Otherwise it would look like a
        // local change, and the run would post the server's own rows back to it.
        EXPECT_EQ(batchPushes(), 0) << "pulled rows are not pending";
        // A second run finds nothing to push either.
        tick(std::chrono::seconds(5));
        EXPECT_TRUE(sync().success);
        EXPECT_EQ(batchPushes(), 0);
    }
}

// The hard case is a server 300 s ahead. A row seeded at device time 0 carries the server time
// 300, and the local edit follows about 32 s later by the device clock. By its stamp the edit is
// some 268 s older than the server's row, and it must still be sent and win.
TEST_F(DifferentialSyncTest, LocalEditsReachTheServerWhateverTheDeviceClock) {
    for (const int skewSeconds : {-300, 0, 300}) {
        SCOPED_TRACE(skewSeconds);
        // Adding 1000 keeps a minus sign out of the ids: the skews -300, 0 and 300 give edit700,
        // edit1000 and edit1300, so no round meets a row of another.
        const QString id = QStringLiteral("edit%1").arg(skewSeconds + 1000);
        setSkew(std::chrono::seconds(skewSeconds));
        setCursor(api.now().addSecs(-3600));
        api.seedLink(remoteLink(id, "Server title"));
        tick(std::chrono::seconds(2));
        ASSERT_TRUE(sync().success);
        ASSERT_TRUE(localLink(id).has_value());

        tick(std::chrono::seconds(30));
        editLocally(id, "Edited on the device");
        tick(std::chrono::seconds(30));
        const SyncResult result = sync();
        EXPECT_TRUE(result.success);
        EXPECT_EQ(api.link(id).value("title").toString(), "Edited on the device");
        const auto stored = localLink(id);
        EXPECT_EQ(stored->title, "Edited on the device");
        ASSERT_TRUE(stored->syncedAt.has_value());
        // A confirmation at or after the change time is what marks the row as sent. Were it taken
        // from a clock that lags behind the device's, the row would look unsent again and go out
        // with every run.
        EXPECT_GE(*stored->syncedAt, stored->updatedAt) << "confirmed by the push";
    }
}

// The confirmation of a push may cover only what the push carried. If the answer also confirmed
// the newer text, the second title would stay on the device and never be sent.
TEST_F(DifferentialSyncTest, AnEditDuringThePushStaysPending) {
    setCursor(api.now().addSecs(-3600));
    insertLocalLink("busy", device.now(), std::nullopt, "First");
    // The user edits the row while the batch is on its way (the write is queued before the answer leaves).
    std::optional<QCoro::Task<qint64>> edit;
    QObject::connect(
        &api, &FakeHttpServer::requestLogged, &api, [this, &edit](const FakeLoggedRequest& request) {
            // The optional has two jobs: it keeps the started task so it can be awaited after the
            // sync, and once filled it stops a later batch request from starting a second edit.
            if (request.path.endsWith(u"/links/batch") && !edit)
                edit.emplace(db->execute(
                    "UPDATE links SET title = 'Second', version = version + 1 WHERE id = 'busy'"));
        });
    ASSERT_TRUE(sync().success);
    EXPECT_EQ(api.link("busy").value("title").toString(), "First");
    ASSERT_TRUE(edit.has_value());
    // One changed row shows that the edit really hit the link; with none, the checks that follow
    // would pass or fail for the wrong reason.
    EXPECT_EQ(runTask(std::move(*edit)), 1);
    EXPECT_FALSE(localLink("busy")->syncedAt.has_value()) << "the newer edit was not confirmed";
    // The lambda refers to the local variable edit while api belongs to the fixture and outlives
    // this function, so the connection has to go before the variable does. This call drops every
    // listener of the signal, not just this one.
    api.disconnect(&api, &FakeHttpServer::requestLogged, nullptr, nullptr);
    tick(std::chrono::seconds(1));
    ASSERT_TRUE(sync().success);
    EXPECT_EQ(api.link("busy").value("title").toString(), "Second");
}

// The local copy was never confirmed, so on its own it is due for a push, and a server that
// accepted it would have the deleted link alive again. The deletion has to win on the server
// first; the local row then goes with the delete pull.
TEST_F(DifferentialSyncTest, ARowDeletedOnTheServerIsNotPushedBackToLife) {
    for (const bool withDelta : {true, false}) {
        SCOPED_TRACE(withDelta ? "sync delta" : "per entity");
        const QString id = withDelta ? QStringLiteral("del-a") : QStringLiteral("del-b");
        if (!withDelta)
            deltaOff();
        setCursor(api.now().addSecs(-3600));
        api.seedLink(remoteLink(id, "Server"));
        insertLocalLink(id, device.now(), std::nullopt, "Stale local copy");
        api.serverDeleteLink(id);
        tick(std::chrono::seconds(5));
        EXPECT_TRUE(sync().success);
        EXPECT_TRUE(api.link(id).value("is_deleted").toBool()) << "still deleted on the server";
        driveVoid(softDeletes->pullRemoteDeletes(workspace)); // the workspace run's own delete pull
        EXPECT_FALSE(localLink(id).has_value());
    }
}

// Order of events in seconds: seeded at 0, pulled at 2, changed on the server at 4, deleted here
// at 6, synced at 8. The pull brings a live row that is newer than the last sync but older than
// the deletion, and applying it would bring the link back.
TEST_F(DifferentialSyncTest, ALocalDeleteIsNotUndoneByAnOlderLiveRow) {
    setCursor(api.now().addSecs(-3600));
    api.seedLink(remoteLink("t", "Server"));
    tick(std::chrono::seconds(2));
    ASSERT_TRUE(sync().success);
    // The server row changes once more (another field), then the device deletes the link.
    tick(std::chrono::seconds(2));
    QJsonObject changed = api.link("t");
    changed.insert("description", "changed elsewhere");
    // The row was read back from the server with its old change time. Taking the stamp out lets
    // the seeded row get a new one, so the next pull sees it as changed.
    changed.remove("updated_at");
    api.seedLink(changed);
    tick(std::chrono::seconds(2));
    ASSERT_EQ(runTask(db->linksDao().softDeleteLink("t", kUser, device.now())), 1);
    tick(std::chrono::seconds(2));

    ASSERT_TRUE(sync().success);
    EXPECT_TRUE(localLink("t")->isDeleted) << "the tombstone stays";
    EXPECT_TRUE(api.link("t").value("is_deleted").toBool()) << "and reaches the server";
    // Once the server has the deletion, the delete push drops the local tombstone. The sync after
    // it has no local row left to compare with and still must not restore the link.
    driveVoid(softDeletes->pushLocalDeletes(kUser, workspace));
    EXPECT_FALSE(localLink("t").has_value());
    tick(std::chrono::seconds(2));
    ASSERT_TRUE(sync().success);
    EXPECT_FALSE(localLink("t").has_value());
}

// A registered guard says that the server's row was already merged by processing, so the pull must
// not apply it a second time. The push is not held back by it, and the guard is used up by one run
// in both halves of the test.
TEST_F(DifferentialSyncTest, MergeGuardSkipsTheApplyButStillPushes) {
    setCursor(api.now().addSecs(-3600));
    // Change and confirmation both lie 10 s back, so the row starts out as sent; the edit made
    // further down is stamped later and turns it into a pending one.
    insertLocalLink("g", device.now().addSecs(-10), device.now().addSecs(-10), "Before");
    const QJsonObject server = api.seedLink(remoteLink("g", "Processed on the server"));
    // The guard is registered with the change time of the very row the pull is about to return,
    // read from the server's answer with its milliseconds.
    const QDateTime serverUpdatedAt =
        QDateTime::fromString(server.value("updated_at").toString(), Qt::ISODateWithMs);
    guard.registerTerminalFullMerge("g", serverUpdatedAt, false);
    editLocally("g", "Edited locally");
    tick(std::chrono::seconds(2));

    ASSERT_TRUE(sync().success);
    EXPECT_EQ(localLink("g")->title, "Edited locally") << "the guarded row was not applied";
    EXPECT_FALSE(guard.lookup("g").has_value()) << "the guard forgets the link";
    EXPECT_EQ(api.link("g").value("title").toString(), "Edited locally") << "the local edit was pushed";

    // Without a local edit the row stays as the processing merge left it: nothing goes out, although the
    // server's change time it took is after the cursor.
    tick(std::chrono::seconds(2));
    const QJsonObject processed = api.seedLink(remoteLink("p", "Processed"));
    const QDateTime processedAt =
        QDateTime::fromString(processed.value("updated_at").toString(), Qt::ISODateWithMs);
    // The confirmation is worked out from the device time and the server's change time together,
    // because the row's change time comes from the server's clock and may be ahead of the
    // device's.
    insertLocalLink("p", processedAt, syncConfirmedAt(device.now(), processedAt), "Processed");
    guard.registerTerminalFullMerge("p", processedAt, false);
    // The first half has already pushed, so the count is not zero here and the check below
    // compares with this value.
    const int pushes = batchPushes();
    tick(std::chrono::seconds(2));
    ASSERT_TRUE(sync().success);
    EXPECT_EQ(batchPushes(), pushes) << "an unchanged processed row was sent back";
    EXPECT_FALSE(guard.lookup("p").has_value());
}

// A local edit that wins over a processed server row takes the server's processing results beside the row's
// own title (which its push sends), but stays pending until that push is confirmed: a failed push leaves it
// for the next run, whatever the clocks say.
TEST_F(DifferentialSyncTest, AWinningLocalEditOverAProcessedRowStaysPendingUntilPushed) {
    setCursor(api.now().addSecs(-3600));
    QJsonObject server = remoteLink("w", "Server title");
    server.insert("ai_processing_state", "completed");
    server.insert("description", "Server summary");
    api.seedLink(server);
    // Confirmed while still processing, then favourited offline under a clock behind the server's (before
    // the cursor): only the change tracking keeps it pending.
    insertLocalLink("w", device.now().addSecs(-10800), device.now().addSecs(-10800), "Local title", 1);
    exec("UPDATE links SET ai_processing_state = 'processing' WHERE id = 'w'");
    // Measured from now, the confirmation is 3 h back, the cursor 1 h and the favourite, made with
    // the clock turned back 7200 s, 2 h. The change is later than the confirmation but earlier
    // than the cursor, so comparing change times with the cursor would miss it.
    device.advance(std::chrono::seconds(-7200));
    changeLocally("w", [](LinksCompanion& row) { row.isFavorite = true; });
    device.advance(std::chrono::seconds(7200));
    tick(std::chrono::seconds(2));
    // The fault stays until clearAllFaults, so repeated attempts within the run meet it too. The
    // pull is not touched, which means the server's row is merged while the push fails.
    api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));

    const SyncResult failed = sync();
    EXPECT_FALSE(failed.success);
    const auto stored = localLink("w");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->isFavorite);
    EXPECT_EQ(stored->aiProcessingState, "completed");
    EXPECT_EQ(stored->description, "Server summary") << "the processing result comes with the server row";
    EXPECT_EQ(stored->title, "Local title") << "the pending row's title is what its push sends";
    // A row waits for the server in either of two states: with no confirmation at all, or with one
    // older than its last change. The merge may leave it in either.
    EXPECT_TRUE(!stored->syncedAt || stored->updatedAt > *stored->syncedAt)
        << "the unsent edit looks confirmed";

    api.clearAllFaults();
    tick(std::chrono::seconds(2));
    ASSERT_TRUE(sync().success);
    // The second push has to bring over the favourite and the local title and leave the summary,
    // which came from the server, as it was.
    EXPECT_TRUE(api.link("w").value("is_favorite").toBool());
    EXPECT_EQ(api.link("w").value("title").toString(), QStringLiteral("Local title"));
    EXPECT_EQ(api.link("w").value("description").toString(), QStringLiteral("Server summary"));
    const auto pushed = localLink("w");
    ASSERT_TRUE(pushed && pushed->syncedAt);
    EXPECT_GE(*pushed->syncedAt, pushed->updatedAt);
}

TEST_F(DifferentialSyncTest, RevokedWorkspaceEndsTheSync) {
    setCursor(api.now().addSecs(-3600));
    const QDateTime before = *cursor();
    // Both routes refuse, so the run meets the revocation whether it asks for the delta page or
    // goes on to pull per entity.
    for (const char* route : {"/sync/delta", "/links"})
        api.setStickyFault(FakeApiBackend::key("GET", route),
                           FakeFault::envelope(403, "workspace_access_revoked", "Access revoked"));
    try {
        sync();
        FAIL() << "no failure";
    } catch (const WorkspaceAccessRevokedException& e) {
        EXPECT_EQ(e.workspaceId(), workspace);
    }
    // A run cut off by the revocation has not applied its rows; moving the cursor would skip them
    // if access came back.
    EXPECT_EQ(cursor(), before);
}

// One request to break and the outcome expected from it. Method and route together form the key
// the fault is set on. The failure is an empty string and not null where none is expected, because
// the test reads its first character.
struct DiffPhase {
    const char* name;
    const char* method;
    const char* route;
    bool delta;          // the run reads the delta page (else it pulls per entity)
    const char* failure; // the failed phase; empty: the run succeeds anyway
};

// The pull entries run with the delta page off, since a run that reads the page does not need
// those routes and would not meet the fault. The push entries run with it on. Only the delta pull
// expects no failure, as the per-entity pull takes its place.
const DiffPhase kDiffPhases[] = {
    {"categories", "GET", "/global-categories", false, "categories"},
    {"tags pull", "GET", "/tags", false, "tags"},
    {"links pull", "GET", "/links", false, "links"},
    {"link user state pull", "GET", "/link-user-state", false, "link_user_state"},
    {"links push", "POST", "/links/batch", true, "links"},
    {"tags push", "POST", "/tags/batch", true, "tags"},
    {"link user state push", "POST", "/link-user-state/batch", true, "link_user_state"},
    {"delta pull", "GET", "/sync/delta", true, ""},
};

// GoogleTest finds this through the type's namespace and shows the phase's name in messages where
// it would otherwise print the raw bytes of the struct.
void PrintTo(const DiffPhase& phase, std::ostream* out) {
    *out << phase.name;
}

class DifferentialSyncFaultsTest : public DifferentialSyncTest,
                                   public ::testing::WithParamInterface<DiffPhase> {};

// Every phase of a run meets each kind of fault: the phase fails (or the workspace is reported revoked), the
// cursor stays where it was, and the next run, without the fault, brings both sides together. The delta
// page alone never fails the run: without it the run pulls per entity.
TEST_P(DifferentialSyncFaultsTest, FaultsInEveryPhaseLeaveTheCursorAndTheNextRunCompletes) {
    const DiffPhase& phase = GetParam();
    int n = 0;
    for (const SyncFaultKind& fault : syncFaultKinds()) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(phase.name, fault.name).toStdString());
        // The four kinds of fault run one after another on the same database and server. Numbered
        // ids, srv1 and loc1 up to srv4 and loc4, keep the rows of one round from satisfying the
        // checks of the next.
        const QString suffix = QString::number(++n);
        api.clearAllFaults();
        api.dropHeld();
        useDelta(phase.delta);
        setCursor(api.now().addSecs(-3600));
        // Read back from the database rather than kept from the line above, so the later
        // comparison is between two stored values and no rounding in storage can upset it.
        const QDateTime before = *cursor();
        // The round needs work in both directions: a server link and tag to pull, an unconfirmed
        // local link and tag to push, and a read mark for the user states. With nothing to send, a
        // push route might not be called and its fault would go unnoticed.
        api.seedLink(remoteLink("srv" + suffix, "Remote"));
        api.seedTag(QJsonObject{{"id", "srvtag" + suffix},
                                {"user_id", kUser},
                                {"workspace_id", workspace},
                                {"name", "server tag " + suffix}});
        insertLocalLink("loc" + suffix, device.now(), std::nullopt, "Local " + suffix);
        // The statement leaves synced_at out, so the tag has no confirmation and waits for the
        // push.
        exec("INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at) VALUES (?, ?, "
             "?, ?, ?, ?)",
             sqlArgs("loctag" + suffix, kUser, workspace, "local tag " + suffix, device.now(), device.now()));
        markReadLocally("loc" + suffix);
        tick(std::chrono::seconds(2));
        api.setStickyFault(FakeApiBackend::key(phase.method, phase.route), fault.fault);

        // A revocation counts only where the phase can fail. For tags push with access revoked
        // this is true and an exception is expected; for delta pull the failure is empty, so the
        // same fault gives false and the run should succeed per entity.
        const bool revoked = fault.revokes && *phase.failure;
        // Both ways out are checked: returning normally is wrong when a revocation was due, and
        // the exception is wrong for the other kinds of fault.
        try {
            const SyncResult failed = sync();
            EXPECT_FALSE(revoked) << "the revocation was not reported";
            if (*phase.failure) {
                EXPECT_FALSE(failed.success);
                EXPECT_TRUE(failed.failedPhases.contains(QString::fromLatin1(phase.failure)))
                    << failed.failedPhases.join(",").toStdString();
                EXPECT_EQ(cursor(), before) << "the cursor moved past rows that were not applied";
            } else {
                EXPECT_TRUE(failed.success) << failed.failedPhases.join(",").toStdString();
            }
        } catch (const WorkspaceAccessRevokedException& e) {
            EXPECT_TRUE(revoked) << "revoked on a fault that does not revoke";
            EXPECT_EQ(e.workspaceId(), workspace);
            EXPECT_EQ(cursor(), before);
        }

        api.clearAllFaults();
        api.dropHeld();
        // The faulty run may have noted that the delta page is not available. Clearing that lets
        // the recovery run decide afresh.
        SyncDeltaPull::resetForTesting();
        tick(std::chrono::seconds(2));
        const SyncResult next = sync();
        EXPECT_TRUE(next.success) << next.failedPhases.join(",").toStdString();
        // The cursor has to move now; had it stayed, the recovery run would have succeeded without
        // recording its progress.
        EXPECT_GT(*cursor(), before);
        EXPECT_TRUE(localLink("srv" + suffix).has_value());
        EXPECT_TRUE(localTag("srvtag" + suffix).has_value());
        EXPECT_EQ(api.link("loc" + suffix).value("title").toString(), "Local " + suffix);
        EXPECT_EQ(api.tag("loctag" + suffix).value("name").toString(), "local tag " + suffix);
        // The fake server files user states under the user id and the link id joined by a slash,
        // so the first round looks up the entry ending in /loc1.
        EXPECT_TRUE(api.state().linkUserState.value(kUser + "/loc" + suffix).value("is_read").toBool())
            << "the read mark made here never reached the server";
    }
}

// One test per phase, so that the phases run side by side.
INSTANTIATE_TEST_SUITE_P(Phases, DifferentialSyncFaultsTest, ::testing::ValuesIn(kDiffPhases),
                         [](const ::testing::TestParamInfo<DiffPhase>& info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so "links pull" becomes links_pull.
                             return QString::fromLatin1(info.param.name).replace(u' ', u'_').toStdString();
                         });

// The links phase's side rules: the content language fills in even when the local side wins, the title the
// user set survives the processing result, and a batch refused for a blocked URL marks the row and fails
// the phase without confirming anything.
TEST_F(DifferentialSyncTest, LanguageFillTitleLockAndBlockedUrls) {
    deltaOff();
    setCursor(api.now().addSecs(-3600));
    QJsonObject server = remoteLink("lang", "Server title");
    // The blanks are there on purpose: " de " has to be stored as "de". The local row is inserted
    // at version 5 and wins the conflict, so the language is the one value checked here that it
    // takes from the server.
    server.insert("content_language", " de ");
    api.seedLink(server);
    insertLocalLink("lang", device.now(), std::nullopt, "Local title", 5);

    QJsonObject processed = remoteLink("locked", "AI title");
    processed.insert("ai_processing_state", "completed");
    processed.insert("description", "AI description");
    api.seedLink(processed);
    insertLocalLink("locked", device.now(), std::nullopt, "My own title", 5);
    exec("UPDATE links SET ai_processing_state = 'processing' WHERE id = 'locked'");
    // Has to be set before the run that brings the processed row. The lock covers the title alone;
    // the description and the processing state are still taken from the server.
    titleLock.mark("locked");
    tick(std::chrono::seconds(2));

    ASSERT_TRUE(sync().success);
    EXPECT_EQ(localLink("lang")->contentLanguage, "de");
    EXPECT_EQ(localLink("lang")->title, "Local title") << "the local side won";
    EXPECT_EQ(localLink("locked")->title, "My own title");
    EXPECT_EQ(localLink("locked")->description, "AI description");
    EXPECT_EQ(localLink("locked")->aiProcessingState, "completed");

    insertLocalLink("blocked", device.now(), std::nullopt, "Blocked");
    api.blockUrl("https://example.test/blocked");
    // Read after the first sync has moved the cursor, so the comparison below concerns the refused
    // run alone.
    const std::optional<QDateTime> before = cursor();
    tick(std::chrono::seconds(2));
    const SyncResult refused = sync();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.failedPhases, QStringList{"links"});
    EXPECT_EQ(cursor(), before);
    const auto blocked = localLink("blocked");
    // The refused row stays unconfirmed and carries the reason, which tells it apart from a row
    // that is merely waiting for its first push.
    EXPECT_FALSE(blocked->syncedAt.has_value());
    EXPECT_TRUE(blocked->syncBlockedReason.has_value() && !blocked->syncBlockedReason->isEmpty());
}

// A read mark goes out with the user states after the links push has confirmed its row; when that exchange
// fails, the mark must still go out with the next run.
TEST_F(DifferentialSyncTest, AReadMarkSurvivesAFailedUserStateExchange) {
    for (const bool withDelta : {true, false}) {
        SCOPED_TRACE(withDelta ? "sync delta" : "per entity");
        const QString id = withDelta ? QStringLiteral("read-d") : QStringLiteral("read-e");
        useDelta(withDelta);
        setCursor(api.now().addSecs(-3600));
        insertLocalLink(id, device.now(), std::nullopt, "Read here");
        exec("UPDATE links SET is_read = 1, read_at = ? WHERE id = ?", sqlArgs(device.now(), id));
        tick(std::chrono::seconds(2));
        // Only the user-state exchange fails. The links push before it succeeds and confirms the
        // row, so from then on the link no longer looks pending, and the read mark must be
        // remembered in some other way to go out with the next run.
        api.setStickyFault(FakeApiBackend::key("POST", "/link-user-state/batch"), FakeFault::status(503));

        const SyncResult failed = sync();
        EXPECT_EQ(failed.failedPhases, QStringList{"link_user_state"});
        EXPECT_EQ(api.link(id).value("title").toString(), "Read here") << "the link itself went out";

        api.clearAllFaults();
        tick(std::chrono::seconds(2));
        ASSERT_TRUE(sync().success);
        EXPECT_TRUE(api.state().linkUserState.value(kUser + "/" + id).value("is_read").toBool())
            << "the read mark never reached the server";
        EXPECT_TRUE(localLink(id)->isRead);
    }

    // Read here while another device edited the link: the server's edit wins, the read mark stays and goes
    // out.
    api.seedLink(remoteLink("edited", "Before", 1));
    tick(std::chrono::seconds(2));
    ASSERT_TRUE(sync().success);
    // Version 2 here meets a local row that was pulled at version 1 and is then marked as unsent,
    // so both sides have changed and the server's higher version wins. The loop above ended with
    // the delta page off, so this part pulls per entity.
    api.seedLink(remoteLink("edited", "Edited elsewhere", 2));
    // The update leaves the version and the change time alone and clears the confirmation, so the
    // read mark is the sole difference made here and must not be lost along with the conflict.
    exec("UPDATE links SET is_read = 1, read_at = ?, synced_at = NULL WHERE id = 'edited'",
         sqlArgs(device.now()));
    tick(std::chrono::seconds(2));
    ASSERT_TRUE(sync().success);
    EXPECT_EQ(localLink("edited")->title, "Edited elsewhere");
    EXPECT_TRUE(localLink("edited")->isRead);
    EXPECT_TRUE(api.state().linkUserState.value(kUser + "/edited").value("is_read").toBool());
}

// Links rest once the server has them, however the device clock stands against the server's: a pulled link
// is not sent back, a local edit made afterwards is sent once, and an edit made while its push is on the way
// stays pending for the next run.
TEST_F(DifferentialSyncTest, LinksRestOnceConfirmedWhateverTheDeviceClock) {
    for (const bool withDelta : {true, false}) {
        for (const int skewSeconds : {-300, 0, 300}) {
            SCOPED_TRACE(QStringLiteral("%1, server clock %2 s ahead")
                             .arg(withDelta ? "sync delta" : "per entity")
                             .arg(skewSeconds)
                             .toStdString());
            useDelta(withDelta);
            // The letter stands for the way of pulling and the number for the skew, from restd700
            // to reste1300, which gives each of the six rounds a link of its own.
            const QString id = QStringLiteral("rest%1%2").arg(withDelta ? "d" : "e").arg(skewSeconds + 1000);
            setSkew(std::chrono::seconds(skewSeconds));
            setCursor(api.now().addSecs(-3600));
            api.seedLink(remoteLink(id, "Server title"));
            tick(std::chrono::seconds(2));
            ASSERT_TRUE(sync().success);
            ASSERT_TRUE(localLink(id).has_value());
            // Counted after the first sync, so a push still owed from the round before is not
            // charged to this one.
            int pushes = batchPushes();
            tick(std::chrono::seconds(5));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(batchPushes(), pushes) << "a pulled link is not sent back";

            tick(std::chrono::seconds(30));
            editLocally(id, "Edited " + id);
            tick(std::chrono::seconds(30));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(api.link(id).value("title").toString(), "Edited " + id);
            // Exactly one more request: none would mean the edit was missed, two that the row was
            // sent again within the run.
            EXPECT_EQ(batchPushes(), pushes + 1);
            pushes = batchPushes();
            tick(std::chrono::seconds(5));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(batchPushes(), pushes) << "a confirmed edit rests";

            // Edited again while the push of the first edit is on its way.
            tick(std::chrono::seconds(30));
            editLocally(id, "First " + id);
            // The second edit is prepared from the row as it stands before the push, like an
            // editor opened earlier. It carries the old confirmation and a version one above the
            // row being sent, so a first edit at version 3 is followed by a second at 4.
            const LinkEntry beforePush = *localLink(id);
            LinkWithRelations second;
            second.link.id = id;
            second.link.title = "Second " + id;
            second.link.version = beforePush.version + 1;
            second.link.syncedAt = Value<QDateTime>::fromOptional(beforePush.syncedAt);
            std::optional<QCoro::Task<bool>> edit;
            const auto hook = QObject::connect(
                &api, &FakeHttpServer::requestLogged, &api, [&](const FakeLoggedRequest& request) {
                    if (request.path.endsWith(u"/links/batch") && !edit) {
                        // Stamped when the batch request arrives and not when the edit was
                        // prepared, because the clock moves on by 30 s in between; the change time
                        // is then that of an edit made during the push.
                        second.link.updatedAt = device.now();
                        edit.emplace(
                            db->linksDao().writeLinkWithRelations(LinksDao::WriteMode::Update, second));
                    }
                });
            tick(std::chrono::seconds(30));
            ASSERT_TRUE(sync().success);
            // The lambda refers to variables of this round, while api lives on through the later
            // ones, so the connection has to end here.
            QObject::disconnect(hook);
            EXPECT_EQ(api.link(id).value("title").toString(), "First " + id);
            ASSERT_TRUE(edit.has_value());
            EXPECT_TRUE(runTask(std::move(*edit)));
            tick(std::chrono::seconds(5));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(api.link(id).value("title").toString(), "Second " + id)
                << "the edit made during the push is sent by the next run";
            pushes = batchPushes();
            tick(std::chrono::seconds(5));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(batchPushes(), pushes);
        }
    }
}

// A tag waits for the server until the server has confirmed it, however the device clock stands against
// the server's: a pulled tag is not sent back, a tag made or changed here is sent once and then rests.
TEST_F(DifferentialSyncTest, TagsWaitForTheServersConfirmationWhateverTheDeviceClock) {
    // Like batchPushes a count that runs on over the whole test, so the checks compare it with an
    // earlier value.
    const auto tagPushes = [this] { return api.callCount(FakeApiBackend::key("POST", "/tags/batch")); };
    for (const bool withDelta : {true, false}) {
        for (const int skewSeconds : {-300, 0, 300}) {
            SCOPED_TRACE(QStringLiteral("%1, server clock %2 s ahead")
                             .arg(withDelta ? "sync delta" : "per entity")
                             .arg(skewSeconds)
                             .toStdString());
            useDelta(withDelta);
            const QString suffix = QStringLiteral("%1%2").arg(withDelta ? "d" : "e").arg(skewSeconds + 1000);
            setSkew(std::chrono::seconds(skewSeconds));
            setCursor(api.now().addSecs(-3600));
            api.seedTag(QJsonObject{{"id", "srv" + suffix},
                                    {"user_id", kUser},
                                    {"workspace_id", workspace},
                                    {"name", "server " + suffix}});
            tick(std::chrono::seconds(2));
            ASSERT_TRUE(sync().success);
            const auto pulled = localTag("srv" + suffix);
            ASSERT_TRUE(pulled.has_value());
            ASSERT_TRUE(pulled->syncedAt.has_value()) << "a pulled tag is confirmed";
            // Taken after the first sync of the round, because that sync may also send the tag
            // that the previous round revived and left waiting.
            int pushes = tagPushes();
            tick(std::chrono::seconds(5));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(tagPushes(), pushes) << "a pulled tag is not sent back";

            // Made here: pending until the push is answered.
            tick(std::chrono::seconds(30));
            // Built without a confirmation, which is what makes a tag wait for the server. The id
            // is given here, unlike for the revived tag further down.
            TagsCompanion made = TagsCompanion::insert("made " + suffix);
            made.id = "own" + suffix;
            made.userId = kUser;
            made.workspaceId = workspace;
            made.updatedAt = device.now();
            runTask(db->tagsDao().insertOrReviveTag(made));
            EXPECT_FALSE(localTag("own" + suffix)->syncedAt.has_value());
            tick(std::chrono::seconds(30));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(api.tag("own" + suffix).value("name").toString(), "made " + suffix);
            const auto confirmed = localTag("own" + suffix);
            ASSERT_TRUE(confirmed->syncedAt.has_value());
            EXPECT_GE(*confirmed->syncedAt, *confirmed->updatedAt);
            pushes = tagPushes();
            tick(std::chrono::seconds(5));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(tagPushes(), pushes) << "a confirmed tag rests";

            // Changed here after its confirmation, as every local writer of tags does it (the confirmation
            // goes), at a device time that may lie before the cursor and before the server's update time.
            tick(std::chrono::seconds(30));
            // With the server 300 s ahead, the tag is pushed about 67 s into the round, at 367 s
            // by the server's clock, and renamed at 102 s by the device's. By its stamp the rename
            // is some 265 s older than the server's copy, so the cleared confirmation has to
            // decide.
            exec("UPDATE tags SET name = ?, updated_at = ?, version = version + 1, synced_at = NULL WHERE id "
                 "= ?",
                 sqlArgs("renamed " + suffix, device.now(), "own" + suffix));
            tick(std::chrono::seconds(30));
            ASSERT_TRUE(sync().success);
            EXPECT_EQ(api.tag("own" + suffix).value("name").toString(), "renamed " + suffix)
                << "an edit after the confirmation is sent whatever the cursor says";

            // Deleted and made again here: the revived tag waits for the server again.
            exec("UPDATE tags SET is_deleted = 1, deleted_at = ?, updated_at = ? WHERE id = ?",
                 sqlArgs(device.now(), device.now(), "srv" + suffix));
            // Puts the confirmation 600 s ahead of the device, later than the revival's own change
            // time. Comparing the two times would then call the revived tag sent, so reviving has
            // to clear the confirmation itself.
            exec("UPDATE tags SET synced_at = ? WHERE id = ?",
                 sqlArgs(device.now().addSecs(600), "srv" + suffix));
            TagsCompanion again = TagsCompanion::insert("server " + suffix);
            again.userId = kUser;
            again.workspaceId = workspace;
            again.updatedAt = device.now();
            // No id is given: the deleted tag is found by its name within the workspace and comes
            // back under its old id instead of being added a second time.
            EXPECT_EQ(runTask(db->tagsDao().insertOrReviveTag(again)), "srv" + suffix);
            EXPECT_FALSE(localTag("srv" + suffix)->syncedAt.has_value()) << "reviving is a local change";
        }
    }
}

} // namespace

namespace {

// The conversion to UTC comes first so that the text ends in Z, as in 2030-01-02T03:04:05.678Z; a
// local time would be written without any zone.
QString isoTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Rows of the server's answer that this device cannot use, beside usable ones.
struct Payload {
    QList<QJsonObject> links;
    QList<QJsonObject> tags;
    // Tied to the links by link_id. The delta page sends this list as link_user_state, the
    // per-entity page as records.
    QList<QJsonObject> userStates;
};

} // namespace

// Each malformed row of a pull, in the delta page and in the per-entity pages: the run completes, the bad
// rows are skipped, the good rows arrive, and a row stamped in the server's future does not drag the cursor
// past the server's clock.
TEST_F(DifferentialSyncTest, MalformedServerRowsAreSkippedAndTheRestArrives) {
    for (const bool withDelta : {true, false}) {
        SCOPED_TRACE(withDelta ? "sync delta" : "per entity");
        useDelta(withDelta);
        const QString s = withDelta ? u"d"_qs : u"e"_qs;
        setCursor(api.now().addSecs(-3600));
        tick(std::chrono::seconds(5));
        // One text serves as the change time of the ordinary rows and as the server time of the
        // answers, so none of those rows is newer than the server's clock.
        const QString now = isoTime(api.now());
        auto linkRow = [&](const QString& id, const QString& updatedAt) {
            QJsonObject row = remoteLink(id, "Title " + id);
            row.insert("updated_at", updatedAt);
            row.insert("created_at", now);
            return row;
        };
        // A number where text is expected. The rest of the row is in order, so only this field can
        // be the cause when it is refused.
        QJsonObject badState = linkRow("bad-state-" + s, now);
        badState.insert("ai_processing_state", 7);
        // Each list mixes rows: links with a good one, one with a numeric state and one dated
        // 2099; tags with a numeric id, a null name and a good one; user states with a numeric
        // link id and a good one. The good rows stand last among the tags and states, so stopping
        // at the first bad row would lose them.
        const Payload payload{
            {linkRow("good-" + s, now), badState, linkRow("future-" + s, "2099-01-01T00:00:00.000Z")},
            {QJsonObject{{"id", 42}, {"name", "numeric " + s}, {"workspace_id", workspace}, {"updated_at", now}},
             QJsonObject{{"id", "null-name-" + s}, {"name", QJsonValue()}, {"updated_at", now}},
             QJsonObject{{"id", "tag-" + s}, {"name", "good " + s}, {"workspace_id", workspace}, {"updated_at", now}}},
            {QJsonObject{{"link_id", 99}, {"is_read", true}, {"updated_at", now}},
             QJsonObject{{"link_id", "good-" + s}, {"is_read", true}, {"updated_at", now}}},
        };
        auto array = [](const QList<QJsonObject>& rows) {
            QJsonArray list;
            for (const QJsonObject& row : rows)
                list.append(row);
            return list;
        };
        // Says that no further page follows, so the single scripted answer for each route is the
        // whole pull.
        const QJsonObject meta{{"has_more", false}, {"next_cursor", QJsonValue()}};
        if (withDelta) {
            api.scriptFaults(
                FakeApiBackend::key("GET", "/sync/delta"),
                {FakeFault::respond(FakeHttpResponse::json(QJsonObject{
                    {"links", array(payload.links)},
                    {"categories", QJsonArray()},
                    {"tags", array(payload.tags)},
                    {"link_user_state", array(payload.userStates)},
                    {"deleted", QJsonObject{{"links", QJsonArray()}, {"categories", QJsonArray()}, {"tags", QJsonArray()}}},
                    {"truncated", QJsonObject()},
                    {"server_time", now},
                    {"link_locale_text", QJsonArray()},
                    {"cleared_link_locale_text", QJsonArray()}}))});
        } else {
            // Links, tags and user states are scripted one by one because this pull asks for each
            // separately; the categories route keeps the fake server's normal answer.
            api.scriptFaults(FakeApiBackend::key("GET", "/links"),
                             {FakeFault::respond(FakeHttpResponse::json(
                                 QJsonObject{{"data", array(payload.links)}, {"meta", meta}, {"server_time", now}}))});
            api.scriptFaults(FakeApiBackend::key("GET", "/tags"),
                             {FakeFault::respond(FakeHttpResponse::json(
                                 QJsonObject{{"data", array(payload.tags)}, {"meta", meta}, {"server_time", now}}))});
            api.scriptFaults(FakeApiBackend::key("GET", "/link-user-state"),
                             {FakeFault::respond(FakeHttpResponse::json(
                                 QJsonObject{{"records", array(payload.userStates)}, {"server_time", now}}))});
        }

        const SyncResult result = sync();
        EXPECT_TRUE(result.success) << result.failedPhases.join(",").toStdString();
        EXPECT_TRUE(localLink("good-" + s).has_value());
        // The read state belongs to a link that arrives in the same run, so it can only take
        // effect if the link is stored by the time the state is applied.
        EXPECT_TRUE(localLink("good-" + s)->isRead) << "the good read state of the page was lost";
        EXPECT_TRUE(localTag("tag-" + s).has_value());
        EXPECT_FALSE(localTag("null-name-" + s).has_value());
        if (withDelta) {
            // The per-entity pages' own readers take a number in a text field as its text form; the delta
            // page's rows come as they are and are refused here.
            EXPECT_FALSE(localLink("bad-state-" + s).has_value());
            // Looked up by name, because the numeric id of this row gives no usable key to search
            // for.
            EXPECT_EQ(count("SELECT COUNT(*) FROM tags WHERE name = 'numeric " + s + "'"), 0);
        }
        ASSERT_TRUE(cursor().has_value());
        // The cursor otherwise follows the newest row seen, which here is dated 2099. Taking that
        // date would put all real changes before the cursor, and later pulls would leave them out.
        EXPECT_LE(*cursor(), api.now()) << "the cursor moved into the server's future";
        api.clearAllFaults();
    }
}
