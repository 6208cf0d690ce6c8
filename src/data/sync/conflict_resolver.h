#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>

namespace qm {

enum class ConflictWinner { local, remote };

// auto: the remote side is written locally; push: the local side is sent; pending: left to the server's
// conflict list (never produced by ConflictResolver).
enum class ConflictResolutionType { autoResolved, push, pending };

struct ConflictResolution {
    ConflictWinner winner;
    ConflictResolutionType type;
    // The winning side's map as it was passed in.
    OrderedJsonObject data;
};

// Decides which version of a link or tag that changed on both sides wins, from "is_deleted", "version" and
// the local "updated_at" only, so the same pair always gives the same winner. The remote "updated_at" is
// never read: the server's clock and the device's are not compared.
class ConflictResolver {
public:
    // `since` is the workspace's sync cursor (the epoch for a full sync). Throws std::out_of_range only
    // for a local integer "updated_at" beyond the range of representable times.
    ConflictResolution resolveConflict(const OrderedJsonObject& local, const OrderedJsonObject& remote,
                                       const QDateTime& since) const;
};

} // namespace qm
