#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/sync/signed_in_check.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <vector>

namespace qm {

class AppDatabase;
class MobileLinkRemoteSource;
struct LinkEntry;

// Where a run's push of links goes and for whom.
struct LinkPushScope {
    AppDatabase* db = nullptr;
    MobileLinkRemoteSource* remote = nullptr;
    QString userId;
    QString workspaceId;
    // The user's own workspace when this is it (the maps of merged survivors carry the read state then).
    QString personalWorkspaceId;
    SignedInCheck signedIn;
    QString logTag;
};

// One push of a run's links: `maps` built from the local rows `sent` (matched by id). From the moment before
// the request, the rows count as possibly taken (see markLinksBeingSent). A row held since for a user who is
// not signed in is left out, and nothing goes once the run's user is no longer the one signed in. A refusal
// for blocked addresses marks those links and is thrown on. A link the server refused as a duplicate of
// another of its address is never confirmed: it folds into the survivor through the duplicate merge, and the
// survivors the merge changed are pushed right after, once (a survivor refused again waits for the next
// run). The rest are confirmed at `stamp`. Returns the number of maps sent.
QCoro::Task<int> pushLinkRows(LinkPushScope scope, QList<OrderedJsonObject> maps, std::vector<LinkEntry> sent,
                              QDateTime stamp);

} // namespace qm
