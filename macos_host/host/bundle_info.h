#pragma once

#include <QString>

namespace qm::host {

// What the host reads about its own bundle: its identifier (the share URL scheme follows it) and the
// application group that carries the pending-share handoff ("AppGroupId"). On macOS both come from the
// bundle's Info.plist; the portable build takes them from build settings.
struct BundleInfo {
    QString bundleIdentifier;
    QString appGroupId; // as stored; readers trim it

    static BundleInfo current();
};

} // namespace qm::host
