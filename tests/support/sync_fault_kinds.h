#pragma once

#include "fakes/backend/fake_fault.h"

#include <QList>

namespace qmtest {

// The ways a sync request can fail that every sync must survive: a storm of 5xx answers, a request the
// server never answers, a connection closed without an answer, and the workspace's access taken away.
struct SyncFaultKind {
    const char* name;
    FakeFault fault;
    bool revokes; // the run ends with the workspace's revocation rather than a failed phase
};

inline QList<SyncFaultKind> syncFaultKinds() {
    return {
        {"5xx storm", FakeFault::status(503), false},
        {"time-out", FakeFault::hang(), false},
        {"dropped connection", FakeFault::drop(), false},
        {"access revoked", FakeFault::envelope(403, "workspace_access_revoked", "Access revoked"), true},
    };
}

} // namespace qmtest
