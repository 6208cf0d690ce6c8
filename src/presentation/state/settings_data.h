#pragma once

#include <QString>

#include <optional>

namespace qm {

// The facts about the installation that the settings screen shows beside the editable settings.
struct SettingsData {
    // Major and minor of the application's version and its build number: 2.3.1 build 45 is "2.3.45".
    QString versionText;
    QString environmentName;
    bool isConnected = false;
    // The API's base address, or "Not configured".
    QString apiBaseAddress;
    // Reported by the backend's health endpoint; none until it has answered.
    std::optional<QString> backendVersion;
    // The user's non-deleted links in every workspace, and of those: private ones never processed,
    // processed ("completed" or "partial"), "pending" and "failed".
    int linksTotal = 0;
    int linksPrivateUnprocessed = 0;
    int linksProcessed = 0;
    int linksPending = 0;
    int linksFailed = 0;

    static inline const QString kNotConfigured = QStringLiteral("Not configured");

    // The same facts with another backend version.
    SettingsData copyWith(std::optional<QString> version) const {
        SettingsData copy = *this;
        copy.backendVersion = std::move(version);
        return copy;
    }
};

} // namespace qm
