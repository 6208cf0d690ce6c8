#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

namespace qm {

class TagsDao;

// Gives the link that a copy or move produced the source link's tags, as tags of the target workspace: for
// each live tag of the source (names compared ignoring case, the first of each name kept) the target
// workspace's live tag of that name, or a new tag of the user made `now` (reviving a deleted tag of exactly
// that name). Those tags become the result's complete set. When the result is the source itself (a move
// that kept the id) the set is written even when it is empty. Runs through `tags`, so pass a DAO bound to
// a transaction to make it atomic.
QCoro::Task<void> rebindLinkTagsToWorkspace(TagsDao tags, QString sourceLinkId, QString resultLinkId,
                                            QString targetWorkspaceId, QString userId, QDateTime now);

} // namespace qm
