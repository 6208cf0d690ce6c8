#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace qm {

class AppDatabase;
class MobileContentHashCollision;
class QueryExecutor;
class TagsDao;
struct Tag;

// Keeps tags and tag links consistent when records are merged or moved. Names compare ignoring case.

// Stores a pulled tag. One name is one tag: a local tag of the same name under another id, in this workspace
// or in none, is folded into the server's tag (its tag links move to the server's id, the local row goes),
// and a write refused for a duplicate (user, name) is retried after such a fold. Throws ProgrammingError
// when the map has no text "id" or "name", before anything is written.
// `confirmedAt` becomes the stored tag's confirmation time (see tagConfirmedAt).
QCoro::Task<void> upsertRemoteTagResolvingNameCollision(AppDatabase& db, QString userId, QString workspaceId,
                                                        OrderedJsonObject remoteTag, QDateTime confirmedAt);
// The same inside a caller's transaction: every statement runs through `tx`.
QCoro::Task<void> upsertRemoteTagResolvingNameCollision(AppDatabase& db, QueryExecutor& tx, QString userId,
                                                        QString workspaceId, OrderedJsonObject remoteTag,
                                                        QDateTime confirmedAt);

// The time a tag that the server has just given or accepted counts as confirmed: the sync's own time, or the
// tag's update time when that is later (a server clock ahead of this device), so that the tag does not look
// changed afterwards. Local writes of a tag clear its confirmation, so a device clock behind the server's
// cannot hide a later edit.
QDateTime tagConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt);

// Stamps the tags the server accepted, each only while its change counter is the one it had when it was
// sent: an edit made since stays pending, one version above what the server now holds.
QCoro::Task<void> markTagsConfirmed(QueryExecutor& db, std::vector<Tag> sent, QDateTime now);

// Names are unique per workspace, so the names of a pulled batch cannot always be written one row after the
// other: two tags swapped their names elsewhere, or a name this device gave a tag of its own went to another
// tag on the server. Inside the caller's transaction, parkTagNameHolders moves every stored tag of the
// workspace that holds one of the names the batch takes (`takerIdByName`: lower-cased name -> the id of the
// pulled tag taking it) under another id, held tags included, to a name of its own (unique by its id), and
// returns them as they were. After the batch, settleParkedTagNames gives each parked tag the batch did not
// write its name back; where another tag now holds that name, the parked tag is folded into it (its tag
// links move there, the row goes), since one name is one tag. Returns the ids that are gone so. A tag
// `held` for an account that is not signed in is never folded here: it stands aside, keeping its own name,
// its hold and its links, until its account's sync settles it (settleReleasedTagNames).
QCoro::Task<std::vector<Tag>> parkTagNameHolders(QueryExecutor& tx, QString workspaceId,
                                                 QHash<QString, QString> takerIdByName);
QCoro::Task<QSet<QString>> settleParkedTagNames(AppDatabase& db, QueryExecutor& tx, std::vector<Tag> parked,
                                                QSet<QString> held);
// Before a tags phase of the workspace, in a transaction of its own: every tag that stood aside while it was
// held and is held no longer takes its own name back, or, where another tag holds it now, settles as
// settleParkedTagNames does (folds into that tag when it never reached the server). Returns the ids folded.
QCoro::Task<QSet<QString>> settleReleasedTagNames(AppDatabase& db, QString workspaceId);

// A pushed tag the server did not store because another of its tags holds the name is not confirmed: it is
// folded into that tag (its tag links re-pointed) when the device holds it, and otherwise waits, unconfirmed,
// for the pull that brings it (which folds it then). Returns the ids the server refused.
QCoro::Task<QSet<QString>> foldTagsRefusedAsDuplicates(AppDatabase& db,
                                                       QList<MobileContentHashCollision> refused);

// Moves the tag links of `oldLinkId` to `newLinkId` (pairs the new link already has are kept once), in one
// transaction through `executor`. The links rows are not touched.
QCoro::Task<void> repointLinkTagsForDedup(QueryExecutor& executor, QString oldLinkId, QString newLinkId);

// Gives a link copied or moved into `targetWorkspaceId` the source link's live tags, by name, in the target
// workspace (found there, a deleted one included, or created). A moved link (same id) gets exactly that
// set, also none; a copy without tags keeps the tag links it has.
QCoro::Task<void> rebindLinkTagsToWorkspace(TagsDao& tags, QString sourceLinkId, QString targetLinkId,
                                            QString targetWorkspaceId, QString userId);

} // namespace qm
