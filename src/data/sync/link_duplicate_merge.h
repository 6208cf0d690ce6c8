#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/database/tables/links_table.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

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

// What folding a link into the one the server keeps for its address did.
struct SurvivorFold {
    // The dropped link is gone into the survivor.
    bool folded = false;
    // The survivor as the merge left it, when the merge changed it: it waits for its push, which the caller
    // sends.
    std::optional<LinkEntry> toPush;
};

// Folds the local link `droppedId` into the local link `survivorId`, the one the server keeps for the same
// address, in one transaction: the survivor takes the duplicate merge of the two as an edit made here (the
// dropped link's newer texts and category, either one's favourite and privacy), the dropped link's tag links
// and, when it has none, its file; the dropped link goes. Nothing happens when either link is missing, the
// survivor is deleted or the survivor is held for an account that is not signed in (that account's own
// change waits on it): the dropped link then stays, unconfirmed.
QCoro::Task<SurvivorFold> foldDuplicateIntoSurvivor(AppDatabase& db, QString droppedId, QString survivorId);

} // namespace qm
