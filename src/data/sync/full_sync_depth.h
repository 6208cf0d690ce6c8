#pragma once

namespace qm {

// The number of full syncs in progress in this process. The processing poll stays quiet while it is above 0
// (the full sync brings the server state anyway). Only the event loop touches it.
int fullSyncDepth();

// Raises the count for its lifetime; it falls back on return and on throw, never below 0.
class FullSyncDepthScope {
public:
    FullSyncDepthScope();
    ~FullSyncDepthScope();
    FullSyncDepthScope(const FullSyncDepthScope&) = delete;
    FullSyncDepthScope& operator=(const FullSyncDepthScope&) = delete;
};

} // namespace qm
