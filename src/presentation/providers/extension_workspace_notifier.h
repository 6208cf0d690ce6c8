#pragma once

#include "core/extension/extension_workspace_preferences.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

class CurrentUser;
class ExtApiClient;
class ExtensionBridge;

// The workspaces the extension-style view can show and the chosen one.
struct ExtensionWorkspaceState {
    QList<ExtensionWorkspaceOption> workspaceOptions;
    QString selectedWorkspaceId;
};

// The workspace choice of the extension-style view for the current user: "My Links" (the user's own id)
// first, then the user's teams; the stored choice when it is still among them, else the personal one.
// Loads again on every change of the current user; never fails because the team list does.
class ExtensionWorkspaceNotifier : public QObject {
    Q_OBJECT
public:
    ExtensionWorkspaceNotifier(ExtApiClient& client, std::shared_ptr<ExtensionBridge> bridge,
                               CurrentUser& user, QObject* parent = nullptr);
    ~ExtensionWorkspaceNotifier() override;

    bool isLoading() const { return m_loading; }
    // None until the first build has finished.
    const std::optional<ExtensionWorkspaceState>& state() const { return m_state; }

    // Completes when the state for the current user is set; a build overtaken by a newer one writes nothing.
    QCoro::Task<void> build();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<ExtensionWorkspaceState> loadForUser(QString userId);

    ExtApiClient& m_client;
    std::shared_ptr<ExtensionBridge> m_bridge;
    CurrentUser& m_user;
    bool m_loading = false;
    std::optional<ExtensionWorkspaceState> m_state;
    quint64 m_epoch = 0;
};

} // namespace qm
