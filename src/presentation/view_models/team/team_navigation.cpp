/*
 * Wraps a navigator in plain callbacks and builds the team pages' location strings.
 */
#include "presentation/view_models/team/team_navigation.h"

#include "presentation/base/navigator.h"

#include <QUrl>

namespace qm {

TeamNavigation TeamNavigation::of(std::shared_ptr<Navigator> navigator) {
    TeamNavigation navigation;
    // Each callback holds its own shared pointer, so the navigator lives as long as any of them;
    // it must not be null, as the calls don't check.
    navigation.push = [navigator](const QString& location) { navigator->push(location); };
    navigation.go = [navigator](const QString& location) { navigator->go(location); };
    navigation.pop = [navigator] { navigator->pop(); };
    return navigation;
}

QString createTeamLocation() {
    return QStringLiteral("/team/create");
}

QString teamSettingsLocation(const QString& workspaceId, const QString& workspaceName, bool showInviteNudge) {
    // Encoding keeps reserved characters from splitting the location: a name "R&D" becomes
    // "R%26D".
    QString location = QStringLiteral("/team/") + QString::fromLatin1(QUrl::toPercentEncoding(workspaceId)) +
                       QStringLiteral("/settings?name=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(workspaceName));
    if (showInviteNudge)
        location += QStringLiteral("&nudge=1");
    return location;
}

} // namespace qm
