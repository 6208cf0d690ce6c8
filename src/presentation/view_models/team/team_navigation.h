#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qm {

class Navigator;

// How the team screens move between pages: push a location on top, go to one (replacing the stack), or
// close the page on top. The application's form drives the screens' navigator; tests record the calls.
struct TeamNavigation {
    std::function<void(const QString& location)> push;
    std::function<void(const QString& location)> go;
    std::function<void()> pop;

    static TeamNavigation of(std::shared_ptr<Navigator> navigator);
};

// The locations of the team pages that have no named route of their own.
QString createTeamLocation();
// "/team/<id>/settings?name=<name>[&nudge=1]", the id as one path segment.
QString teamSettingsLocation(const QString& workspaceId, const QString& workspaceName, bool showInviteNudge);

} // namespace qm
