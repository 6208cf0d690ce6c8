#pragma once

#include "data/database/connection/watched_query.h"
#include "data/database/tables/extracted_urls_table.h"
#include "data/database/tables/links_table.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

class AppDatabase;
class Clock;
class QueryExecutor;
class TableAccess;

// Which links a list read, a search or a count covers.
struct LinkListFilter {
    QString workspaceId;
    QString userId;
    // The personal workspace also shows the user's own rows without a workspace, or whose workspace is
    // the user id.
    bool includeLegacyPersonal = false;
    bool onlyFiles = false;   // file captures only
    bool onlyPrivate = false; // private items only
};

// A link row with the relations written together with it. A relation left empty (nullopt) is not
// touched; a given list replaces the stored one. Extracted URLs are stored under the link's id.
struct LinkWithRelations {
    LinksCompanion link;
    std::optional<QStringList> tagIds;
    std::optional<std::vector<ExtractedUrlsCompanion>> extractedUrls;
};

// Reads and writes of the `links` and `extracted_urls` tables.
//
// Deleted rows are hidden by every list, search, count, read by id and read by content hash; only
// getLinkRowById, getLinkIdsForWorkspace, markProcessingPermanentlyFailed and applyUrlBlockedFromSync
// see them. Background bookkeeping (processing, statistics, health checks) works only on rows of the
// given user, never on other members' team links. Errors pass to the caller unchanged.
//
// Statements run on the database; on(tx) gives the same operations inside a caller's transaction
// (valid while it is open). Watched reads always run on the database. Operations read what they need of
// the object before their first suspension, so awaiting an operation of a temporary copy is safe.
class LinksDao {
public:
    using Rows = std::vector<LinkEntry>;
    using RowsWatch = QueryWatch<Rows>;

    // Ids per statement of the IN lists of bulk reads.
    static constexpr int kIdChunkSize = 400;
    // Links in processing without a change for this long are put back in line.
    static constexpr qint64 kStaleProcessingSeconds = 600;
    static constexpr int kHealthCheckBatch = 10;
    static constexpr int kHealthyRecheckDays = 7;
    static constexpr int kFailedRecheckDays = 3;
    static constexpr const char* kRetryLimitError = "noretry:retry_limit_reached";

    LinksDao(AppDatabase& database, const Clock& clock);

    LinksDao on(QueryExecutor& executor) const { return LinksDao(m_db, executor, m_clock); }

    // --- watched lists: newest first, re-run after every committed write to `links` ----------------
    std::unique_ptr<RowsWatch> watchAllLinks(QString userId);
    std::unique_ptr<RowsWatch> watchAllLinksInWorkspace(LinkListFilter filter);
    std::unique_ptr<RowsWatch> watchFavoriteLinksInWorkspace(LinkListFilter filter);
    std::unique_ptr<RowsWatch> watchLinksByCategoryInWorkspace(QString categoryId, LinkListFilter filter);
    // Title, description, summary or URL contains `query`, ignoring case in every script (lower-cased as
    // QString::toLower() does it on both sides). "%", "_" and "\" in the query match only themselves.
    std::unique_ptr<RowsWatch> searchLinksInWorkspace(QString query, LinkListFilter filter);

    // Flags other than includeLegacyPersonal are ignored.
    QCoro::Task<qint64> countLinksInWorkspace(LinkListFilter filter);

    // --- single rows -------------------------------------------------------------------------------
    // The row in any state, of any user.
    QCoro::Task<std::optional<LinkEntry>> getLinkRowById(QString id);
    // The user's own live row, or a live team link of another member.
    QCoro::Task<std::optional<LinkEntry>> getLinkById(QString id, QString userId);
    // A live row with the hash: in the workspace (whoever owns it) when one is given, else among the
    // user's rows. Of several, the oldest (then the smallest id), so a duplicate check never fails.
    QCoro::Task<std::optional<LinkEntry>> findByContentHash(QString contentHash, QString userId,
                                                            std::optional<QString> workspaceId);

    // Plain insert; absent columns take their defaults. Returns the SQLite row id.
    QCoro::Task<qint64> insertLink(LinksCompanion row);
    // Writes the present columns (the row must carry its id and a title) over the stored row with that
    // id; absent columns keep their stored values, so the deletion state, the edit counter and the
    // edited flag change only when the row carries them. True when a row has that id.
    QCoro::Task<bool> updateLink(LinksCompanion row);
    // Inserts, or updates the present columns of the row with the same id.
    QCoro::Task<qint64> upsertLink(LinksCompanion row);
    // Tombstones the user's live row or a team link of another member; the number of rows changed.
    QCoro::Task<qint64> softDeleteLink(QString id, QString userId, QDateTime deletedAt);

    // The link row and its given relations in one transaction: all written or none. Insert and upsert
    // always write the row; with update, a missing row writes nothing and returns false.
    // UpdateChanged: an update that carries only the columns its caller changed, so the title may be absent.
    enum class WriteMode { Insert, Update, UpdateChanged, Upsert };
    QCoro::Task<bool> writeLinkWithRelations(WriteMode mode, LinkWithRelations write);

    // --- extracted URLs ----------------------------------------------------------------------------
    QCoro::Task<std::vector<ExtractedUrl>> getExtractedUrlsForLink(QString linkId);
    // Per link id (links without rows have no entry), in chunks of kIdChunkSize ids.
    QCoro::Task<QHash<QString, std::vector<ExtractedUrl>>> extractedUrlsByLinkIds(QStringList linkIds);
    // Deletes the link's rows and inserts the given ones, in one transaction.
    QCoro::Task<void> replaceExtractedUrls(QString linkId, std::vector<ExtractedUrlsCompanion> rows);

    // --- processing --------------------------------------------------------------------------------
    // The user's live links to process ("pending", "pending_reprocess", "failed"), oldest first, except
    // failed ones whose error code says never to retry.
    QCoro::Task<QStringList> getPendingProcessingIds(QString userId);
    // "pending" or "processing", oldest first.
    QCoro::Task<QStringList> getAwaitingAiProcessingIds(QString userId);
    // "failed", most recently changed first.
    QCoro::Task<QStringList> getFailedProcessingIds(QString userId);
    QCoro::Task<std::optional<QString>> getProcessingState(QString linkId, QString userId);
    // Links left in "processing" for longer than kStaleProcessingSeconds go back to "pending" without an
    // error; returns how many.
    QCoro::Task<qint64> resetStaleProcessingEntries(QString userId);
    // Gives up on the user's link (deleted or not) for good.
    QCoro::Task<qint64> markProcessingPermanentlyFailed(QString linkId, QString userId);

    // --- statistics of the user's live links --------------------------------------------------------
    QCoro::Task<qint64> getTotalEntryCount(QString userId);
    QCoro::Task<qint64> getPrivateNotProcessedEntryCount(QString userId);
    QCoro::Task<qint64> getProcessedEntryCount(QString userId);
    QCoro::Task<qint64> getPendingEntryCount(QString userId);
    QCoro::Task<qint64> getFailedEntryCount(QString userId);
    QCoro::Task<qint64> getFileEntryCount(QString userId);

    // --- link health -------------------------------------------------------------------------------
    // At most kHealthCheckBatch of the user's live links with a URL that were never checked, failed
    // more than kFailedRecheckDays ago or were fine more than kHealthyRecheckDays ago; never-checked
    // first, then the least recently checked.
    QCoro::Task<Rows> getLinksNeedingHealthCheck(QString userId);
    QCoro::Task<qint64> updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                          std::optional<int> statusCode);

    // --- sync bookkeeping --------------------------------------------------------------------------
    // Stores `reason` on the user's rows (deleted ones too) whose URL is exactly the "url" of an entry;
    // entries without a non-empty text "url" are skipped. One transaction: all entries or none.
    QCoro::Task<void> applyUrlBlockedFromSync(QString userId, QString reason, QList<QVariantMap> blocked);
    // Every row of the workspace, deleted ones too.
    QCoro::Task<QSet<QString>> getLinkIdsForWorkspace(QString workspaceId);
    // Before the server is told of a change of the link's content language that is already written here, in
    // one step: the row as it stands and, while it waits for the server, its mark as possibly taken. The
    // server may take the relabel at a version of its own without its answer ever arriving (a lost answer, a
    // process killed or quit on the way), and nothing after the request would run then. A row with other
    // unsent changes rises one version, so that they still outrank the relabelled row. A row whose only change
    // is the relabel (its change counter is still `relabelRev`, the one the relabel's own write left on a row
    // the server had confirmed) keeps its version and remembers the change as sent: sending it again would give
    // the server's row a new version that ties with an edit made elsewhere on the relabelled row; its next
    // change here rises above it. Gives the row as read, before the mark.
    QCoro::Task<std::optional<LinkEntry>> markRelabelBeingSent(QString linkId, std::optional<qint64> relabelRev);
    // The server has taken the relabel marked above, which was the row's only unsent change: while the row is
    // as it was at `localRev` it is confirmed at `confirmedAt`, as a push of it would be. (A row edited since
    // rose above the version sent with that edit.)
    QCoro::Task<void> settleServerRelabel(QString linkId, qint64 localRev, QDateTime confirmedAt);

private:
    LinksDao(AppDatabase& database, QueryExecutor& executor, const Clock& clock)
        : m_db(database), m_executor(executor), m_clock(clock) {}

    std::unique_ptr<RowsWatch> watchList(QString condition, SqlArgs args);
    QCoro::Task<QStringList> selectIds(QString sql, SqlArgs args);
    QCoro::Task<qint64> countWhere(QString condition, SqlArgs args);
    static QCoro::Task<bool> writeRow(TableAccess& access, QueryExecutor& executor, WriteMode mode,
                                      LinksCompanion row);

    AppDatabase& m_db;
    QueryExecutor& m_executor;
    const Clock& m_clock;
};

} // namespace qm
