#pragma once

#include <QString>

#include <optional>

namespace qm {

// The storage and identity of a hosting browser extension. The desktop application has no hosting
// extension: this base reads nothing and stores nothing. A subclass stands in for an extension that does.
class ExtensionBridge {
public:
    virtual ~ExtensionBridge();

    virtual std::optional<QString> getToken() { return std::nullopt; }
    virtual std::optional<QString> machineId() { return std::nullopt; }
    virtual std::optional<QString> deviceId() { return std::nullopt; }
    virtual void storeAccessToken(const QString& token) { Q_UNUSED(token); }
    virtual std::optional<QString> catalogueLocale() { return std::nullopt; }

    virtual std::optional<QString> cachedSnapshot() { return std::nullopt; }
    virtual std::optional<QString> cachedSnapshotOwner() { return std::nullopt; }
    virtual void storeCachedSnapshot(const QString& json) { Q_UNUSED(json); }
    virtual void storeCachedSnapshotOwner(const QString& userId) { Q_UNUSED(userId); }
    virtual void removeCachedSnapshot() {}

    virtual std::optional<QString> selectedWorkspace(const QString& userId) {
        Q_UNUSED(userId);
        return std::nullopt;
    }
    // An empty id stores the personal workspace as the choice.
    virtual void storeSelectedWorkspace(const QString& userId, const QString& workspaceId) {
        Q_UNUSED(userId);
        Q_UNUSED(workspaceId);
    }
};

} // namespace qm
