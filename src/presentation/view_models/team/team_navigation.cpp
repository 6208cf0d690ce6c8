#include "presentation/view_models/team/team_navigation.h"

#include "app/router.h"

#include <QPointer>
#include <QUrl>

namespace qm {

TeamNavigation TeamNavigation::of(Router& router) {
    QPointer<Router> guard(&router);
    TeamNavigation navigation;
    navigation.push = [guard](const QString& location) {
        if (guard)
            guard->push(location);
    };
    navigation.go = [guard](const QString& location) {
        if (guard)
            guard->go(location);
    };
    navigation.pop = [guard] {
        if (guard)
            guard->pop();
    };
    return navigation;
}

QString createTeamLocation() {
    return QStringLiteral("/team/create");
}

QString teamSettingsLocation(const QString& workspaceId, const QString& workspaceName, bool showInviteNudge) {
    QString location = QStringLiteral("/team/") + QString::fromLatin1(QUrl::toPercentEncoding(workspaceId)) +
                       QStringLiteral("/settings?name=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(workspaceName));
    if (showInviteNudge)
        location += QStringLiteral("&nudge=1");
    return location;
}

} // namespace qm
