#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/database/connection/sql_value.h"
#include "data/database/tables/links_table.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>
#include <vector>

namespace qm {

class AppDatabase;

// The surviving record when a link saved on this device and a server link share a content hash.
struct LinkDuplicateMergeResult {
    // The server's record with the merged fields replaced.
    OrderedJsonObject merged;
    // Fields whose merged value differs from the server's, in rule order ("version" last when present).
    QStringList mergedFields;
    // Something other than the version differs, so the merged record must be pushed.
    bool needsPush = false;
};

// Field by field: texts prefer the non-empty side (the newer one when both have text, the server's on a
// tie), the category the same way, flags are true when either side is, "updated_at" is the later time and
// the version goes past both when anything changed. Reads both maps, changes neither.
LinkDuplicateMergeResult mergeDuplicateLinkRecords(const OrderedJsonObject& local,
                                                   const OrderedJsonObject& remote);

// The merged row that replaces a local duplicate keeps that duplicate's file when the server's link has
// none here: the file is on this device only, and dropping the path would orphan it.
LinksCompanion keepDroppedDuplicateFile(LinksCompanion merged, const LinkEntry& dropped,
                                        const std::optional<QString>& keptLocalMediaPath);

// Folds the local duplicate `dropped` into the server's link `remote` in one transaction: stores the
// merged row under the server's id (with the dropped row's file kept as above), moves the dropped row's
// tag links to it and deletes the dropped row. Gives the merge, whose needsPush tells the caller to push.
QCoro::Task<LinkDuplicateMergeResult> foldLocalDuplicateLink(AppDatabase& db, LinkEntry dropped,
                                                             OrderedJsonObject remote);

// The statements that take a local duplicate out once it is folded into `survivorId`, the link the server keeps
// (`fileMoved`: the survivor took its file): a link the server may hold under its own id (changed here, unsent,
// after the server had it) stays as a deletion to send, so that it goes from the server and every installation
// too; any other is deleted. A duplicate held for an account that is not signed in (signed out while the run
// went on) hands its hold to the survivor, which now carries that account's change.
std::vector<SqlStatement> droppedDuplicateStatements(const LinkEntry& dropped, const QString& survivorId,
                                                     bool fileMoved, QDateTime now);

// Whether droppedDuplicateStatements keeps `dropped` as a deletion to send rather than deleting it: a link the
// server may hold under its own id.
bool droppedDuplicateLeavesDeletion(const LinkEntry& dropped);

// What folding a link into the one the server keeps for its address did.
struct SurvivorFold {
    // The dropped link is gone into the survivor.
    bool folded = false;
    // The survivor as the merge left it, when the merge changed it: it waits for its push, which the caller
    // sends.
    std::optional<LinkEntry> toPush;
    // The dropped link as the fold left it when it stays as a deletion to send (see droppedDuplicateStatements):
    // the caller sends this last row of it with the survivor, so that the server's deleted row keeps the address
    // it went into, which tells an installation pulling the delete where what it put on the link belongs.
    std::optional<LinkEntry> deletionToSend;
};

// Folds the local link `droppedId` into the local link `survivorId`, the one the server keeps for the same
// address, in one transaction: the survivor takes the duplicate merge of the two as an edit made here (the
// dropped link's newer texts and category, either one's favourite and privacy), the dropped link's tag links
// and, when it has none, its file; the dropped link goes. Nothing happens when either link is missing, the
// survivor is deleted, holds another address than the dropped link by now, or is held for an account that is
// not signed in (that account's own change waits on it): the dropped link then stays, unconfirmed. A dropped link the server may hold under its
// own id (one changed here after the server had it, say its address edited onto the survivor's) stays as a
// deletion to send, so that it goes from the server and every installation too.
QCoro::Task<SurvivorFold> foldDuplicateIntoSurvivor(AppDatabase& db, QString droppedId, QString survivorId);

// As foldDuplicateIntoSurvivor, merging into `remote`, the server's current row of the survivor, rather than
// into the copy here, which may be behind it (a favourite taken off elsewhere would come back with it): the
// survivor here takes the server's row with the merge laid over it, confirmed when the merge changed nothing,
// else waiting for its push. Nothing happens when the server's row is deleted, holds another address by now or
// is of a lower version than the survivor here (the answer is older than what was pulled since), or the
// survivor is not here, is deleted, held, or has a change of its own waiting (a run settles that first).
QCoro::Task<SurvivorFold> foldDuplicateIntoServerRow(AppDatabase& db, QString droppedId, OrderedJsonObject remote);

} // namespace qm
