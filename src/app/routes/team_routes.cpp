/*
 * Adds the invite, team creation and team settings pages to the route table. With a container,
 * each match makes a new view model from the dependencies and navigation built by the team
 * factory, plus values read from the address: path parameters through match.params and options
 * through the query.
 */
#include "app/routes/screen_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/routes/team_factory.h"
#include "core/routing/join_invite.h"
#include "presentation/view_models/team/create_team_view_model.h"
#include "presentation/view_models/team/invite_acceptance_view_model.h"
#include "presentation/view_models/team/team_settings_view_model.h"

#include <QUrlQuery>

namespace qm {

namespace {
QUrl screen(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/") + QLatin1String(file));
}

// Percent escapes are decoded: "name=Blue%20Team" gives "Blue Team". A plus sign stays a plus, and
// a missing key gives an empty string.
QString queryValue(const RouteMatch& match, const QString& key) {
    return QUrlQuery(match.address).queryItemValue(key, QUrl::FullyDecoded);
}
} // namespace

void addTeamRoutes(RouteTable& table, AppContainer* container) {
    // The page of an invite link; "?auto=1" only brings its Accept button into focus.
    RouteDefinition join{QStringLiteral("/join/:token"), QStringLiteral("join-invite"),
                         screen("join/InviteAcceptanceScreen.qml"), {}, {}};
    if (container) {
        // The token comes from the path and the flag from the query of the same address, so both
        // are fixed when the page is opened.
        join.viewModel = [container](const RouteMatch& match) -> QObject* {
            return new InviteAcceptanceViewModel(
                inviteAcceptanceDependencies(*container), teamNavigation(container->router()),
                match.params.value(QStringLiteral("token")), hasAutoJoinFlag(match.address));
        };
    }
    table.add(std::move(join));

    // The team pages are pushed by the workspace switcher, the profile and the create page.
    RouteDefinition create{createTeamLocation(), QStringLiteral("team-create"),
                           screen("team/CreateTeamScreen.qml"), {}, {}};
    if (container) {
        create.viewModel = [container](const RouteMatch&) -> QObject* {
            return new CreateTeamViewModel(createTeamDependencies(*container), teamNavigation(container->router()));
        };
    }
    table.add(std::move(create));

    RouteDefinition settings{QStringLiteral("/team/:id/settings"), QStringLiteral("team-settings"),
                             screen("team/TeamSettingsScreen.qml"), {}, {}};
    if (container) {
        // For "/team/7/settings?name=Blue%20Team&nudge=1" the view model gets "7", "Blue Team" and
        // true. Only the exact text "1" turns the nudge on; "nudge=true" or no such key gives
        // false.
        settings.viewModel = [container](const RouteMatch& match) -> QObject* {
            return new TeamSettingsViewModel(
                teamSettingsDependencies(*container), teamNavigation(container->router()),
                match.params.value(QStringLiteral("id")), queryValue(match, QStringLiteral("name")),
                queryValue(match, QStringLiteral("nudge")) == QLatin1String("1"));
        };
    }
    table.add(std::move(settings));
}

} // namespace qm
