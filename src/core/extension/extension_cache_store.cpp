#include "core/extension/extension_cache_store.h"

#include "core/extension/extension_bridge.h"
#include "core/extension/extension_snapshot.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

ExtensionSnapshot ExtensionCacheStore::readSnapshot(ExtensionBridge& bridge, const QString& userId) {
    try {
        const std::optional<QString> stored = bridge.cachedSnapshot();
        if (!stored || stored->isEmpty())
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
        if (!document.isObject()) {
            clearSnapshot(bridge);
            return {};
        }
        ExtensionSnapshot snapshot = ExtensionSnapshot::fromJson(document.object());
        if (isStaleForUser(snapshot, userId)) {
            clearSnapshot(bridge);
            return {};
        }
        return snapshot;
    } catch (const std::exception&) {
        // Unreadable contents are dropped rather than shown.
        clearSnapshot(bridge);
        return {};
    }
}

bool ExtensionCacheStore::isStaleForUser(const ExtensionSnapshot& snapshot, const QString& userId) {
    if (userId.isEmpty() || !snapshot.hasData())
        return false;
    return !(snapshot.userId && !snapshot.userId->isEmpty() && *snapshot.userId == userId);
}

void ExtensionCacheStore::writeSnapshot(ExtensionBridge& bridge, const ExtensionSnapshot& snapshot,
                                        const QString& userId) {
    try {
        // The signed-in user changed while this snapshot was fetched: it is the earlier user's.
        const std::optional<QString> owner = bridge.cachedSnapshotOwner();
        if (owner && !owner->isEmpty() && *owner != userId)
            return;
        ExtensionSnapshot owned = snapshot;
        owned.userId = userId;
        bridge.storeCachedSnapshot(
            QString::fromUtf8(QJsonDocument(owned.toJson()).toJson(QJsonDocument::Compact)));
        bridge.storeCachedSnapshotOwner(userId);
    } catch (const std::exception&) {
    }
}

void ExtensionCacheStore::clearSnapshot(ExtensionBridge& bridge) {
    try {
        bridge.removeCachedSnapshot();
    } catch (const std::exception&) {
    }
}

void ExtensionCacheStore::purgeIfStaleUser(ExtensionBridge& bridge, const QString& userId) {
    if (userId.isEmpty())
        return;
    try {
        const std::optional<QString> owner = bridge.cachedSnapshotOwner();
        if (owner && !owner->isEmpty() && *owner != userId)
            clearSnapshot(bridge);
        bridge.storeCachedSnapshotOwner(userId);
    } catch (const std::exception&) {
    }
}

} // namespace qm
