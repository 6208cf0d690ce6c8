#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/sync/signed_in_check.h"
#include "data/sync/sync_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

class AppDatabase;
class Clock;
class ConflictResolver;
class MobileCategoryRemoteSource;
class MobileDeviceRemoteSource;
class MobileLinkRemoteSource;
class MobileLinkUserStateRemoteSource;
class MobileTagRemoteSource;
class ProcessingStateReconciler;
class SyncLoggerService;
class SyncMetaDao;
class TitleEditLock;
class UnifiedDeviceService;
enum class SyncStrategy;
struct LinkEntry;

// Where the links phase spends its time (the benchmark prints it); filled only when given.
struct FullSyncLinkTimings {
    qint64 fetchMs = 0;     // waiting for pages (request, transfer and decoding)
    qint64 mapMs = 0;       // matching and mapping rows to statements
    qint64 writeWaitMs = 0; // waiting for the database to finish a page
    qint64 sqlMs = 0;       // from handing a page's batch to the database to its commit
    qint64 pages = 0;
};

// What the links and link user-state phases of a full sync pull.
enum class FullSyncPull {
    // Everything the server holds for the workspace.
    everything,
    // Only what changed on the server since the workspace's sync cursor, when the workspace has one and
    // holds links here; everything otherwise. Local rows up to the cursor already match the server (the
    // cursor moves only after a run in which every phase succeeded), so the rows matched are the same ones
    // a pull of everything would change; local changes are found and pushed in the same way.
    changesSinceCursor,
};

struct FullSyncOptions {
    // Run start and stamp times; null: the database's clock.
    Clock* clock = nullptr;
    FullSyncLinkTimings* linkTimings = nullptr;
    // Titles set by hand; null: the process-wide lock.
    TitleEditLock* titleLock = nullptr;
};

// The full two-way sync of one workspace: everything the server holds is pulled and reconciled row by row
// with the local database, what only the device holds is pushed, and a fully successful run records the
// workspace as synced so that later runs can be differential. It is the first sync every user waits for.
//
// Five phases in a fixed order: devices (personal workspace only), categories, tags, links, link user
// state. A failed phase is logged, posted as an event and reported; the run goes on. Only a revoked
// workspace ends the run at once (WorkspaceAccessRevokedException). Keeps no state between runs.
//
// When the server stores this installation under another device id, that id is adopted and the rest of
// the run (events, bookkeeping, the reconciler) goes on under it.
class FullSyncService {
public:
    static inline const QString kTag = QStringLiteral("FullSync");
    static constexpr const char* kDeviceName = "Quillmere Device";
    static constexpr const char* kPlatform = "macos";

    // Called at the start of each phase with its name and share of the run, and with "completed", 1.0.
    using ProgressCallback = std::function<void(const QString& phase, double fraction)>;
    // The catalogue locale of the user interface at this moment.
    using LocaleReader = std::function<QString()>;

    using LinkPhaseTimings = FullSyncLinkTimings;
    using Options = FullSyncOptions;

    FullSyncService(std::shared_ptr<MobileDeviceRemoteSource> devices,
                    std::shared_ptr<MobileLinkRemoteSource> links,
                    std::shared_ptr<MobileLinkUserStateRemoteSource> linkUserStates,
                    std::shared_ptr<MobileCategoryRemoteSource> categories,
                    std::shared_ptr<MobileTagRemoteSource> tags, AppDatabase& database,
                    std::shared_ptr<ConflictResolver> conflictResolver, SyncMetaDao& syncMeta,
                    std::shared_ptr<SyncLoggerService> logger,
                    std::shared_ptr<ProcessingStateReconciler> reconciler, LocaleReader catalogueLocale,
                    std::shared_ptr<UnifiedDeviceService> deviceIdentity, Options options = {});
    ~FullSyncService();

    // Asked right before each push: a run whose user is no longer signed in sends nothing more.
    void setSignedInCheck(SignedInCheck check) { m_signedIn = std::move(check); }

    QCoro::Task<SyncResult> performFullSync(QString userId, QString deviceId, QString workspaceId,
                                            ProgressCallback onProgress, bool isPersonalWorkspace,
                                            FullSyncPull pull = FullSyncPull::everything);

private:
    class LinkPull;

    // Gives the device id the rest of the run uses (the server's, when it assigned another).
    QCoro::Task<QString> syncDevices(QString userId, QString deviceId);
    QCoro::Task<SyncResult> syncCategories(QString userId, QString workspaceId, SyncStrategy strategy);
    QCoro::Task<SyncResult> syncTags(QString userId, QString workspaceId, SyncStrategy strategy);
    // With a time in `since` (the workspace's cursor) only the links changed after it are pulled; the
    // phase clears it when it pulls every link after all.
    QCoro::Task<SyncResult> syncLinks(QString userId, QString workspaceId, SyncStrategy strategy,
                                      QString deviceId, std::optional<QDateTime>* since = nullptr);
    QCoro::Task<void> reconcileProcessingIfNeeded(QString userId, QString deviceId);
    // `sent`: the local rows the maps were built from; only those are confirmed by the answer. Gives the
    // number of maps sent.
    QCoro::Task<int> pushLocalLinks(QList<OrderedJsonObject> pushList, std::vector<LinkEntry> sent,
                                    QString userId, QString workspaceId, QString personalWorkspaceId,
                                    QDateTime stamp);

    // Logs the phase's failure and posts its event; a revoked workspace is thrown instead.
    void phaseFailed(const std::exception_ptr& error, const QString& workspaceId, const QString& logPrefix,
                     const QString& eventType, const QString& userId, const QString& deviceId);
    void log(const QString& message) const;
    TitleEditLock& titleLock() const;
    QDateTime now() const;

    std::shared_ptr<MobileDeviceRemoteSource> m_devices;
    std::shared_ptr<MobileLinkRemoteSource> m_links;
    std::shared_ptr<MobileLinkUserStateRemoteSource> m_linkUserStates;
    std::shared_ptr<MobileCategoryRemoteSource> m_categories;
    std::shared_ptr<MobileTagRemoteSource> m_tags;
    AppDatabase& m_db;
    std::shared_ptr<ConflictResolver> m_conflictResolver;
    SyncMetaDao& m_syncMeta;
    std::shared_ptr<SyncLoggerService> m_logger;
    std::shared_ptr<ProcessingStateReconciler> m_reconciler;
    LocaleReader m_catalogueLocale;
    std::shared_ptr<UnifiedDeviceService> m_deviceIdentity;
    Options m_options;
    SignedInCheck m_signedIn;
};

} // namespace qm
