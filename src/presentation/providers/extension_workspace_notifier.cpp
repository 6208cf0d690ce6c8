/*
 * Publishes the workspace choice of the current user as one finished state. A change of user calls
 * build(), which announces loading, awaits loadForUser() and stores its result unless a later
 * build has begun meanwhile.
 */
#include "presentation/providers/extension_workspace_notifier.h"

#include "core/extension/ext_api_client.h"
#include "core/extension/extension_bridge.h"
#include "presentation/state/current_user.h"

#include <QPointer>

namespace qm {

ExtensionWorkspaceNotifier::ExtensionWorkspaceNotifier(ExtApiClient& client,
                                                       std::shared_ptr<ExtensionBridge> bridge,
                                                       CurrentUser& user, QObject* parent)
    : QObject(parent), m_client(client), m_bridge(std::move(bridge)), m_user(user) {
    if (!m_bridge)
        m_bridge = std::make_shared<ExtensionBridge>();
    connect(&user, &CurrentUser::changed, this, [this] { build(); });
}

ExtensionWorkspaceNotifier::~ExtensionWorkspaceNotifier() = default;

QCoro::Task<void> ExtensionWorkspaceNotifier::build() {
    QPointer<ExtensionWorkspaceNotifier> self(this);
    const quint64 epoch = ++m_epoch;
    const QString userId = m_user.id().value_or(QString());
    m_loading = true;
    Q_EMIT changed();
    ExtensionWorkspaceState state;
    // Without a user nothing is fetched, and the empty state is published instead.
    if (!userId.isEmpty())
        state = co_await loadForUser(userId);
    // The object may be gone after the wait, so self is tested before m_epoch is read. If two user
    // changes give epochs 1 and 2, the first build finds 1 against 2 and leaves m_state and
    // m_loading to the second.
    if (!self || epoch != m_epoch)
        co_return;
    m_state = std::move(state);
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<ExtensionWorkspaceState> ExtensionWorkspaceNotifier::loadForUser(QString userId) {
    ExtApiClient* client = &m_client;
    const std::optional<QString> stored = m_bridge->selectedWorkspace(userId);
    const QList<ExtensionWorkspaceOption> options =
        co_await ExtensionWorkspacePreferences::fetchOptions(client, userId);
    ExtensionWorkspaceState state;
    state.workspaceOptions = options;
    state.selectedWorkspaceId =
        ExtensionWorkspacePreferences::resolveInitialSelection(options, stored, userId);
    co_return state;
}

} // namespace qm
