#pragma once

// The working sets of one links phase of the full sync, shared by the files that make it up:
// full_sync_links.cpp (the phase, its pages and their writes), full_sync_link_match.cpp (a page's records
// matched with the local rows) and full_sync_local_links.cpp (the rows only this device holds).
#include "core/utils/ordered_json_object.h"
#include "data/database/connection/sql_value.h"
#include "data/database/tables/links_table.h"
#include "data/remote/remote_sync_page.h"
#include "data/sync/full_sync_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qm {

class AppDatabase;

// The working sets of one links phase. Pages are matched in memory on the event loop and each page's
// writes go to the database as one batch (one transaction, statements prepared once per shape); the
// next page is decoded while the database writes this one.
class FullSyncService::LinkPull {
public:
    LinkPull(FullSyncService& service, QString userId, QString workspaceId, QString deviceId, QDateTime stamp,
             bool overwrite, std::optional<QDateTime> since)
        : m_service(service), m_db(service.m_db), m_userId(std::move(userId)),
          m_workspaceId(std::move(workspaceId)), m_deviceId(std::move(deviceId)), m_stamp(std::move(stamp)),
          m_overwrite(overwrite), m_since(overwrite ? std::nullopt : std::move(since)) {}

    // Reads the ids the pulled rows may refer to. The local rows are read page by page, only those a page
    // matches, so the phase holds two pages of rows whatever the size of the workspace.
    QCoro::Task<void> prepare();

    // Matches one page and hands its writes to the database, once the previous page is written: this page's
    // reads of local rows would wait for that write on the database's thread anyway, and a page decided on
    // rows an edit changed before its write is decided again first. At most two pages are held at a time.
    QCoro::Task<void> applyPage(RemoteSyncPage<OrderedJsonObject> page);

    // Puts the search index's merge policy back after a bulk load; a failure leaves only slower merging.
    QCoro::Task<void> endBulkIndexing();

    // Waits for the last page handed to the database. A page that met a link edited after the page read it
    // wrote nothing: it is decided again on what is stored now, and written, up to kLinkPageTries times.
    QCoro::Task<void> finishWrites();

    // Local rows no page matched that wait for the server (step after the last page). A row that waits for
    // nothing and that the server no longer lists was deleted there: the delete pull removes it.
    QCoro::Task<void> addLocalOnlyChanges();

    void setTimings(LinkPhaseTimings* timings) { m_timings = timings; }
    // The cursor the pull starts after; none: every link.
    const std::optional<QDateTime>& since() const { return m_since; }

    int pulled() const { return m_pulled; }
    int remoteCount() const { return m_remoteCount; }
    const std::optional<QDateTime>& maxRemoteUpdatedAt() const { return m_maxRemoteUpdatedAt; }
    const std::optional<QDateTime>& serverTime() const { return m_serverTime; }
    QList<OrderedJsonObject>& pushList() { return m_pushList; }
    // The local rows the push maps were built from, in the same order: a push confirms exactly these.
    std::vector<LinkEntry>& pushedRows() { return m_pushedRows; }
    const QList<OrderedJsonObject>& localeTexts() const { return m_localeTexts; }
    const QStringList& clearedLocaleTextIds() const { return m_clearedLocaleTextIds; }
    const QStringList& orphanIds() const { return m_orphanIds; }
    // The workspace's id when it is the user's own, else empty.
    const QString& personalWorkspaceId() const { return m_personalWorkspaceId; }

private:
    // What deciding one page added to the phase's working sets, so that the page can be decided again from
    // where it started when a link it writes over is edited before its write.
    struct PageDecision {
        QList<OrderedJsonObject> records;
        int tries = 1;
        int pulledBefore = 0;
        int remoteCountBefore = 0;
        qsizetype orphansBefore = 0;
        qsizetype pushesBefore = 0;
        QStringList consumed;
        bool startedBulkIndexing = false;
        // Posted once the page is written.
        QList<OrderedJsonObject> dedupEvents;
    };
    struct PageWrite {
        PageDecision decision;
        QCoro::Task<void> write;
    };

    QCoro::Task<void> decidePage(QList<OrderedJsonObject> records, int tries);

    // One page's writes in one transaction, on the database's own thread: none of them when a link the page
    // writes over was edited after the page read it.
    QCoro::Task<void> writePage(std::vector<SqlStatement> batch, QHash<QString, qint64> readRevs);

    // Takes back what deciding the page added (the page decided last; nothing of it was written).
    void undo(const PageDecision& decision);

    void postDedupEvents(const QList<OrderedJsonObject>& events);

    // The ids the server holds deleted in the workspace, asked once a phase needs them.
    QCoro::Task<void> loadServerDeletedIds();

    // Sends `row` with the phase's push, in place of a map of it already there.
    void queuePush(const LinkEntry& row);

    // The pulled map (`written`) as a partial row with the personal read state of `record` folded in: the
    // same end state as writing the row and applying the read state afterwards, in one statement.
    LinksCompanion pulledRow(const OrderedJsonObject& written, const OrderedJsonObject& record,
                             std::optional<QDateTime> syncedAt) const;

    SqlStatement upsertRow(const OrderedJsonObject& written, const OrderedJsonObject& record,
                           std::optional<QDateTime> syncedAt);

    void mergeDuplicate(const OrderedJsonObject& record, const QString& id, const QString& hash,
                        const LinkEntry& local, std::vector<SqlStatement>& leading,
                        std::vector<SqlStatement>& rows, QList<std::pair<QString, QString>>& repoints);

    void resolveKnown(const OrderedJsonObject& record, const LinkEntry& local,
                      std::vector<SqlStatement>& leading, std::vector<SqlStatement>& rows,
                      std::vector<SqlStatement>& readStates);

    // Pulling only the changes since the cursor, the server's unchanged links are not listed, but each is
    // here, confirmed: the content hashes of `rows` that another confirmed live local link of the workspace
    // holds, each with the ids of those links (the server may have deleted them since, unlisted). Empty when
    // everything was pulled.
    QCoro::Task<QHash<QString, QStringList>> hashesTheServerHolds(const std::vector<LinkEntry>& rows) const;

    // A local-only row whose address the server holds under another id: the link of that id here, which
    // the server listed (or, pulling only the changes, which stands confirmed), is the one it keeps.
    QCoro::Task<void> foldIntoServerTwin(LinkEntry row);

    // A matched row takes part in nothing else: neither a later record with its id nor one with its hash.
    void forget(const LinkEntry& local);

    // The local rows of the workspace a page may match: those with the page's ids, and for the others the
    // rows with their content hash that nothing has matched yet (a later row of the same hash wins).
    QCoro::Task<void> loadPageLocals(const QList<OrderedJsonObject>& records);

    FullSyncService& m_service;
    AppDatabase& m_db;
    const QString m_userId;
    const QString m_workspaceId;
    const QString m_deviceId;
    const QDateTime m_stamp;
    const bool m_overwrite;
    std::optional<QDateTime> m_since;
    LinkPhaseTimings* m_timings = nullptr;

    QSet<QString> m_held;
    bool m_localEmpty = false;
    QHash<QString, LinkEntry> m_pageById;   // the page's local rows by id
    QHash<QString, LinkEntry> m_pageByHash; // content hash -> the local row a page's new record merges into
    QSet<QString> m_consumed;                // local rows matched so far
    // Local rows folded into a server link that stay as deletions to send (the server may list them under
    // their own id on a later page).
    QSet<QString> m_foldedAway;
    QSet<QString> m_remoteIds;               // the server's ids seen so far
    QSet<QString> m_remoteHashes;
    QSet<QString> m_knownCategoryIds;
    QSet<QString> m_knownDeviceIds;

    int m_pulled = 0;
    int m_remoteCount = 0;
    std::optional<QDateTime> m_maxRemoteUpdatedAt;
    std::optional<QDateTime> m_serverTime;
    QList<OrderedJsonObject> m_pushList;
    std::vector<LinkEntry> m_pushedRows;
    bool m_team = false;
    QString m_personalWorkspaceId;
    QStringList m_orphanIds;
    QList<OrderedJsonObject> m_localeTexts;
    QStringList m_clearedLocaleTextIds;
    std::optional<PageWrite> m_pendingWrite; // the page handed to the database last
    bool m_bulkIndexing = false;
    // Of the page being decided: the rows matched, the change counters of the rows it writes over as read,
    // and its dedup events.
    QStringList m_pageConsumed;
    QHash<QString, qint64> m_pageReadRevs;
    QList<OrderedJsonObject> m_pageEvents;
    QSet<QString> m_serverDeleted;
    bool m_serverDeletedLoaded = false;
};

} // namespace qm
