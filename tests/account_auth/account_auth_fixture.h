/*
 * Wires the account and sync services together for tests and drives them to rest. SetUp builds
 * from the bottom up: API client, remote sources, sync services, engine, repository, then the auth
 * notifier, observer and actions. Tests change the signed-in user or the connectivity through the
 * helpers, which wait for the work a sign-in or sign-out starts, and then compare rows in the
 * local database with those on the fake server. Two clocks are in play: one stamps rows and serves
 * the engine, the other paces retries and media sync.
 */
#pragma once

#include "switchable_auth_repository.h"

#include "core/network/access_token_source.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_sync_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/repositories/sync_repository_impl.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/guest_migration_service.h"
#include "data/sync/media_sync_service.h"
#include "data/sync/personal_workspace_reconciler.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_services_impl.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/workspace_revoked_purge.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/auth_state_notifier.h"
#include "presentation/state/current_user.h"

#include "../sync_engine/sync_engine_fixture.h"
#include "fakes/fake_workspace_repository.h"
#include "fakes/in_memory_secure_storage.h"

#include <QHash>
#include <QUuid>

namespace qmtest {

// The access token of whoever the test has signed in.
class SignedInUserSession final : public qm::AccessTokenSource {
public:
    // Keeps references only, so the auth repository and the token map must outlive this session
    // and the client that owns it.
    SignedInUserSession(const SwitchableAuthRepository& auth, const QHash<QString, QString>& tokens)
        : m_auth(auth), m_tokens(tokens) {}
    // Both are looked up at each call, so a change of user takes effect at the next request
    // without building a new client. Nobody signed in, or a user without a token, gives no
    // session.
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        if (!m_auth.userId || !m_tokens.contains(*m_auth.userId))
            return std::nullopt;
        return qm::AccessTokenSnapshot{m_tokens.value(*m_auth.userId), false, true, {}};
    }
    // Completes at once and changes nothing: the token stays the one the map holds.
    QCoro::Task<void> refreshSession() override { co_return; }

private:
    const SwitchableAuthRepository& m_auth;
    const QHash<QString, QString>& m_tokens;
};

// One installation with the real sync stack against the fake API on loopback, a real database file, a
// documents folder and a preference file, and the account state and sequences on top; users "user-a" and
// "user-b" exist on the server, nobody is signed in.
class AccountAuthFixture : public SyncEngineFixture {
protected:
    static inline const QString kA = QStringLiteral("user-a");
    static inline const QString kB = QStringLiteral("user-b");

    void SetUp() override {
        SyncEngineFixture::SetUp();
        // Server and device share one clock here, so advancing it in a test moves both and their
        // timestamps stay comparable.
        api.followClock(&clock);
        // Both users get their tokens before anyone signs in; without an entry the session would
        // report nobody as signed in.
        for (const QString& user : {kA, kB})
            tokens.insert(user, api.addUserWithToken(user));
        storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")}});
        qm::MobileApiClient::Options options;
        // Retries wait on the second clock, which settle() can move on without changing the time
        // that rows are stamped with.
        options.retryClock = &waits;
        options.diagLog = &diag;
        userClient = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<SignedInUserSession>(auth, tokens), nullptr, options);
        qm::UnifiedDeviceService::Options deviceOptions;
        deviceOptions.current = std::make_shared<qm::CurrentDeviceId>();
        devices = std::make_shared<qm::UnifiedDeviceService>(api.baseUrl().toString(), storage, db.get(),
                                                             deviceOptions);
        qm::ConnectivityService::Options connectivityOptions;
        connectivityOptions.clock = &clock;
        // The probe reads the flag each time it runs, so goOffline() and goOnline() change its
        // answer after the service is built.
        connectivity = std::make_unique<qm::ConnectivityService>(
            [this]() -> QCoro::Task<bool> { co_return online; }, connectivityOptions);
        connectivity->reportTransport(true);

        auto links = std::make_shared<qm::MobileLinkRemoteSourceImpl>(userClient);
        auto tags = std::make_shared<qm::MobileTagRemoteSource>(userClient);
        auto categories = std::make_shared<qm::MobileCategoryRemoteSourceImpl>(userClient);
        auto states = std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(userClient);
        auto resolver = std::make_shared<qm::ConflictResolver>();
        // A copy, so that the callbacks below own the path they return and don't reach back into
        // the fixture.
        const QString docs = documents;
        logger = std::make_shared<qm::SyncLoggerService>(userClient);
        softDeletes = std::make_shared<qm::SoftDeleteSync>(*db, links, tags);
        qm::MobileMediaRemoteSource::Options mediaOptions;
        mediaOptions.allowApiOriginAddresses = true;
        qm::MediaSyncService::Options mediaSyncOptions;
        mediaSyncOptions.clock = &waits;
        media = std::make_unique<qm::MediaSyncService>(
            std::make_shared<qm::MobileMediaRemoteSource>(userClient, mediaOptions), links, userClient, *db,
            [docs] { return docs; }, mediaSyncOptions);
        const auto locale = [] { return QStringLiteral("en"); };
        full = std::make_unique<qm::FullSyncService>(
            std::make_shared<qm::MobileDeviceRemoteSourceImpl>(userClient), links, states, categories, tags,
            *db, resolver, db->syncMetaDao(), logger, nullptr, locale, devices);
        diff = std::make_unique<qm::DifferentialSyncService>(links, states, categories, tags, *db, resolver,
                                                             db->syncMetaDao(), *logger, userClient,
                                                             softDeletes, nullptr, locale);
        reconciler = std::make_unique<qm::PersonalWorkspaceReconciler>(
            *db, db->workspacesDao(), db->syncMetaDao(), userClient, storage);
        purge = std::make_unique<qm::WorkspaceRevokedPurge>(*db, [docs] { return docs; });
        // The services are passed dereferenced, so each of them has to be built before this point.
        auto services =
            std::make_shared<qm::SyncEngineServicesImpl>(*full, *diff, *softDeletes, *media, *logger);
        engine = std::make_unique<qm::SyncEngine>(services, db->syncMetaDao(), db->workspacesDao(),
                                                  workspaces, *reconciler, *purge, *connectivity, auth,
                                                  *devices, qm::SyncEngine::Options{&clock});
        migration = std::make_unique<qm::GuestMigrationService>(*db, qm::kGuestUserId);
        syncRepository = std::make_unique<qm::SyncRepositoryImpl>(
            *engine, std::make_shared<qm::MobileSyncRemoteSourceImpl>(userClient), links, *connectivity,
            *migration, *db, auth, storage);
        cacheClear = std::make_unique<qm::PriorAccountCacheClear>(*db, [docs] { return docs; });
        preferences =
            std::make_unique<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));

        // The notifier is started before the observer is built on it. It is given the address of
        // currentUser, which must therefore stay in place as long as the notifier lives.
        authState = std::make_unique<qm::AuthStateNotifier>(auth, &currentUser);
        authState->start();
        // The preference store is handed over as a callback, not as an object, so a test can make
        // it throw after SetUp by setting preferencesBroken.
        observer = std::make_unique<qm::AuthMigrationObserver>(
            qm::AuthMigrationServices{*authState, *syncRepository, *engine, *connectivity, *devices,
                                      userClient, *cacheClear, [this]() -> qm::PreferenceStore& {
                                          if (preferencesBroken)
                                              throw std::runtime_error("preference store unavailable");
                                          return *preferences;
                                      },
                                      &clock});
        observer->start();
        // The callback looks the observer up when a sign-out runs, so a test may replace the
        // observer and the actions then use the new one. It must not run while there is none.
        actions = std::make_unique<qm::AuthActions>(
            auth, nullptr, [this] { return observer->pushPendingChangesBeforeSignOut(); });
    }

    void TearDown() override {
        // Running work is finished first, while every service it may touch still exists.
        settle();
        // Users go before what they use: the actions call the observer, and the observer was given
        // the notifier, repository, engine and connectivity. The base fixture is torn down last.
        actions.reset();
        observer.reset();
        authState.reset();
        syncRepository.reset();
        engine.reset();
        connectivity.reset();
        SyncEngineFixture::TearDown();
    }

    // Lets every started sequence and sync run to its end, moving the fake clocks on whenever they wait.
    void settle() {
        // One pass is not enough, because a finished sequence can leave a sync running and the log
        // is sent after that. Each round waits for the observer, then the engine, then the log.
        for (int round = 0; round < 3; ++round) {
            drive(observer->waitUntilIdle());
            drive(engine->waitUntilIdle());
            // The sync log is sent after each run without anyone waiting for it; its requests end here.
            for (int turn = 0; turn < 1000 && logger->isFlushing(); ++turn) {
                // The short real wait lets the event loop handle network replies, while the step
                // below releases whatever waits on the fake clock. The loop is bounded: after 1000
                // turns, or 8000 fake seconds, it goes on even if the log is still flushing.
                QTest::qWait(1);
                waits.advance(std::chrono::seconds(8));
            }
            QTest::qWait(1);
        }
    }

    // Returns only after the work started by the sign-in has come to rest, so a test can check
    // rows on the next line.
    void signIn(const QString& user) {
        auth.signInUser(user);
        settle();
    }
    void signOut() {
        // Goes through the account actions, so pending changes are pushed before the session ends.
        // Calling auth.signOutUser() directly skips that push.
        drive(actions->signOut());
        settle();
    }
    void goOffline() {
        // The flag changes before the transport is reported, so a probe started by the report
        // already sees the new answer.
        online = false;
        connectivity->reportTransport(false);
    }
    void goOnline() {
        online = true;
        connectivity->reportTransport(true);
    }

    // A link saved on this device for the user in the given workspace, not yet synced.
    QString capture(const QString& user, const QString& workspaceId, const QString& title) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Writes straight to the table, past the application's own way of saving. The title also
        // ends the address as it stands, so it should hold only characters that are valid there.
        exec(QStringLiteral(
                 "INSERT INTO links (id, user_id, workspace_id, url, title, created_at, updated_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             qm::sqlArgs(id, user, workspaceId, QStringLiteral("https://example.com/") + title, title,
                         clock.now(), clock.now()));
        return id;
    }
    QStringList serverLinkTitles(const QString& user) const {
        QStringList titles;
        // Links marked deleted are left out, and the sort makes the result independent of the
        // order in which uploads arrived.
        for (const QJsonObject& link : api.state().links)
            if (link.value("user_id").toString() == user && !link.value("is_deleted").toBool())
                titles << link.value("title").toString();
        titles.sort();
        return titles;
    }
    // The condition is pasted into the SQL as it is, with one argument for each question mark in
    // order. Rows marked deleted are included unless the condition rules them out with is_deleted
    // = 0.
    QStringList localTitles(const QString& condition, qm::SqlArgs args = {}) {
        return rows(QStringLiteral("SELECT title FROM links WHERE ") + condition +
                        QStringLiteral(" ORDER BY title"),
                    std::move(args));
    }

    // Declared ahead of the client, whose session refers to both this and the tokens: members are
    // destroyed in reverse order, so these two go after it.
    SwitchableAuthRepository auth;
    QHash<QString, QString> tokens;
    bool online = true;
    // Checked whenever the observer asks for the store; while true, that request throws instead of
    // returning it.
    bool preferencesBroken = false;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<qm::MobileApiClient> userClient;
    std::shared_ptr<qm::UnifiedDeviceService> devices;
    std::unique_ptr<qm::ConnectivityService> connectivity;
    FakeWorkspaceRepository workspaces;
    std::shared_ptr<qm::SyncLoggerService> logger;
    std::shared_ptr<qm::SoftDeleteSync> softDeletes;
    std::unique_ptr<qm::MediaSyncService> media;
    std::unique_ptr<qm::FullSyncService> full;
    std::unique_ptr<qm::DifferentialSyncService> diff;
    std::unique_ptr<qm::PersonalWorkspaceReconciler> reconciler;
    std::unique_ptr<qm::WorkspaceRevokedPurge> purge;
    std::unique_ptr<qm::SyncEngine> engine;
    std::unique_ptr<qm::GuestMigrationService> migration;
    std::unique_ptr<qm::SyncRepositoryImpl> syncRepository;
    std::unique_ptr<qm::PriorAccountCacheClear> cacheClear;
    std::unique_ptr<qm::SettingsPreferenceStore> preferences;
    // Stands before the notifier that holds its address, so it is destroyed after it.
    qm::CurrentUser currentUser;
    std::unique_ptr<qm::AuthStateNotifier> authState;
    std::unique_ptr<qm::AuthMigrationObserver> observer;
    std::unique_ptr<qm::AuthActions> actions;
};

} // namespace qmtest
