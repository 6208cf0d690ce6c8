#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qm {

class AppDatabase;
class QueryExecutor;
struct LinkEntry;
struct LinksCompanion;
struct SqlStatement;

// The time a row that the server has just given or accepted counts as confirmed: the sync's own time, or
// the row's update time when that is later (a server clock ahead of this device), so that the row does not
// look changed afterwards and is not sent back on every run. Local edits clear the confirmation, so a
// device clock behind the server's cannot hide a later edit.
QDateTime syncConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt);

// Stamps the links the server accepted (and clears their sync-blocked reason), each only while its change
// counter is the one it had when its map was built: an edit made since stays pending, one version above
// what the server now holds.
QCoro::Task<void> markLinksConfirmed(QueryExecutor& db, std::vector<LinkEntry> sent, QDateTime now);

// Before a push of links goes out, in the caller's transaction where it has one: the server may take the
// push without its answer reaching us (a time-out, a dropped connection, a process killed or quit before the
// confirmation), so every row sent counts as possibly taken from now on, and durably, since a dead process
// never sees the failure. A row changed since its map was built rises above the version sent; an unchanged
// one remembers the counter sent (`sent_rev`), so its next change rises above it. Either way the echo of
// that push never outranks a later edit, and an unchanged row still yields to a change made elsewhere at the
// same version. A confirmation afterwards stamps the row as usual; a failure needs nothing more.
QCoro::Task<void> markLinksBeingSent(QueryExecutor& db, std::vector<LinkEntry> sent);

// The links row of that id, in whatever state, read through `db` (a transaction's executor, so that the read
// and the marking above are one step).
QCoro::Task<std::optional<LinkEntry>> readLinkRow(QueryExecutor& db, QString linkId);

// Writes a merge of server columns into the link `id` that was read with change counter `readRev`. The
// confirmation the merge carries (synced at, and the server's change time) holds only while the counter is
// still `readRev`: an edit made since the row was read keeps what the person wrote (title, description,
// category, language) and stays pending, so the sync still pushes it; only processing's own results are
// written beside it. True when the row now stands confirmed.
QCoro::Task<bool> writeLinkMergeIfUnchanged(AppDatabase& db, LinksCompanion row, QString id, qint64 readRev);

// What a push's refused duplicates came to.
struct DroppedDuplicates {
    // Every link the server refused: none is confirmed.
    QSet<QString> ids;
    // Survivors the duplicate merge changed, each as the merge left it: they wait for their push.
    std::vector<LinkEntry> survivorsToPush;
    // Refused links the fold left as deletions to send, each as its last row: they go with the survivors.
    std::vector<LinkEntry> deletionsToSend;
};

// After a push: the links the server refused as duplicates of another link of the same address (dropped
// id, the id it keeps or empty). Such a row is no link of its own on the server, so it is never confirmed:
// when the survivor is here it folds into it through the duplicate merge, so that nothing set on it is lost
// (the caller pushes the survivors the merge changed); otherwise it stays pending, and is folded once a pull
// has brought the survivor.
QCoro::Task<DroppedDuplicates> settleDroppedDuplicateLinks(AppDatabase& db, QList<std::pair<QString, QString>> dropped);

// A link a page of pulled rows writes over was edited after the page read it: the page is decided again on
// what is stored now.
class LinkEditedDuringPull : public std::runtime_error {
public:
    LinkEditedDuringPull() : std::runtime_error("a link was edited while the server's rows were laid over it") {}
};

// How many times a page is decided before the phase gives up and leaves the cursor where it was.
inline constexpr int kLinkPageTries = 3;

// Throws LinkEditedDuringPull when one of the links a page writes over (id -> change counter as read) no
// longer has the change counter the page was decided on. Run inside the page's transaction, before its
// writes, so no edit can come in after it: a guarded write alone would keep the edit but leave its row
// waiting at a version that does not outrank the server's row, which it never took in.
QCoro::Task<void> throwIfEditedSince(QueryExecutor& tx, QHash<QString, qint64> readRevs);

// Makes a pulled row's upsert into `table` leave an existing row alone when that row changed here since it
// was read (its change counter is no longer `readRev`): the pull decided on the row it read, and an edit
// made meanwhile must not be overwritten.
void guardUpsertByLocalRev(SqlStatement& upsert, const QString& table, qint64 readRev);

} // namespace qm
