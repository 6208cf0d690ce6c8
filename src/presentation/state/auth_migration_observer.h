#pragma once

#include "domain/entities/user_entity.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

class AuthStateNotifier;
class Clock;
class ConnectivityService;
class MobileApiClient;
class PreferenceStore;
class PriorAccountCacheClear;
class SyncEngine;
class SyncRepository;
class UnifiedDeviceService;

// What the observer works with. Every reference must outlive it.
struct AuthMigrationServices {
    AuthStateNotifier& auth;
    SyncRepository& sync;
    SyncEngine& engine;
    ConnectivityService& connectivity;
    UnifiedDeviceService& devices;
    std::shared_ptr<MobileApiClient> api;
    PriorAccountCacheClear& cacheClear;
    // Opens the preference store; may throw (then nothing is read or written, which is logged).
    std::function<PreferenceStore&()> preferences;
    // The limit of the push before a sign-out; null: the system clock.
    Clock* clock = nullptr;
};

// A step of the post-sign-in sequence that another part of the application adds; its failure is logged
// and the sequence goes on.
using PostSignInStep = std::function<QCoro::Task<void>(QString userId)>;

// Brings the device into line with each change of the signed-in account, for the life of the process:
// after a sign-in it resolves the installation's device with the account, moves the guest's rows to it and
// runs full syncs; on a switch between accounts it first clears the prior account's local rows; on a
// sign-out it clears the signed-out account's rows. The id of the last account whose data the device holds
// is kept under "auth_last_synced_user_id", so that a sign-in as another account after a restart clears the
// earlier account's rows before anything syncs.
//
// These sequences, and the push of pending changes before a sign-out, run strictly one after another: a
// later one waits until the running one has ended. A clear first waits for the sync engine to be idle (a
// run of the earlier user stops at its next workspace boundary), and it never deletes what the server has
// not confirmed (see PriorAccountCacheClear). Every step catches and logs its own failure (tag
// "AuthMigration"); nothing is shown to the user here.
class AuthMigrationObserver : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLastSyncedUserKey = "auth_last_synced_user_id";

    explicit AuthMigrationObserver(AuthMigrationServices services, QObject* parent = nullptr);
    ~AuthMigrationObserver() override;

    // Completes a pending account link after the full sync of a sign-in (only when the device resolved).
    void setCompletePendingAccountLink(PostSignInStep step) { m_completePendingLink = std::move(step); }
    // Runs at the end of every post-sign-in sequence, in the order added (settings, pending invite…).
    void addPostSignInStep(QString name, PostSignInStep step);

    // Listens to the authentication state from now on; the state current at this moment starts nothing.
    void start();

    // How long the sign-out waits for that push.
    static constexpr std::chrono::milliseconds kSignOutPushWait{2000};

    // In sequence with the others: when a real user is signed in and the device is online, pushes that
    // user's pending local changes and waits for the sync to end. For the sign-out action, before the
    // session goes. Completes once the push has ended, or after kSignOutPushWait (a sequence before it or
    // the network holding it up): the sign-out then goes on, and what was not sent stays pending for the
    // account's next sign-in. Never throws.
    QCoro::Task<void> pushPendingChangesBeforeSignOut();

    // Completes when no sequence runs or waits.
    QCoro::Task<void> waitUntilIdle();
    // The same, or once `bound` has passed (real time); true when idle by then.
    QCoro::Task<bool> waitUntilIdle(std::chrono::milliseconds bound);
    bool isIdle() const { return !m_draining; }

Q_SIGNALS:
    void becameIdle();

private:
    using Job = std::function<QCoro::Task<void>()>;

    void onTransition(const std::optional<UserEntity>& previous, const std::optional<UserEntity>& next);
    void enqueue(Job job);
    QCoro::Task<void> drain();

    QCoro::Task<void> runPostAuthSequence(QString userId, bool migrateGuest);
    // After the prior account's cache was cleared.
    QCoro::Task<void> runAccountSwitchSequence(QString newUserId);
    QCoro::Task<void> purgeStaleDeviceCacheIfNeeded(QString incomingUserId);
    QCoro::Task<void> runLogoutLocalCleanup(QString priorUserId);
    QCoro::Task<void> clearPriorAccountLocalCache(QString priorUserId);
    QCoro::Task<void> pushPendingChanges();
    QCoro::Task<bool> resolveDevice();

    std::optional<QString> readLastSyncedUserId();
    void writeLastSyncedUserId(const QString& userId);
    void clearLastSyncedUserId();

    AuthMigrationServices m_services;
    PostSignInStep m_completePendingLink;
    std::vector<std::pair<QString, PostSignInStep>> m_postSignInSteps;
    std::deque<Job> m_jobs;
    bool m_draining = false;
    bool m_started = false;
};

} // namespace qm
