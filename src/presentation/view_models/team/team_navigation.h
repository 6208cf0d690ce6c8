#pragma once

#include <QString>

#include <functional>

namespace qm {

class Router;

// How the team screens move between pages: push a location on top, go to one (replacing the stack), or
// close the page on top. The application's form drives the router; tests record the calls.
struct TeamNavigation {
    std::function<void(const QString& location)> push;
    std::function<void(const QString& location)> go;
    std::function<void()> pop;

    static TeamNavigation of(Router& router);
};

// The locations of the team pages that have no named route of their own.
QString createTeamLocation();
// "/team/<id>/settings?name=<name>[&nudge=1]", the id as one path segment.
QString teamSettingsLocation(const QString& workspaceId, const QString& workspaceName, bool showInviteNudge);

} // namespace qm
