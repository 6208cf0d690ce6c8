/*
 * Runs the sync engine against scripted workspace services and checks which steps a run takes, in
 * what order, and what it leaves in the status, the database and the event log. A test first
 * scripts a workspace with failures, results or a hook called during its entity sync, then starts
 * a run and reads the recorded calls and events. The task of a trigger ends with its own run, not
 * with a follow-up asked for meanwhile, so tests that expect a follow-up call settleRuns or
 * waitUntilIdle before their last checks. Scripts and recorded calls persist between runs of one
 * test and are reset by hand where a second run needs it.
 */
#include "engine_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/sync/full_sync_depth.h"
#include "data/sync/workspace_access_revoked.h"

#include <QRegularExpression>

#include <stdexcept>

namespace qmtest {
namespace {

TEST_F(SyncEngineTest, TriggersDuringARunGiveExactlyOneFollowUpAndAFullRequestWins) {
    using Full = qm::SyncEngine::FullSync;
    // With a cursor in place the first, normal run is a differential one, so the single "full"
    // call expected below can only come from the follow-up.
    addSyncedMeta(personal);
    QList<bool> readyAtOnce;
    services->script(personal).duringEntitySync = [&] {
        // The widest request stands second: the two narrower ones after it must not weaken what is
        // already queued.
        for (Full full : {Full::no, Full::everything, Full::sinceCursor, Full::no}) {
            auto task = engine->triggerSync(full);
            // The hook runs inside the run, so a trigger that waited for that run here would wait
            // on itself; it has to come back already finished.
            readyAtOnce << task.isReady();
        }
    };
    drive(engine->triggerSync(false));
    // Cleared before the follow-up gets going, or its own entity sync would call the hook again
    // and queue yet another run.
    services->script(personal).duringEntitySync = nullptr;
    settleRuns();

    EXPECT_EQ(readyAtOnce, (QList<bool>{true, true, true, true}));
    EXPECT_EQ(triggeredForceFlags(), (QStringList{"normal", "full"}));
    // The widest pull asked for: everything.
    EXPECT_EQ(callsOf("full"), (QStringList{"full " + personal + " personal"}));
    // A run flushes the log once: one flush for the first run and one for the follow-up that
    // stands for all four triggers.
    EXPECT_EQ(services->flushes, 2);
}

// A trigger that comes after a run has ended but before its follow-up has started joins that follow-up:
// no run slips in ahead of it, and a full sync it carries is not put off.
TEST_F(SyncEngineTest, ATriggerBeforeTheFollowUpStartsJoinsIt) {
    services->script(personal).duringEntitySync = [&] {
        // The hook takes itself out first, so the follow-up's entity sync does not ask for a third
        // run.
        services->script(personal).duringEntitySync = nullptr;
        engine->triggerSync(true);
    };
    bool ended = false;
    // Kept in a named variable because the captures of a coroutine lambda live in the closure
    // object, not in the coroutine frame; the closure must still exist when the coroutine resumes
    // after a co_await.
    auto run = [&]() -> QCoro::Task<void> {
        co_await engine->triggerSync(false);
        ended = true;
        // Still inside the turn in which the run ended: the follow-up has not started yet.
        co_await engine->triggerSync(false);
    };
    // The task starts at once and goes on without its handle; qWaitFor then turns the event loop
    // until the first trigger has ended.
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    settleRuns();
    // Had the late trigger started a run of its own, the list would hold three entries, with a
    // second "normal" among them.
    EXPECT_EQ(triggeredForceFlags(), (QStringList{"normal", "full"}));
}

// Whoever must not overlap with sync (an account change) waits for the follow-up run too, not only for the
// run going when it asked.
TEST_F(SyncEngineTest, WaitUntilIdleEndsOnlyAfterTheFollowUpRun) {
    drive(engine->waitUntilIdle()); // idle: at once
    services->script(personal).duringEntitySync = [&] {
        services->script(personal).duringEntitySync = nullptr;
        engine->triggerSync(false);
    };
    drive(engine->triggerSync(true));
    EXPECT_EQ(triggeredForceFlags(), (QStringList{"full"}));
    // The list above still has one entry, so the follow-up is only queued at this point; the wait
    // has to span its start as well as its end.
    drive(engine->waitUntilIdle());
    EXPECT_EQ(triggeredForceFlags(), (QStringList{"full", "normal"}));
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(SyncEngineTest, AGuestOrSignedOutUserIsSkippedWithoutAnyTrace) {
    for (const std::optional<QString>& user :
         {std::optional<QString>(), std::optional<QString>(qm::kGuestUserId)}) {
        auth.userId = user;
        drive(engine->triggerSync(true));
    }
    EXPECT_TRUE(services->events.isEmpty());
    EXPECT_TRUE(services->calls.isEmpty());
    EXPECT_EQ(published, 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_meta"), "0");
    // A skipped trigger still flushes the log, so the two users give two flushes although nothing
    // was synced, logged as an event or published.
    EXPECT_EQ(services->flushes, 2);
}

TEST_F(SyncEngineTest, WorkspacesRunPersonalFirstThenTeamsByNameAndARevokedTeamIsPurged) {
    // Beta is added before Alpha, so the expected order cannot come from the order of insertion.
    addTeam("team-b", "Beta");
    addTeam("team-a", "Alpha");
    // A team row whose id is the user id gets no run of its own: the pushes below name only three
    // workspaces.
    addTeam(kUser, "Legacy");
    exec("INSERT INTO links (id, user_id, workspace_id, title, created_at, updated_at) VALUES ('la', ?, "
         "'team-a', 'A', 1, 1)",
         qm::sqlArgs(kUser));
    // The revocation comes in the push, so team-a never reaches its entity sync and is missing
    // from the "full" calls.
    services->script("team-a").pushFailure =
        std::make_exception_ptr(qm::WorkspaceAccessRevokedException("team-a"));
    // An ordinary error costs only its own workspace: the run still ends with a new sync time and
    // names "workspace:team-b" as failed. The revoked team is purged instead and does not count as
    // a failed phase.
    services->script("team-b").entityFailure = std::make_exception_ptr(std::runtime_error("boom"));

    drive(engine->triggerSync(false));

    EXPECT_EQ(callsOf("push"), (QStringList{"push " + personal, "push team-a", "push team-b"}));
    EXPECT_EQ(callsOf("full"),
              (QStringList{"full since cursor " + personal + " personal", "full since cursor team-b"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM workspaces WHERE id = 'team-a'"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE id = 'la'"), "0");
    EXPECT_TRUE(services->eventTypes().contains("workspace_revoked_purge"));
    const qm::SyncStatusEntity& status = engine->currentStatus();
    EXPECT_FALSE(status.isSyncing());
    EXPECT_EQ(status.syncFailedPhases(), std::optional<QStringList>(QStringList{"workspace:team-b"}));
    EXPECT_EQ(status.lastSyncAt(), std::optional<QDateTime>(clock.now()));
    // The run time is stored in whole seconds, and it is written even though one workspace failed
    // and another was revoked.
    EXPECT_EQ(value("SELECT last_sync_run_at FROM sync_meta WHERE workspace_id = ?", qm::sqlArgs(personal)),
              QString::number(clock.now().toSecsSinceEpoch()));
    EXPECT_FALSE(status.currentPhase().has_value());

    // A clean run clears the failed phases of the one before.
    services->script("team-b").entityFailure = nullptr;
    drive(engine->triggerSync(false));
    EXPECT_FALSE(engine->currentStatus().syncFailedPhases().has_value());
}

// A revocation of the personal workspace is checked against the id in secure storage. When that id
// has changed meanwhile, the revoked one is merely out of date: the local rows stay, an event
// records both ids, and no failed phase is reported.
TEST_F(SyncEngineTest, ARevokedPersonalWorkspaceThatWasRemappedIsNotPurged) {
    exec("INSERT INTO links (id, user_id, workspace_id, title, created_at, updated_at) VALUES ('lp', ?, ?, "
         "'P', 1, 1)",
         qm::sqlArgs(kUser, personal));
    // While the personal workspace syncs, the server reports it revoked and the reconciler learns a new id.
    services->script(personal).duringEntitySync = [&] {
        // Read, extended and written back as a whole, because setValues replaces all stored values
        // and the other keys have to survive.
        auto values = storage->values();
        values.insert(qm::SecureStorageKeys::personalWorkspaceId(kUser), "w-next");
        storage->setValues(values);
        throw qm::WorkspaceAccessRevokedException(personal);
    };
    drive(engine->triggerSync(false));

    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE id = 'lp'"), "1");
    EXPECT_FALSE(services->eventTypes().contains("workspace_revoked_purge"));
    bool logged = false;
    for (const auto& [type, data] : services->events) {
        if (type == "personal_workspace_remap_skip_purge") {
            logged = true;
            // Compared as bytes, so the order of the keys counts as well as the ids.
            EXPECT_EQ(data.toJson(), QByteArray(R"({"old_workspace_id":")") + personal.toUtf8() +
                                         R"(","new_workspace_id":"w-next"})");
        }
    }
    EXPECT_TRUE(logged);
    EXPECT_FALSE(engine->currentStatus().syncFailedPhases().has_value());
}

TEST_F(SyncEngineTest, ARevokedWorkspaceNamedByTheUserIdIsNeverPurged) {
    // No cached id and an empty server: the legacy personal workspace id is the user id itself.
    storage->setValues({{qm::SecureStorageKeys::deviceId, "dev-1"}});
    exec("INSERT INTO links (id, user_id, workspace_id, title, created_at, updated_at) VALUES ('lu', ?, ?, "
         "'U', 1, 1)",
         qm::sqlArgs(kUser, kUser));
    // Here the revoked id equals the user id. That alone rules out a purge, without a new id being
    // known, and the event gives a reason in place of one.
    services->script(kUser).pushFailure = std::make_exception_ptr(qm::WorkspaceAccessRevokedException(kUser));
    drive(engine->triggerSync(false));

    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE id = 'lu'"), "1");
    // Asserted ahead of the loop, which would check nothing and still pass if the event were
    // missing.
    ASSERT_EQ(services->eventTypes().filter("personal_workspace_remap_skip_purge").size(), 1);
    for (const auto& [type, data] : services->events) {
        if (type == "personal_workspace_remap_skip_purge") {
            EXPECT_EQ(data.toJson(), QByteArray(R"({"old_workspace_id":")") + kUser.toUtf8() +
                                         R"(","reason":"user_id_sentinel"})");
        }
    }
}

TEST_F(SyncEngineTest, AChangeOfUserStopsTheRunAtTheNextWorkspace) {
    addTeam("team-a", "Alpha");
    // The user changes while the first workspace syncs. The engine has to notice before it goes
    // on, so team-a gets no push, and the broken-off run leaves no run time behind.
    services->script(personal).duringEntitySync = [&] { auth.userId = QStringLiteral("user-2"); };

    drive(engine->triggerSync(false));

    EXPECT_EQ(callsOf("push"), QStringList{"push " + personal});
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_meta WHERE last_sync_run_at IS NOT NULL"), "0");
    EXPECT_FALSE(engine->currentStatus().isSyncing());

    // Sign-out mid-run behaves the same.
    services->calls.clear();
    // The user is signed in again first; otherwise the trigger would be skipped at once and the
    // sign-out in mid-run never reached.
    auth.userId = kUser;
    services->script(personal).duringEntitySync = [&] { auth.userId.reset(); };
    drive(engine->triggerSync(false));
    EXPECT_EQ(callsOf("push"), QStringList{"push " + personal});
    EXPECT_EQ(value("SELECT COUNT(*) FROM sync_meta WHERE last_sync_run_at IS NOT NULL"), "0");
}

// Only a full sync of everything that was asked for pulls everything again; every other full sync pulls what
// changed since the cursor (everything when there is none).
TEST_F(SyncEngineTest, TheWorkspaceRunChoosesFullOrDifferentialAsTheBookkeepingSays) {
    using Full = qm::SyncEngine::FullSync;
    struct Case {
        const char* name;
        bool hasCursor;
        Full full;
        bool volumeExceeds;
        std::exception_ptr volumeFailure;
        bool differentialGivesUp;
        QStringList expected;
    };
    // The volume test is made only for a plain request with a cursor, and it comes before the
    // push. If it finds too much, a full sync since the cursor follows; if it finds little or
    // fails, the differential sync does. A differential sync that gives up is followed by a full
    // one in the same run, without a second push.
    const Case cases[] = {
        {"no cursor", false, Full::no, false, nullptr, false, {"push P", "full since cursor P personal"}},
        {"everything asked for", true, Full::everything, false, nullptr, false, {"push P", "full P personal"}},
        {"since the cursor asked for", true, Full::sinceCursor, false, nullptr, false,
         {"push P", "full since cursor P personal"}},
        {"volume exceeded", true, Full::no, true, nullptr, false,
         {"volume P", "push P", "full since cursor P personal"}},
        {"volume failed", true, Full::no, false, std::make_exception_ptr(qm::NetworkException("offline")), false,
         {"volume P", "push P", "diff P"}},
        {"differential", true, Full::no, false, nullptr, false, {"volume P", "push P", "diff P"}},
        {"differential gave up", true, Full::no, false, nullptr, true,
         {"volume P", "push P", "diff P", "full since cursor P personal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the old row has to go for a case to have a cursor only
        // when it asks for one.
        exec("DELETE FROM sync_meta");
        if (c.hasCursor)
            addSyncedMeta(personal);
        services->calls.clear();
        // All three script values are set in each round, null or false included, so nothing
        // carries over from the case before.
        services->script(personal).volumeExceeds = c.volumeExceeds;
        services->script(personal).volumeFailure = c.volumeFailure;
        services->script(personal).fullSyncRequired =
            c.differentialGivesUp ? std::optional<QString>(QStringLiteral("too many changes")) : std::nullopt;
        drive(engine->triggerSync(c.full));
        // Other recorded calls, such as media downloads, are left out while the order of these
        // four kinds is kept. The workspace id is known only at run time, hence the "P" in the
        // table.
        QStringList steps = services->calls.filter(QRegularExpression("^(volume|push|full|diff) "));
        steps.replaceInStrings(personal, "P");
        EXPECT_EQ(steps, c.expected);
    }
}

// The entity sync moves the cursor before the remote deletes are pulled; when that pull does not get through,
// the cursor goes back to where the run began (none: the next run syncs in full), so a later delta still
// carries those deletes.
TEST_F(SyncEngineTest, AnIncompleteDeletePullPutsTheCursorBackWhereTheRunBegan) {
    struct Case {
        const char* name;
        bool hadCursor;
        bool pullIncomplete;
    };
    const Case cases[] = {
        {"incomplete, with a cursor", true, true},
        {"incomplete, first sync", false, true},
        {"complete", true, false},
    };
    const QString cursorSql = "SELECT last_sync_at FROM sync_meta WHERE workspace_id = ?";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM sync_meta");
        if (c.hadCursor)
            addSyncedMeta(personal);
        // "NULL" stands for a row whose cursor is empty; a missing row would give an empty string.
        // The first-sync case thus expects the row to remain after the run with its cursor taken
        // out.
        const QString before = c.hadCursor ? value(cursorSql, qm::sqlArgs(personal)) : QStringLiteral("NULL");
        // Time moves on so that the cursor written by the hook can be told from the one the run
        // began with.
        clock.advance(std::chrono::hours(1));
        const QDateTime moved = clock.now();
        services->script(personal).pullIncomplete = c.pullIncomplete;
        // Plays the part of an entity sync that succeeds and moves the cursor, so there is
        // something to put back when the delete pull fails afterwards.
        services->script(personal).duringEntitySync = [&] {
            runTask(db->syncMetaDao().recordFullSyncSuccess("dev-1", kUser, moved, personal));
        };
        drive(engine->triggerSync(true));
        const QString after = value(cursorSql, qm::sqlArgs(personal));
        if (c.pullIncomplete)
            EXPECT_EQ(after, before);
        else
            EXPECT_NE(after, before);
        // An incomplete delete pull shows only in the cursor; it does not end the run with an
        // error.
        EXPECT_FALSE(engine->currentStatus().errorMessage().has_value());
    }
    // The last hook refers to a local of the loop body that no longer exists, so it must not be
    // called again.
    services->script(personal) = {};
}

TEST_F(SyncEngineTest, ARevocationFromTheVolumeTestEndsTheWorkspaceAsRevoked) {
    addTeam("team-a", "Alpha");
    // Without a cursor the volume test would not be made, and the scripted failure would never be
    // met.
    addSyncedMeta("team-a");
    // The revocation arrives here as a plain API error, known only by its status and code. It must
    // not be treated like other volume failures, after which the run goes on to the push and the
    // differential sync; team-a gets no push at all.
    qm::QuillmereApiException::Fields fields;
    fields.statusCode = 403;
    fields.code = QStringLiteral("workspace_access_revoked");
    services->script("team-a").volumeFailure =
        std::make_exception_ptr(qm::QuillmereApiException("Access revoked", fields));
    drive(engine->triggerSync(false));
    EXPECT_EQ(callsOf("push"), QStringList{"push " + personal});
    EXPECT_EQ(value("SELECT COUNT(*) FROM workspaces WHERE id = 'team-a'"), "0");
}

TEST_F(SyncEngineTest, PhasesFallbackDeletesAndMediaCatchUp) {
    addSyncedMeta(personal);
    auto& s = services->script(personal);
    s.fullSyncRequired = QStringLiteral("Too many conflicts (51).");
    // One number per download attempt: two files fail at the first. No second number is given, as
    // a run that fell back makes only one attempt.
    s.downloadFailures = {2};
    // The deltas did not carry the remote deletes, so the run has to pull them itself, seen as the
    // "soft-deletes" phase.
    s.result.remoteDeletesApplied = false;
    QStringList phases;
    // Notes the phase at each publication that has one, so a phase published twice would appear
    // twice in the list.
    QObject::connect(engine.get(), &qm::SyncEngine::statusPublished, [&] {
        if (engine->currentStatus().currentPhase())
            phases << *engine->currentStatus().currentPhase();
    });
    drive(engine->triggerSync(false));
    EXPECT_EQ(phases, (QStringList{"preparing", "delete-push", "diff-tags", "fallback-full-links",
                                   "soft-deletes", "media-upload", "media-download"}));
    // After a fallback the download is not retried.
    EXPECT_EQ(callsOf("download").size(), 1);
    EXPECT_EQ(engine->currentStatus().syncFailedPhases(),
              std::optional<QStringList>(QStringList{"media-download"}));

    // A chosen full sync retries a failing download once; the delta's deletes skip the pull.
    services->calls.clear();
    s.fullSyncRequired.reset();
    // The first attempt leaves two files failed and the retry none, so "media-download" is not
    // among the failed phases at the end.
    s.downloadFailures = {2, 0};
    s.result.remoteDeletesApplied = true;
    // An entity sync that reports failure without throwing does not stop the workspace: the
    // downloads still run, and its failed phase "tags" is passed on to the status.
    s.result.success = false;
    s.result.failedPhases = {"tags"};
    drive(engine->triggerSync(true));
    EXPECT_EQ(callsOf("download").size(), 2);
    EXPECT_TRUE(callsOf("pull").isEmpty());
    EXPECT_EQ(engine->currentStatus().syncFailedPhases(), std::optional<QStringList>(QStringList{"tags"}));
}

TEST_F(SyncEngineTest, TheFullSyncCounterIsRaisedDuringAFullSyncAndRestoredAfterAFailure) {
    services->script(personal).entityFailure = std::make_exception_ptr(std::runtime_error("broken"));
    drive(engine->triggerSync(true));
    // The depth was 1 when the full sync threw. It has to return to 0 on the error path too, since
    // it is read through a free function and a leftover raise would outlast this engine.
    EXPECT_EQ(services->depthDuringFullSync, 1);
    EXPECT_EQ(qm::fullSyncDepth(), 0);
    EXPECT_EQ(engine->currentStatus().syncFailedPhases(),
              std::optional<QStringList>(QStringList{"workspace:" + personal}));
}

TEST_F(SyncEngineTest, AFailureOutsideTheWorkspacesEndsTheRunWithTheErrorAndTheNextRunWorks) {
    // Only the next read fails, so the second run below needs no clean-up. An error outside the
    // workspaces ends up in errorMessage with its type in front, not in the failed phases.
    storage->failures().failNext("read", std::make_exception_ptr(qm::StorageException("keychain locked")));
    drive(engine->triggerSync(false));
    EXPECT_FALSE(engine->currentStatus().isSyncing());
    EXPECT_EQ(engine->currentStatus().errorMessage(),
              std::optional<QString>("StorageException: keychain locked"));
    EXPECT_FALSE(engine->isRunning());

    drive(engine->triggerSync(false));
    EXPECT_FALSE(engine->currentStatus().errorMessage().has_value());
    EXPECT_TRUE(engine->currentStatus().lastSyncAt().has_value());
}

TEST_F(SyncEngineTest, HydrationPublishesTheStoredRunTimeOnlyWhenThereIsOne) {
    drive(engine->hydrateFromLocalMeta());
    // With no stored run time nothing is published at all, rather than a status without a time.
    EXPECT_EQ(published, 0);

    exec(
        "INSERT INTO workspaces (id, kind, owner_id, created_at, updated_at) VALUES (?, 'personal', ?, 1, 1)",
        qm::sqlArgs(personal, kUser));
    runTask(db->syncMetaDao().recordSyncRunCompleted("dev-1", kUser, clock.now(), personal));
    // Hydration only reads: it publishes the stored time once and does not show a sync as going
    // on.
    drive(engine->hydrateFromLocalMeta());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(engine->currentStatus().lastSyncAt(), std::optional<QDateTime>(clock.now()));
    EXPECT_FALSE(engine->currentStatus().isSyncing());
}

TEST_F(SyncEngineTest, GoingOnlineTriggersARunOnceAutoSyncIsStarted) {
    // Auto sync starts while the backend is down, so starting it does not set off a run and the
    // later one can only come from going online.
    backendUp = false;
    engine->startAutoSync();
    QTest::qWait(1);
    EXPECT_TRUE(services->events.isEmpty());
    // Set before the transport is reported, so that whatever the report sets off finds the backend
    // up.
    backendUp = true;
    connectivity->reportTransport(true);
    // The test holds no task for this run, so its log flush serves as the sign that it took place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->flushes == 1; }, 10000));
    settleRuns();
    EXPECT_EQ(triggeredForceFlags(), QStringList{"normal"});
}

} // namespace
} // namespace qmtest
