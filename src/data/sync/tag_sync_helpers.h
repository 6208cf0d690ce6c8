#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qm {

class AppDatabase;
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

// The time a tag that the server has just given or accepted counts as confirmed: the sync's own time, or the
// tag's update time when that is later (a server clock ahead of this device), so that the tag does not look
// changed afterwards. Local writes of a tag clear its confirmation, so a device clock behind the server's
// cannot hide a later edit.
QDateTime tagConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt);

// Stamps the tags the server accepted, each only while its change counter is the one it had when it was
// sent: an edit made since stays pending, one version above what the server now holds.
QCoro::Task<void> markTagsConfirmed(QueryExecutor& db, std::vector<Tag> sent, QDateTime now);

// Names are unique per workspace, so pulled tags whose names were swapped elsewhere cannot be written one
// after the other. Before such a batch each stored tag about to take another name is parked under a name of
// its own (unique by its id; only while the tag is still the one read); afterwards unparkTagNames gives the
// old name back to every parked tag the batch did not write.
QCoro::Task<void> parkTagNames(QueryExecutor& db, std::vector<Tag> renamed);
QCoro::Task<void> unparkTagNames(QueryExecutor& db, std::vector<Tag> renamed);

// Moves the tag links of `oldLinkId` to `newLinkId` (pairs the new link already has are kept once), in one
// transaction through `executor`. The links rows are not touched.
QCoro::Task<void> repointLinkTagsForDedup(QueryExecutor& executor, QString oldLinkId, QString newLinkId);

// Gives a link copied or moved into `targetWorkspaceId` the source link's live tags, by name, in the target
// workspace (found there, a deleted one included, or created). A moved link (same id) gets exactly that
// set, also none; a copy without tags keeps the tag links it has.
QCoro::Task<void> rebindLinkTagsToWorkspace(TagsDao& tags, QString sourceLinkId, QString targetLinkId,
                                            QString targetWorkspaceId, QString userId);

} // namespace qm
