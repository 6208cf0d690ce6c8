#pragma once

#include <QString>

#include <optional>

namespace qm {

// What the version check answered for the running version.
struct AppUpdateCheckResult {
    bool updateAvailable = false;
    std::optional<QString> latestVersion;
    std::optional<QString> downloadUrl;
    // A package address for the side-load installer; the desktop check never fills it in.
    std::optional<QString> apkUrl;
    // The store page, only in the production flavour.
    std::optional<QString> storeUrl;

    bool operator==(const AppUpdateCheckResult&) const = default;
};

} // namespace qm
