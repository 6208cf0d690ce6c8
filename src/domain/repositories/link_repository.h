#pragma once

#include "domain/entities/link_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm {

class RequestCancel;

// Which links a list read covers. Without a workspace: every link of the user.
struct LinkListScope {
    std::optional<QString> workspaceId;
    bool includeLegacyPersonal = false; // links without a workspace count as the personal workspace's
    bool onlyFiles = false;
    bool onlyPrivate = false;
};

using LinkListWatch = std::shared_ptr<Watch<QList<LinkEntity>>>;
// Counts under "total", "private_not_processed", "processed", "pending", "failed", in this order.
using ProcessingStats = QList<QPair<QString, int>>;
// A link's texts in one locale under "title", "content_summary", "description", "source_language",
// "body_hash"; each may be null.
using LinkLocaleTexts = QMap<QString, std::optional<QString>>;

// Links in the local database; copy, move, translation and content language go to the server first.
// Local failures are DatabaseException with the message given per operation, remote ones NetworkException.
// Reads by id and by content hash answer nothing (not an error) when nothing matches.
class LinkRepository {
public:
    virtual ~LinkRepository() = default;

    // Inserts the link as a new row (not its tags or extracted URLs); the new id. "Failed to save link".
    virtual QCoro::Task<QString> saveLink(LinkEntity link) = 0;
    // Writes the link over its stored row and replaces its extracted URLs; true when a row was written.
    // "Failed to update link".
    virtual QCoro::Task<bool> updateLink(LinkEntity link) = 0;
    // Tombstones the user's link and removes a document's local file (a failure there is only logged);
    // the number of rows changed. "Failed to delete link".
    virtual QCoro::Task<int> deleteLink(QString linkId, QString userId) = 0;
    // The link with its tags (with link counts, highest first) and extracted URLs. "Failed to get link by
    // id".
    virtual QCoro::Task<std::optional<LinkEntity>> getLinkById(QString linkId, QString userId) = 0;
    // The non-deleted link with that hash in the workspace (whoever owns it), or among the user's links
    // without a workspace, completed like getLinkById. One defined row when several share the hash.
    // "Failed to find link by content hash".
    virtual QCoro::Task<std::optional<LinkEntity>> findByContentHash(QString contentHash, QString userId,
                                                                     std::optional<QString> workspaceId) = 0;

    // Watched lists, newest first, each link with tags, extracted URLs and (in the translated list text
    // mode) its list overlays; they update after every committed change.
    virtual LinkListWatch watchAllLinks(QString userId, LinkListScope scope) = 0;
    virtual LinkListWatch watchFavorites(QString userId, LinkListScope scope) = 0;
    virtual LinkListWatch watchLinksByCategory(QString categoryId, QString userId, LinkListScope scope) = 0;
    // Links of the scope whose title, description, summary or URL contains the query as typed: "%" and "_"
    // in it match only themselves.
    virtual LinkListWatch watchSearchResults(QString query, QString userId, LinkListScope scope) = 0;

    virtual QCoro::Task<int> countLinksInWorkspace(QString userId, QString workspaceId,
                                                   bool includeLegacyPersonal) = 0;
    // "Failed to get processing state".
    virtual QCoro::Task<std::optional<QString>> getProcessingState(QString linkId, QString userId) = 0;
    // Ids of the user's links waiting for processing, oldest first. "Failed to get pending processing IDs".
    virtual QCoro::Task<QStringList> getPendingProcessingIds(QString userId) = 0;
    // Puts links stuck in "processing" back to "pending"; how many. "Failed to reset stale processing
    // entries".
    virtual QCoro::Task<int> resetStaleProcessingEntries(QString userId) = 0;
    // "Failed to mark processing permanently failed".
    virtual QCoro::Task<void> markProcessingPermanentlyFailed(QString linkId, QString userId) = 0;
    // At most a batch of links due for a reachability check, oldest check first.
    // "Failed to get links needing health check".
    virtual QCoro::Task<QList<LinkEntity>> getLinksNeedingHealthCheck(QString userId) = 0;
    // "Failed to update health check".
    virtual QCoro::Task<void> updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                                std::optional<int> statusCode) = 0;
    // The user's non-deleted file captures. "Failed to get file entry count".
    virtual QCoro::Task<int> getFileEntryCount(QString userId) = 0;
    // "Failed to get processing stats".
    virtual QCoro::Task<ProcessingStats> getProcessingStats(QString userId) = 0;
    // Absolute path of the link's local media (a size-reduced copy for images); nothing when the link or its
    // file is missing or anything fails. Never throws.
    virtual QCoro::Task<std::optional<QString>> getOptimizedMediaPath(QString linkId, QString userId) = 0;

    // Copies the link into the target workspace on the server, stores the result with its tags there and
    // returns the new id. Cancelling `cancel` ends the request early. NetworkException "Authentication
    // required" without a signed-in user (before any request), else the API's message or "Failed to copy
    // link".
    virtual QCoro::Task<QString> copyLink(QString linkId, QString targetWorkspaceId,
                                          std::shared_ptr<RequestCancel> cancel, bool preservePrivate) = 0;
    // As copyLink, moving the link; returns its id. "Failed to move link".
    virtual QCoro::Task<QString> moveLink(QString linkId, QString targetWorkspaceId,
                                          std::shared_ptr<RequestCancel> cancel, bool preservePrivate) = 0;
    // Asks the server for the link's texts in the locale and stores them. NetworkException "Link remote
    // source not configured" without a remote source.
    virtual QCoro::Task<LinkLocaleTexts> requestTranslation(QString linkId, QString locale) = 0;
    // The stored texts when their body hash equals `bodyHash`; nothing without a hash or on a mismatch.
    virtual QCoro::Task<std::optional<LinkLocaleTexts>> freshTranslation(QString linkId, QString locale,
                                                                         std::optional<QString> bodyHash) = 0;
    // Sends the content language to the server; nothing without a remote source. The caller has already
    // written the language with updateLink. Once the server has it, a relabel that was the link's only unsent
    // change (`relabelOnly`) is confirmed, since the server holds exactly that change; any other unsent change
    // of the link stays pending, ranked above the server's relabelled row. A failure is passed on; the row's
    // unsent changes are then ranked above the relabelled row the server may hold all the same.
    virtual QCoro::Task<void> setContentLanguage(QString linkId, std::optional<QString> language,
                                                 bool relabelOnly) = 0;
};

} // namespace qm
