#pragma once

#include "core/extension/extension_snapshot.h"

#include <QString>

#include <optional>

namespace qm {

// What the extension-style view shows: the snapshot, whether it is offline, refreshing or from the cache,
// and the notice above the list.
struct ExtensionSnapshotState {
    ExtensionSnapshot snapshot;
    bool isOffline = false;
    bool isRefreshing = false;
    bool isFromCache = false;
    std::optional<QString> statusText;

    // The notice is always replaced (none clears it); the rest is kept unless given.
    ExtensionSnapshotState copyWith(std::optional<QString> text,
                                    std::optional<ExtensionSnapshot> snapshot = {},
                                    std::optional<bool> offline = {}, std::optional<bool> refreshing = {},
                                    std::optional<bool> fromCache = {}) const {
        ExtensionSnapshotState copy = *this;
        copy.statusText = std::move(text);
        if (snapshot)
            copy.snapshot = std::move(*snapshot);
        if (offline)
            copy.isOffline = *offline;
        if (refreshing)
            copy.isRefreshing = *refreshing;
        if (fromCache)
            copy.isFromCache = *fromCache;
        return copy;
    }
};

} // namespace qm
