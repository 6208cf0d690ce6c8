#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

class ExtApiClient;
class ExtensionBridge;

struct ExtensionWorkspaceOption {
    QString id;
    QString label;
    bool isTeam = false;
};

// The choice between the personal workspace and the user's teams in the extension-style view.
class ExtensionWorkspacePreferences {
public:
    ExtensionWorkspacePreferences() = delete;

    static ExtensionWorkspaceOption personalOption(const QString& id, const QString& label);
    // "My Links" first, then the teams by lower-cased name; only the personal option when the team list
    // fails.
    static QCoro::Task<QList<ExtensionWorkspaceOption>> fetchOptions(ExtApiClient* client,
                                                                     QString personalWorkspaceId);
    static QString resolveInitialSelection(const QList<ExtensionWorkspaceOption>& options,
                                           const std::optional<QString>& stored, const QString& fallbackId);
    // The workspace id for API calls; absent means the personal scope.
    static std::optional<QString> apiWorkspaceId(const std::optional<QString>& selectedId,
                                                 const std::optional<QString>& personalWorkspaceId);
};

// Resets the view after its workspace was lost: the cache goes, the choice returns to the personal one.
class ExtensionWorkspaceRevoked {
public:
    ExtensionWorkspaceRevoked() = delete;
    static void resetToPersonal(ExtensionBridge& bridge, const QString& userId);
};

} // namespace qm
