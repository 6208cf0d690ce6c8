#pragma once

#include <QString>

namespace qm {

class ExtensionBridge;
struct ExtensionSnapshot;

// The snapshot cache in the hosting extension's storage. It belongs to one user: a snapshot of another
// user is never returned, and the stored owner follows the signed-in user so that a refresh that was
// started for an earlier user cannot store its answer. Never throws.
class ExtensionCacheStore {
public:
    ExtensionCacheStore() = delete;

    // The stored snapshot when it is readable and not another user's; otherwise the cache is cleared and
    // the empty snapshot returned. An empty user id (signed out) accepts any snapshot.
    static ExtensionSnapshot readSnapshot(ExtensionBridge& bridge, const QString& userId);
    // Stores the snapshot as `userId`'s; discarded when the cache now belongs to another user.
    static void writeSnapshot(ExtensionBridge& bridge, const ExtensionSnapshot& snapshot,
                              const QString& userId);
    static void clearSnapshot(ExtensionBridge& bridge);
    // Drops another user's snapshot and records `userId` as the cache's owner.
    static void purgeIfStaleUser(ExtensionBridge& bridge, const QString& userId);

    static bool isStaleForUser(const ExtensionSnapshot& snapshot, const QString& userId);
};

} // namespace qm
