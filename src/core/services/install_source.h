#pragma once

#include <QString>

namespace qm {

// Which channel installed the application. Desktop builds come neither from a mobile store nor as side-loaded
// packages, so every question answers no and the installer actions do nothing; the side-load installer
// that would use them is not reachable on this platform.
class InstallSource {
public:
    static InstallSource& instance();

    bool isStoreInstall() const { return false; }
    bool hasSideloadManifestPermission() const { return false; }
    // Whether the user allows this application to install packages.
    bool canRequestPackageInstalls() const { return false; }
    void openInstallSettings() const {}
    void installPackage(const QString& packagePath) const { Q_UNUSED(packagePath); }

private:
    InstallSource() = default;
};

} // namespace qm
