/*
 * Runs a qm::SyncEngine whose work on each workspace is answered by a scripted double, so that a
 * test steers the engine's choices and reads back what it asked for. A test fills in the script of
 * a workspace and lets the engine run; the steps land in order in one call list, the log events in
 * another, and the published statuses in the fixture. Both kinds of full sync and the differential
 * sync end in one shared helper, so one scripted result or failure serves them all. The fixture
 * builds the engine last, from parts it owns, and takes it down first.
 */
#pragma once

#include "sync_engine_fixture.h"
#include "simulation/engine_device.h"

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/sync/full_sync_depth.h"
#include "data/sync/media_sync_service.h"
#include "data/sync/personal_workspace_reconciler.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_services.h"
#include "data/sync/workspace_access_revoked.h"
#include "data/sync/workspace_revoked_purge.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"

#include "fakes/fake_workspace_repository.h"
#include "fakes/in_memory_secure_storage.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <stdexcept>

namespace qmtest {

// Records what the engine asks of each workspace and answers as scripted per workspace.
class FakeSyncServices final : public qm::SyncEngineServices {
public:
    // An untouched script lets every step succeed: nothing thrown, no failed media, a complete
    // pull and no demand for a full sync. Failures are not used up: a scripted exception is thrown
    // again on each call until the test clears it.
    struct Script {
        std::exception_ptr volumeFailure;
        bool volumeExceeds = false;
        std::exception_ptr pushFailure;
        std::exception_ptr entityFailure;
        // When set, the differential sync hands this back with an empty result and never reaches
        // entity(), so neither the hook nor entityFailure comes into play on that call.
        std::optional<QString> fullSyncRequired;
        qm::SyncResult result;
        QList<int> downloadFailures; // failed count of each download call in turn (last repeats)
        int uploadFailures = 0;
        bool pullIncomplete = false;
        // Runs in the middle of a full or differential sync, which lets a test act while the
        // engine is still waiting for the result.
        std::function<void()> duringEntitySync;
    };
    std::map<QString, Script> scripts;
    QStringList calls; // "<step> <workspace>"
    QList<std::pair<QString, qm::OrderedJsonObject>> events;
    QStringList phases;
    int flushes = 0;
    // Stays -1 until a full sync is asked for, so a test can tell "never ran" from a depth that
    // was read; each later full sync overwrites it.
    int depthDuringFullSync = -1;

    // Looking up an unknown workspace adds a default script. References stay valid when others are
    // added, because std::map does not move its entries.
    Script& script(const QString& workspaceId) { return scripts[workspaceId]; }

    QCoro::Task<bool> remoteLinkDiffExceedsFullSyncThreshold(QDateTime, QString workspaceId) override {
        // Noted before the scripted failure is thrown, so the list holds attempts as well as
        // successes.
        calls << "volume " + workspaceId;
        Script& s = script(workspaceId);
        if (s.volumeFailure)
            std::rethrow_exception(s.volumeFailure);
        co_return s.volumeExceeds;
    }
    QCoro::Task<void> pushLocalDeletes(QString, QString workspaceId) override {
        calls << "push " + workspaceId;
        if (script(workspaceId).pushFailure)
            std::rethrow_exception(script(workspaceId).pushFailure);
        // Makes the function a coroutine, so the exception above reaches the engine when it awaits
        // the task, not at the call.
        co_return;
    }
    QCoro::Task<qm::SyncResult> performFullSync(QString, QString, QString workspaceId, Progress progress,
                                                bool isPersonal) override {
        co_return fullSync(QStringLiteral("full "), workspaceId, progress, isPersonal);
    }
    QCoro::Task<qm::SyncResult> performFullSyncSinceCursor(QString, QString, QString workspaceId, Progress progress,
                                                           bool isPersonal) override {
        co_return fullSync(QStringLiteral("full since cursor "), workspaceId, progress, isPersonal);
    }
    qm::SyncResult fullSync(const QString& call, const QString& workspaceId, const Progress& progress,
                            bool isPersonal) {
        // A personal workspace gets a suffix, as in "full w1 personal"; a test comparing whole
        // entries must include it.
        calls << call + workspaceId + (isPersonal ? " personal" : "");
        // Must be read here, inside the call, since the depth describes the full sync under way.
        depthDuringFullSync = qm::fullSyncDepth();
        progress("links", 0.65);
        return entity(workspaceId);
    }
    QCoro::Task<qm::DifferentialSyncOutcome> performDifferentialSync(QString, QString, QString workspaceId,
                                                                     Progress progress) override {
        calls << "diff " + workspaceId;
        progress("tags", 0.35);
        if (script(workspaceId).fullSyncRequired)
            co_return qm::DifferentialSyncOutcome{{}, script(workspaceId).fullSyncRequired};
        co_return qm::DifferentialSyncOutcome{entity(workspaceId), std::nullopt};
    }
    QCoro::Task<bool> pullRemoteDeletes(QString workspaceId) override {
        calls << "pull " + workspaceId;
        co_return !script(workspaceId).pullIncomplete;
    }
    QCoro::Task<qm::MediaUploadResult> uploadPendingMedia(QString, QString workspaceId) override {
        calls << "upload " + workspaceId;
        co_return qm::MediaUploadResult{script(workspaceId).uploadFailures};
    }
    QCoro::Task<qm::MediaDownloadResult> downloadMissingMedia(QString, QString workspaceId) override {
        calls << "download " + workspaceId;
        QList<int>& failures = script(workspaceId).downloadFailures;
        // With {2, 0} the first call reports 2 failures and takes that entry off; the second and
        // all later calls report 0, as the last entry stays. With {3} every call reports 3, and an
        // empty list means none.
        const int failed = failures.isEmpty()    ? 0
                           : failures.size() > 1 ? failures.takeFirst()
                                                 : failures.first();
        co_return qm::MediaDownloadResult{0, failed, 0};
    }
    QCoro::Task<void> logSyncEvent(QString, QString eventType, QString,
                                   std::optional<qm::OrderedJsonObject> data, bool) override {
        events.append({eventType, data.value_or(qm::OrderedJsonObject())});
        co_return;
    }
    QCoro::Task<void> flushSyncLog() override {
        ++flushes;
        co_return;
    }

    QStringList eventTypes() const {
        QStringList types;
        for (const auto& event : events)
            types << event.first;
        return types;
    }

private:
    qm::SyncResult entity(const QString& workspaceId) {
        Script& s = script(workspaceId);
        // The hook comes before the failure and the result are read, so it can still change what
        // this very call answers.
        if (s.duringEntitySync)
            s.duringEntitySync();
        if (s.entityFailure)
            std::rethrow_exception(s.entityFailure);
        return s.result;
    }
};

class SyncEngineTest : public SyncEngineFixture {
protected:
    void SetUp() override {
        SyncEngineFixture::SetUp();
        auth.userId = kUser;
        // The device id must match the one addSyncedMeta() writes under, or that row would belong
        // to another device.
        storage->setValues({{qm::SecureStorageKeys::deviceId, "dev-1"},
                            {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        qm::UnifiedDeviceService::Options deviceOptions;
        deviceOptions.current = std::make_shared<qm::CurrentDeviceId>();
        devices = std::make_unique<qm::UnifiedDeviceService>(api.baseUrl().toString(), storage, db.get(),
                                                             deviceOptions);
        qm::ConnectivityService::Options connectivityOptions;
        connectivityOptions.clock = &clock;
        connectivity = std::make_unique<qm::ConnectivityService>(
            [this]() -> QCoro::Task<bool> { co_return backendUp; }, connectivityOptions);
        reconciler = std::make_unique<qm::PersonalWorkspaceReconciler>(*db, db->workspacesDao(),
                                                                       db->syncMetaDao(), client, storage);
        purge = std::make_unique<qm::WorkspaceRevokedPurge>(*db, [this] { return documents; });
        engine = std::make_unique<qm::SyncEngine>(services, db->syncMetaDao(), db->workspacesDao(),
                                                  workspaceRepository, *reconciler, *purge, *connectivity,
                                                  auth, *devices, qm::SyncEngine::Options{&clock});
        published = 0;
        // Connected without a context object, so the lambda runs directly on emission and stores
        // the status as it stood at that moment, not a later one.
        QObject::connect(engine.get(), &qm::SyncEngine::statusPublished, [this] {
            ++published;
            statuses << engine->currentStatus();
        });
    }

    void TearDown() override {
        // The engine goes first, while the parts it was built on and the counters its signal
        // writes to still exist.
        engine.reset();
        connectivity.reset();
        SyncEngineFixture::TearDown();
    }

    void addTeam(const QString& id, const QString& name) {
        exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) VALUES (?, 'team', "
             "?, 'owner', 1, 1)",
             qm::sqlArgs(id, name));
    }
    void addSyncedMeta(const QString& workspaceId) {
        // One day back on the test's clock, not the wall clock, so the age of the last full sync
        // is the same on every run.
        runTask(
            db->syncMetaDao().recordFullSyncSuccess("dev-1", kUser, clock.now().addDays(-1), workspaceId));
    }
    // Waits until the engine is idle and no follow-up is scheduled any more.
    void settleRuns() {
        // A single idle check could fall between the end of a run and the start of its follow-up.
        // Each round first lets the event loop turn, so a queued run can start, then waits up to
        // 10 seconds for it to end.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(1);
            ASSERT_TRUE(waitFor([&] { return !engine->isRunning(); }, 10000));
        }
    }
    QStringList triggeredForceFlags() const {
        QStringList flags;
        for (const auto& [type, data] : services->events) {
            if (type == "sync_triggered")
                flags << (data.value(u"forceFull").toBool() ? "full" : "normal");
        }
        return flags;
    }
    QStringList callsOf(const QString& prefix) const {
        // The prefix is used as a regular expression anchored at the start: "full " finds both
        // "full w1" and "full since cursor w1", so pass the longer text to get the second kind
        // alone.
        return services->calls.filter(QRegularExpression("^" + prefix));
    }

    SettableAuthRepository auth;
    FakeWorkspaceRepository workspaceRepository;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<FakeSyncServices> services = std::make_shared<FakeSyncServices>();
    std::unique_ptr<qm::UnifiedDeviceService> devices;
    std::unique_ptr<qm::ConnectivityService> connectivity;
    std::unique_ptr<qm::PersonalWorkspaceReconciler> reconciler;
    std::unique_ptr<qm::WorkspaceRevokedPurge> purge;
    std::unique_ptr<qm::SyncEngine> engine;
    bool backendUp = true;
    int published = 0;
    QList<qm::SyncStatusEntity> statuses;
};

} // namespace qmtest
