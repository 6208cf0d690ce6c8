/*
 * Keeps one process-wide count that overlapping scopes add to, so two leave 2.
 */
#include "data/sync/full_sync_depth.h"

namespace qm {

namespace {
// Plain int without locking: use from several threads would race.
int g_fullSyncDepth = 0;
} // namespace

int fullSyncDepth() {
    return g_fullSyncDepth;
}

FullSyncDepthScope::FullSyncDepthScope() {
    ++g_fullSyncDepth;
}

FullSyncDepthScope::~FullSyncDepthScope() {
    if (g_fullSyncDepth > 0)
        --g_fullSyncDepth;
}

} // namespace qm
