/*
 * Matches an address against path patterns and turns the match into a page's properties and view
 * model. A table is filled through add(), match() then returns a RouteMatch carrying the route's
 * name, and propertiesFor() and viewModelFor() find the route again by that name. Names therefore
 * have to be unique: with a duplicate, the first route's functions would answer for both.
 */
#include "app/route_table.h"

#include "app/routes/screen_routes.h"

namespace qm {

RouteTable& RouteTable::add(RouteDefinition route) {
    m_routes.append(std::move(route));
    return *this;
}

std::optional<RouteMatch> RouteTable::match(const QUrl& address) const {
    const QString path = address.path(QUrl::FullyDecoded);
    // Empty parts are dropped, so "/link/7/" and "/link//7" have the same two segments as
    // "/link/7", and "/" has none.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (const RouteDefinition& route : m_routes) {
        const QStringList pattern = route.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pattern.size() != segments.size())
            continue;
        // Made anew for each route, so a pattern that fails halfway leaves no parameters behind
        // for the next one.
        QHash<QString, QString> params;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            // The pattern "/link/:id" against "/link/7" compares "link" literally and stores "7"
            // under "id".
            if (pattern[i].startsWith(QLatin1Char(':')))
                params.insert(pattern[i].mid(1), segments[i]);
            else
                matches = pattern[i] == segments[i];
        }
        // The extra object stays empty here; Router::show() fills it in.
        if (matches)
            return RouteMatch{route.name, route.page, params, address, {}};
    }
    return std::nullopt;
}

QVariantMap RouteTable::propertiesFor(const RouteMatch& match) const {
    for (const RouteDefinition& route : m_routes) {
        if (route.name == match.name)
            return route.properties ? route.properties(match) : QVariantMap{};
    }
    return {};
}

QObject* RouteTable::viewModelFor(const RouteMatch& match) const {
    for (const RouteDefinition& route : m_routes) {
        if (route.name == match.name)
            return route.viewModel ? route.viewModel(match) : nullptr;
    }
    return nullptr;
}

RouteTable RouteTable::application(AppContainer* container) {
    // The routes of each area of screens, in the order they match: "/link/new" before "/link/:id".
    RouteTable table;
    addHomeRoutes(table, container);
    addLinkEditorRoutes(table, container);
    addLinkDetailRoutes(table, container);
    addLibraryRoutes(table, container);
    addAccountRoutes(table, container);
    addTeamRoutes(table, container);
    addSettingsRoutes(table, container);
    addDiagnosticsRoutes(table, container);
    return table;
}

} // namespace qm
