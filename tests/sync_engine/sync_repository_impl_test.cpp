/*
 * Runs the sync repository against a fake HTTP backend and a local database, and checks what its
 * calls leave in the link rows, the request log and the engine's trigger log. A typical test
 * inserts links, may script the answer of the batch route, drives the repository's task to its end
 * and reads columns back as text. The returned bool is mostly paired with synced_at, which is NULL
 * as long as a row is pending. Sign-in, connectivity and stored ids are fixture state the
 * repository consults at each push, so tests change them between calls.
 */
#include "engine_fixture.h"

#include "core/errors/app_exception.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_sync_remote_source.h"
#include "data/repositories/sync_repository_impl.h"
#include "data/sync/guest_migration_service.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qmtest {
namespace {

using qm::LinksCompanion;

class SyncRepositoryTest : public SyncEngineTest {
protected:
    void SetUp() override {
        SyncEngineTest::SetUp();
        // Must exist before the repository, whose constructor call dereferences it in the next
        // statement.
        migration = std::make_unique<qm::GuestMigrationService>(*db, qm::kGuestUserId);
        repository = std::make_unique<qm::SyncRepositoryImpl>(
            *engine, std::make_shared<qm::MobileSyncRemoteSourceImpl>(client),
            std::make_shared<qm::MobileLinkRemoteSourceImpl>(client), *connectivity, *migration, *db, auth,
            storage);
        // A push while offline returns false without a request, so every test starts online.
        goOnline();
    }
    void TearDown() override {
        // The repository works on the engine, connectivity, database and storage of the base
        // fixture, so it goes before the base takes them down.
        repository.reset();
        SyncEngineTest::TearDown();
    }

    // The assertion aborts only this helper, not the test that called it; a failure is still
    // reported, but the caller's next lines run.
    void goOnline() {
        connectivity->reportTransport(true);
        ASSERT_TRUE(connectivity->isOnline());
    }
    // Tests that skip this call run with no local row for the personal workspace, a state in which
    // the push has to learn the workspace id elsewhere.
    void addPersonalRow(const QString& id) {
        exec("INSERT INTO workspaces (id, kind, owner_id, created_at, updated_at) VALUES (?, 'personal', ?, "
             "1, 1)",
             qm::sqlArgs(id, kUser));
    }
    // An empty url or contentHash leaves the field unset in the companion instead of writing an
    // empty string, so a test names only the values it depends on.
    void addLocalLink(const QString& id, const QString& userId, std::optional<QString> workspaceId,
                      const QString& url = {}, const QString& contentHash = {}) {
        LinksCompanion row;
        row.id = id;
        row.userId = userId;
        row.workspaceId = qm::Value<QString>::fromOptional(workspaceId);
        if (!url.isEmpty())
            row.url = url;
        if (!contentHash.isEmpty())
            row.contentHash = contentHash;
        addLink(row);
    }
    // Replaces the backend's own handling of a batch push with a fixed answer, for results that
    // seeded data would not produce. It queues a single answer, so a test calls it again before
    // each push that needs one.
    void answerBatch(const QJsonObject& answer) {
        api.scriptFaults(key("POST", "/links/batch"), {FakeFault::respond(FakeHttpResponse::json(answer))});
    }
    // The column name is put into the statement text because SQL cannot bind identifiers; the id
    // is bound. A database NULL reads back as the text "NULL", which is what the expectations
    // compare with.
    QString column(const QString& column, const QString& id) {
        return value(QStringLiteral("SELECT %1 FROM links WHERE id = ?").arg(column), qm::sqlArgs(id));
    }

    // Declared before the repository, so that it is destroyed after it: members go in reverse
    // order.
    std::unique_ptr<qm::GuestMigrationService> migration;
    std::unique_ptr<qm::SyncRepositoryImpl> repository;
};

// Both links carry a real workspace id, so a refusal can come only from the condition each case
// sets up.
TEST_F(SyncRepositoryTest, NothingIsSentOfflineSignedOutForAMissingOrForeignLink) {
    addLocalLink("mine", kUser, personal);
    addLocalLink("theirs", "user-9", personal);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString linkId;
    };
    const Case cases[] = {
        {"missing", [] {}, "nope"},
        {"foreign", [] {}, "theirs"},
        {"signed out", [this] { auth.userId.reset(); }, "mine"},
        {"guest", [this] { auth.userId = qm::kGuestUserId; }, "mine"},
        {"offline", [this] { connectivity->reportTransport(false); }, "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(drive(repository->pushLinkToRemoteIfOnline(c.linkId)));
        // Undoes whatever the case arranged, so that the signed-out, guest and offline states do
        // not leak into the next one.
        auth.userId = kUser;
        goOnline();
    }
    // Counted once after the loop, which covers all five cases: a false result alone would not
    // prove that nothing was sent.
    EXPECT_EQ(api.callCount(key("POST", "/links/batch")), 0);
}

// The link starts with the guest as its user and the signed-in user's id in workspace_id. One push
// must rewrite both columns, to kUser and to the personal workspace's id, before the server stores
// the link.
TEST_F(SyncRepositoryTest, AGuestLinkIsAdoptedMovedToThePersonalWorkspaceAndPushed) {
    addPersonalRow(personal);
    addLocalLink("g1", qm::kGuestUserId, kUser);
    // A leftover reason is planted so that the NULL expected below shows the push cleared it.
    exec("UPDATE links SET sync_blocked_reason = 'old' WHERE id = 'g1'");

    EXPECT_TRUE(drive(repository->pushLinkToRemoteIfOnline("g1")));

    EXPECT_EQ(column("user_id", "g1"), kUser);
    EXPECT_EQ(column("workspace_id", "g1"), personal);
    EXPECT_NE(column("synced_at", "g1"), "NULL");
    EXPECT_EQ(column("sync_blocked_reason", "g1"), "NULL");
    EXPECT_EQ(api.link("g1").value("workspace_id").toString(), personal);
}

// Right after sign-in the personal workspace has no local row yet: the push names it by the id the sync
// stored, never by the user's id; with no id known at all the link waits for the sync run, which finds it.
TEST_F(SyncRepositoryTest, TheFirstPushNamesThePersonalWorkspaceByItsOwnId) {
    const QString batch = key("POST", "/links/batch");
    // The stored id has to come first: the second pass removes it from storage and nothing puts it
    // back.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "the id stored by the last sync" : "no id known");
        if (!stored)
            runTask(storage->remove(qm::SecureStorageKeys::personalWorkspaceId(kUser)));
        const QString id = stored ? "first-stored" : "first-unknown";
        addLocalLink(id, kUser, kUser);
        // Taken before the push, because the first pass has already sent a batch; the second pass
        // must leave this number unchanged.
        const int pushes = api.callCount(batch);

        EXPECT_EQ(drive(repository->pushLinkToRemoteIfOnline(id)), stored);

        if (stored) {
            const std::optional<FakeLoggedRequest> push = api.lastRequestTo(batch);
            ASSERT_TRUE(push.has_value());
            // The request names the workspace twice, in the query and in each record, and both
            // must carry the personal workspace's own id.
            EXPECT_EQ(push->queryValueOr("workspace_id"), personal);
            const QJsonArray records = push->json().toObject().value("records").toArray();
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records.first().toObject().value("workspace_id").toString(), personal);
            EXPECT_EQ(column("workspace_id", id), personal);
            EXPECT_NE(column("synced_at", id), "NULL");
        } else {
            EXPECT_EQ(api.callCount(batch), pushes) << "a request went out naming the user's id as workspace";
            EXPECT_EQ(column("workspace_id", id), kUser);
            EXPECT_EQ(column("synced_at", id), "NULL");
        }
    }
}

// An edit made while the push is on its way is newer than what the server got: it stays pending.
TEST_F(SyncRepositoryTest, AnEditMadeDuringThePushStaysPending) {
    addPersonalRow(personal);
    addLocalLink("e1", kUser, personal);
    // Keeps the running update so that its result can be awaited after the push; being set also
    // limits the hook to a single edit.
    std::optional<QCoro::Task<qint64>> edit;
    // Starts the edit as soon as the batch request is logged. Like a real local change, it raises
    // version, moves updated_at one second ahead and clears synced_at.
    const auto hook =
        QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&](const FakeLoggedRequest& request) {
            if (request.path.endsWith(u"/links/batch") && !edit)
                edit.emplace(db->execute("UPDATE links SET title = 'Edited', version = version + 1, "
                                         "updated_at = ?, synced_at = NULL WHERE id = 'e1'",
                                         qm::sqlArgs(clock.now().addSecs(1))));
        });

    // True although the row ends up pending: the server did accept the link as it was sent, and
    // only the newer edit is outstanding.
    EXPECT_TRUE(drive(repository->pushLinkToRemoteIfOnline("e1")));
    // The lambda refers to locals of this test and has done its work, so it is detached before the
    // second push sends another batch.
    QObject::disconnect(hook);
    ASSERT_TRUE(edit.has_value());
    // One affected row proves that the edit really hit e1; otherwise the NULL checked next would
    // mean nothing.
    EXPECT_EQ(runTask(std::move(*edit)), 1);

    EXPECT_EQ(column("synced_at", "e1"), "NULL") << "the edit would never reach the server";
    EXPECT_TRUE(drive(repository->pushLinkToRemoteIfOnline("e1")));
    EXPECT_EQ(api.link("e1").value("title").toString(), "Edited");
    EXPECT_NE(column("synced_at", "e1"), "NULL");
}

// The server keeps another link of the address, which this device does not hold yet: nothing can be merged
// into it here, so the link stays, with its tags, unsynced for the sync that brings the survivor.
TEST_F(SyncRepositoryTest, ADuplicateWhoseSurvivorIsNotHereStaysUnsynced) {
    // Shares user, workspace and content hash with the local link but has another id, which is
    // what makes the server report a collision.
    api.seedLink(QJsonObject{{"id", "server-1"},
                             {"user_id", kUser},
                             {"workspace_id", personal},
                             {"title", "S"},
                             {"content_hash", "hash-1"}});
    addLocalLink("dup", kUser, personal, {}, "hash-1");
    exec("INSERT INTO tags (id, user_id, name, created_at, updated_at) VALUES ('t1', ?, 'T', 1, 1)",
         qm::sqlArgs(kUser));
    exec("INSERT INTO link_tags (link_id, tag_id) VALUES ('dup', 't1')");

    EXPECT_FALSE(drive(repository->pushLinkToRemoteIfOnline("dup")));
    EXPECT_EQ(column("synced_at", "dup"), "NULL");
    // The tag still hangs on dup, so it was neither dropped nor moved to server-1, an id with no
    // local row.
    EXPECT_EQ(rows("SELECT link_id FROM link_tags"), QStringList{"dup"});
}

// What counts is whether dropped_id names the pushed link. For l1 the answer drops "other", so l1
// is confirmed; for l2 it drops l2 itself with an empty existing_id, so there is nothing to merge
// into and the row must survive.
TEST_F(SyncRepositoryTest, ACollisionForAnotherLinkIsIgnoredAndOneWithoutSurvivorLeavesTheRowUnsynced) {
    addLocalLink("l1", kUser, personal);
    answerBatch(QJsonObject{
        {"upserted", 1},
        {"content_hash_collisions", QJsonArray{QJsonObject{{"dropped_id", "other"}, {"existing_id", "x"}}}}});
    EXPECT_TRUE(drive(repository->pushLinkToRemoteIfOnline("l1")));
    EXPECT_NE(column("synced_at", "l1"), "NULL");

    addLocalLink("l2", kUser, personal);
    answerBatch(QJsonObject{
        {"upserted", 0},
        {"content_hash_collisions", QJsonArray{QJsonObject{{"dropped_id", "l2"}, {"existing_id", ""}}}}});
    EXPECT_FALSE(drive(repository->pushLinkToRemoteIfOnline("l2")));
    EXPECT_EQ(column("synced_at", "l2"), "NULL");
    EXPECT_EQ(value("SELECT COUNT(*) FROM links WHERE id = 'l2'"), "1");
}

// Only b1 is pushed, yet b2 gets the reason too, because the block is recorded by address and both
// links share it.
TEST_F(SyncRepositoryTest, ABlockedUrlIsRecordedOnTheUsersLinksAndReportedAsFalse) {
    addLocalLink("b1", kUser, personal, "https://blocked.example/a");
    addLocalLink("b2", kUser, personal, "https://blocked.example/a");
    api.blockUrl("https://blocked.example/a");
    EXPECT_FALSE(drive(repository->pushLinkToRemoteIfOnline("b1")));
    EXPECT_EQ(column("synced_at", "b1"), "NULL");
    EXPECT_EQ(column("sync_blocked_reason", "b2"), "One or more URLs are blocked");

    // An empty blocked list changes nothing.
    addLocalLink("b3", kUser, personal, "https://fine.example");
    api.scriptFaults(key("POST", "/links/batch"),
                     {FakeFault::respond(FakeHttpResponse::error(422, "url_blocked", "Blocked",
                                                                 FakeEnvelopeShape::Standard,
                                                                 QJsonObject{{"blocked", QJsonArray{}}}))});
    // The push still fails on the 422, but with no address listed no link is marked.
    EXPECT_FALSE(drive(repository->pushLinkToRemoteIfOnline("b3")));
    EXPECT_EQ(column("sync_blocked_reason", "b3"), "NULL");
}

TEST_F(SyncRepositoryTest, GuestMigrationIsFollowedByAFullSync) {
    addLocalLink("g1", qm::kGuestUserId, qm::kGuestUserId);
    drive(repository->migrateGuestData(kUser));
    EXPECT_EQ(column("user_id", "g1"), kUser);
    EXPECT_EQ(triggeredForceFlags(), QStringList{"full"});

    // Makes the second migration fail in the database, so the error path can be checked.
    exec("DROP TABLE devices");
    try {
        drive(repository->migrateGuestData(kUser));
        ADD_FAILURE() << "expected a failure";
    } catch (const qm::DatabaseException& error) {
        EXPECT_EQ(error.message(), "Failed to migrate guest data");
        EXPECT_TRUE(error.cause());
    }
    // Still the one run from the first migration: a failed migration must not start a sync.
    EXPECT_EQ(triggeredForceFlags().size(), 1);
}

TEST_F(SyncRepositoryTest, ConflictsNeedASignedInUserAndWrapServerFailures) {
    auth.userId.reset();
    EXPECT_THROW(drive(repository->getUnresolvedConflicts()), qm::ValidationException);
    EXPECT_THROW(drive(repository->resolveConflict("c1", "local_wins")), qm::ValidationException);
    // The user check comes before any network call, so neither attempt reached the server.
    EXPECT_EQ(api.totalRequestCount(), 0);

    auth.userId = kUser;
    api.seedConflict(QJsonObject{{"id", "c1"},
                                 {"user_id", kUser},
                                 {"entity_type", "link"},
                                 {"entity_id", "l1"},
                                 {"resolution", "pending"}});
    const auto conflicts = drive(repository->getUnresolvedConflicts());
    ASSERT_EQ(conflicts.size(), 1);
    drive(repository->resolveConflict("c1", "local_wins"));

    api.scriptStatuses(key("GET", "/sync/conflicts"), {400});
    try {
        drive(repository->getUnresolvedConflicts());
        ADD_FAILURE() << "expected a failure";
    } catch (const qm::NetworkException& error) {
        // The caller sees the repository's own message rather than the text of the server's 400
        // answer.
        EXPECT_EQ(error.message(), "Failed to fetch unresolved conflicts");
    }
}

TEST_F(SyncRepositoryTest, TheStatusWatchStartsWithTheStoredRunTime) {
    addPersonalRow(personal);
    // Recorded before the watch is created, so the first value must come from the database and not
    // from a run in this session.
    runTask(db->syncMetaDao().recordSyncRunCompleted("dev-1", kUser, clock.now(), personal));
    const auto watch = repository->watchSyncStatus();
    const qm::SyncStatusEntity first = runTask(qm::firstValue(watch));
    EXPECT_EQ(first.lastSyncAt(), std::optional<QDateTime>(clock.now()));

    QStringList phases;
    // The phases are collected on each change because the watch holds only its current value, and
    // "preparing" is over by the time the sync returns.
    QObject::connect(watch.get(), &qm::WatchBase::changed, [&] {
        if (watch->current().currentPhase())
            phases << *watch->current().currentPhase();
    });
    drive(repository->triggerFullSync());
    EXPECT_TRUE(phases.contains("preparing"));
    EXPECT_FALSE(watch->current().isSyncing());
}

} // namespace
} // namespace qmtest
