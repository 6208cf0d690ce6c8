#include "core/extension/extension_workspace_preferences.h"

#include "core/errors/app_exception.h"
#include "core/extension/ext_api_client.h"
#include "core/extension/extension_bridge.h"
#include "core/extension/extension_cache_store.h"

#include <QJsonObject>

#include <algorithm>

namespace qm {

ExtensionWorkspaceOption ExtensionWorkspacePreferences::personalOption(const QString& id,
                                                                       const QString& label) {
    return ExtensionWorkspaceOption{id, label, false};
}

QCoro::Task<QList<ExtensionWorkspaceOption>>
ExtensionWorkspacePreferences::fetchOptions(ExtApiClient* client, QString personalWorkspaceId) {
    QList<ExtensionWorkspaceOption> options{personalOption(personalWorkspaceId, QStringLiteral("My Links"))};
    QList<QJsonObject> teams;
    try {
        teams = co_await client->listTeams();
    } catch (const AppException&) {
        co_return options;
    }
    std::stable_sort(teams.begin(), teams.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QLatin1String("name")).toString().toLower() <
               b.value(QLatin1String("name")).toString().toLower();
    });
    for (const QJsonObject& team : teams)
        options.append(ExtensionWorkspaceOption{team.value(QLatin1String("id")).toString(),
                                                team.value(QLatin1String("name")).toString(), true});
    co_return options;
}

QString ExtensionWorkspacePreferences::resolveInitialSelection(const QList<ExtensionWorkspaceOption>& options,
                                                               const std::optional<QString>& stored,
                                                               const QString& fallbackId) {
    if (stored && std::any_of(options.begin(), options.end(),
                              [&](const ExtensionWorkspaceOption& option) { return option.id == *stored; }))
        return *stored;
    return fallbackId;
}

std::optional<QString>
ExtensionWorkspacePreferences::apiWorkspaceId(const std::optional<QString>& selectedId,
                                              const std::optional<QString>& personalWorkspaceId) {
    if (selectedId && !selectedId->isEmpty() && (!personalWorkspaceId || *selectedId != *personalWorkspaceId))
        return selectedId;
    return std::nullopt;
}

void ExtensionWorkspaceRevoked::resetToPersonal(ExtensionBridge& bridge, const QString& userId) {
    ExtensionCacheStore::clearSnapshot(bridge);
    if (userId.isEmpty())
        return;
    try {
        bridge.storeSelectedWorkspace(userId, QString());
    } catch (const std::exception&) {
    }
}

} // namespace qm
