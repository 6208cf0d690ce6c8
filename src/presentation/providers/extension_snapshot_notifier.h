#pragma once

#include "presentation/providers/extension_snapshot_state.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class CurrentUser;
class ExtApiClient;
class ExtensionBridge;

// The extension-style view of the library: the cached snapshot of the current user at once, then the
// newest links, categories and tags from the extension API. Every expected failure of the API ends in data
// with a notice; a workspace the user lost access to sends the view back to the personal workspace with at
// most one retry. Builds again on every change of the current user (whose cache it then purges).
class ExtensionSnapshotNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshTimeout{8'000};
    static constexpr int kLinkLimit = 20;

    // `bridge` is the one `client` uses (on this platform it stores nothing).
    ExtensionSnapshotNotifier(ExtApiClient& client, std::shared_ptr<ExtensionBridge> bridge,
                              CurrentUser& user, Clock& clock, QObject* parent = nullptr);
    ~ExtensionSnapshotNotifier() override;

    // None until the first build.
    const std::optional<ExtensionSnapshotState>& state() const { return m_state; }

    // Shows the cached snapshot and starts a refresh.
    void build();
    // Fetches the snapshot; a refresh started for an earlier user writes nothing. Failures other than the
    // extension API's own are rethrown and leave isRefreshing set.
    QCoro::Task<void> refresh(bool allowWorkspaceRevokedRetry = true);

Q_SIGNALS:
    void changed();

private:
    QString currentUserId() const;
    void setState(ExtensionSnapshotState state);

    ExtApiClient& m_client;
    std::shared_ptr<ExtensionBridge> m_bridge;
    CurrentUser& m_user;
    Clock& m_clock;
    std::optional<ExtensionSnapshotState> m_state;
};

} // namespace qm
