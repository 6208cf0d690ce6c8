#pragma once

#include "data/sync/signed_in_check.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm {

class AppDatabase;
class MediaFileResolver;
class MobileLinkRemoteSource;
class MobileTagRemoteSource;
class QueryExecutor;

// Carries tombstones between the device and the server, one workspace at a time. A local delete stays in
// its table as a row with is_deleted = 1 until the server confirms it; a server delete removes the local
// row for good. Local removal is always a hard delete, and a removed link takes its tag links, extracted
// URLs, locale texts and its media file (only inside the application's media folders) with it, so nothing
// of it can come back through a later push.
//
// Only a revoked workspace (WorkspaceAccessRevokedException) leaves the push and the pull; every other
// failure is logged and the next table goes on. applyRemoteDeletedIds lets every failure through.
class SoftDeleteSync {
public:
    SoftDeleteSync(AppDatabase& database, std::shared_ptr<MobileLinkRemoteSource> links,
                   std::shared_ptr<MobileTagRemoteSource> tags,
                   std::shared_ptr<MediaFileResolver> media = {});
    ~SoftDeleteSync();

    // Asked right before each push: a run whose user is no longer signed in sends nothing more.
    void setSignedInCheck(SignedInCheck check) { m_signedIn = std::move(check); }

    // Sends the workspace's link tombstones, then its tag tombstones; confirmed rows are removed.
    // The user id names the run in the log; a run of a user who is no longer signed in sends nothing.
    QCoro::Task<void> pushLocalDeletes(QString userId, QString workspaceId);
    // Fetches the ids deleted on the server (links, then tags) and removes them locally.
    QCoro::Task<void> pullRemoteDeletes(QString workspaceId);
    // The same pull, telling whether both tables were applied: false after a logged failure, so that the
    // caller keeps its cursor from passing the deletes that did not arrive.
    QCoro::Task<bool> pullRemoteDeletesApplied(QString workspaceId);
    // The deleted ids of a sync delta page, in the order links, categories, tags.
    QCoro::Task<void> applyRemoteDeletedIds(QStringList linkIds, QStringList categoryIds, QStringList tagIds);

    QCoro::Task<void> applyDeletedLinks(QStringList ids);
    // Links deleted on the server, as a pull brings them: a link that went there into another link of the
    // address it was moved to (an installation edited its address onto that link's and folded it in) takes its
    // tag links here to the live link of that address, as that installation's fold did; then they go.
    QCoro::Task<void> applyPulledDeletedLinks(QStringList ids);
    QCoro::Task<void> applyDeletedTags(QStringList ids);
    // Rows of the global catalogue (no workspace) are never removed here: the catalogue pull owns them.
    QCoro::Task<void> applyDeletedCategories(QStringList ids);

private:
    using LoadIds = std::function<QCoro::Task<QStringList>()>;
    using PushIds = std::function<QCoro::Task<QStringList>(QStringList)>;
    using ApplyIds = std::function<QCoro::Task<void>(QStringList)>;
    using FetchIds = std::function<QCoro::Task<QStringList>()>;

    QCoro::Task<void> pushTableDeletes(LoadIds loadTombstones, ApplyIds removeLocally, PushIds push,
                                       QString table, QString userId, QString workspaceId);
    QCoro::Task<bool> pullTableDeletes(ApplyIds apply, FetchIds fetch, QString table, QString workspaceId);
    QCoro::Task<void> carryTagsOfLinksFoldedElsewhere(QStringList ids);
    QCoro::Task<QStringList> loadTombstoneIds(QString table, QString workspaceId);
    QCoro::Task<void> removeMediaFiles(QStringList storedPaths);

    AppDatabase& m_db;
    std::shared_ptr<MobileLinkRemoteSource> m_links;
    std::shared_ptr<MobileTagRemoteSource> m_tags;
    std::shared_ptr<MediaFileResolver> m_media;
    SignedInCheck m_signedIn;
};

} // namespace qm
