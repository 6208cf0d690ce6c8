#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/sync/signed_in_check.h"
#include "data/sync/sync_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class Clock;
class ConflictResolver;
class MobileApiClient;
class MobileCategoryRemoteSource;
class MobileLinkRemoteSource;
class MobileLinkUserStateRemoteSource;
class MobileTagRemoteSource;
class ProcessingLinkMergeGuard;
class ProcessingStateReconciler;
class SoftDeleteSync;
class SyncLoggerService;
class SyncMetaDao;
class TitleEditLock;

// Process-wide collaborators of the differential sync, replaceable in tests.
struct DifferentialSyncOptions {
    // The phase and run times; null: the system clock.
    const Clock* clock = nullptr;
    // Null: the process-wide guard and lock.
    ProcessingLinkMergeGuard* mergeGuard = nullptr;
    TitleEditLock* titleLock = nullptr;
};

// Brings one workspace up to date in both directions since its cursor (sync_meta.last_sync_at), in four
// phases: categories, tags, links, link user state. Remote changes come from one sync delta page when the
// server offers one, else from each phase's own remote source. The cursor moves only when every phase
// succeeded; a failed phase is logged and reported and the next run repeats the same window.
//
// A local row is pending until the server has acknowledged exactly that change (every local write leaves
// it unconfirmed and raises its change counter; a push confirms only the counter it sent), whatever the
// clocks say. A pulled row never overwrites a pending one unless the conflict rule, on the real versions,
// gives the server's row the win; a row that waits for nothing takes the server's. A tombstone never comes
// back: rows the server deleted are neither pushed nor kept.
class DifferentialSyncService {
public:
    using ProgressCallback = std::function<void(const QString& phase, double fraction)>;
    using LocaleReader = std::function<QString()>;

    static constexpr int kConflictLimit = 50;
    static constexpr int kFullSyncThreshold = 1000;
    static inline const QString kTag = QStringLiteral("DiffSync");

    using Options = DifferentialSyncOptions;

    // The API client and the tombstone sync together switch the sync delta on; the reconciler, when
    // given, runs after the links phase.
    DifferentialSyncService(std::shared_ptr<MobileLinkRemoteSource> links,
                            std::shared_ptr<MobileLinkUserStateRemoteSource> linkUserState,
                            std::shared_ptr<MobileCategoryRemoteSource> categories,
                            std::shared_ptr<MobileTagRemoteSource> tags, AppDatabase& database,
                            std::shared_ptr<ConflictResolver> conflictResolver, SyncMetaDao& syncMeta,
                            SyncLoggerService& logger, std::shared_ptr<MobileApiClient> apiClient,
                            std::shared_ptr<SoftDeleteSync> softDeletes,
                            std::shared_ptr<ProcessingStateReconciler> reconciler,
                            LocaleReader catalogueLocale, Options options = {});
    ~DifferentialSyncService();

    // Asked right before each push: a run whose user is no longer signed in sends nothing more.
    void setSignedInCheck(SignedInCheck check) { m_signedIn = std::move(check); }

    // Throws RequiresFullSyncException without a cursor ("No previous sync timestamp.") or after more
    // than kConflictLimit conflicts; failures of the delta tombstones and of sync_meta propagate.
    QCoro::Task<SyncResult> performDifferentialSync(QString userId, QString deviceId, QString workspaceId,
                                                    ProgressCallback onProgress = {});

    // True when more than kFullSyncThreshold links of the workspace changed on the server after `since`.
    QCoro::Task<bool> remoteLinkDiffExceedsFullSyncThreshold(QDateTime since, QString workspaceId);

private:
    struct LinksInput {
        QStringList clearedLocaleTextIds;
        QList<OrderedJsonObject> localeTexts;
        std::optional<QList<OrderedJsonObject>> rows;
        std::optional<QDateTime> serverTime;
        // Ids the same delta page lists as deleted on the server: never pushed back.
        QSet<QString> deletedIds;
    };

    QCoro::Task<SyncResult> syncCategories(QString userId, std::optional<QDateTime> serverTime);
    QCoro::Task<SyncResult> syncTags(QString userId, QString workspaceId, QDateTime since,
                                     std::optional<QList<OrderedJsonObject>> remoteRows,
                                     std::optional<QDateTime> serverTime, QSet<QString> deletedIds);
    QCoro::Task<SyncResult> syncLinks(QString userId, QString workspaceId, QDateTime since, LinksInput input);
    // One pass of the links phase over the pulled rows in `input`; throws when a link it writes over was
    // edited after it read it.
    QCoro::Task<SyncResult> applyLinks(QString userId, QString workspaceId, LinksInput input, bool fromDelta);
    QCoro::Task<SyncResult> syncLinkUserState(QString userId, QString workspaceId, QDateTime since,
                                              std::optional<QList<OrderedJsonObject>> rows,
                                              std::optional<QDateTime> serverTime);
    QCoro::Task<QSet<QString>> serverDeletedLinkIds(QString workspaceId, QSet<QString> candidates);

    std::shared_ptr<MobileLinkRemoteSource> m_links;
    std::shared_ptr<MobileLinkUserStateRemoteSource> m_linkUserState;
    std::shared_ptr<MobileCategoryRemoteSource> m_categories;
    std::shared_ptr<MobileTagRemoteSource> m_tags;
    AppDatabase& m_db;
    std::shared_ptr<ConflictResolver> m_resolver;
    SyncMetaDao& m_syncMeta;
    SyncLoggerService& m_logger;
    std::shared_ptr<MobileApiClient> m_api;
    std::shared_ptr<SoftDeleteSync> m_softDeletes;
    std::shared_ptr<ProcessingStateReconciler> m_reconciler;
    LocaleReader m_catalogueLocale;
    const Clock& m_clock;
    ProcessingLinkMergeGuard& m_guard;
    TitleEditLock& m_titleLock;
    SignedInCheck m_signedIn;
};

} // namespace qm
