#include "app/route_table.h"

#include "core/config/app_flavor.h"

namespace qm {

RouteTable& RouteTable::add(RouteDefinition route) {
    m_routes.append(std::move(route));
    return *this;
}

std::optional<RouteMatch> RouteTable::match(const QUrl& address) const {
    const QString path = address.path(QUrl::FullyDecoded);
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (const RouteDefinition& route : m_routes) {
        const QStringList pattern = route.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pattern.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            if (pattern[i].startsWith(QLatin1Char(':')))
                params.insert(pattern[i].mid(1), segments[i]);
            else
                matches = pattern[i] == segments[i];
        }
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

RouteTable RouteTable::application() {
    // Screens register here as they are built, in the route order of the application:
    // "/", "/link/new", "/link/:id", "/link/:id/edit", "/search", "/categories", "/filter", "/settings",
    // "/auth",
    // "/account", "/account/export-import", "/profile", "/profile/account-link", ".../confirm",
    // ".../progress",
    // "/sync/conflicts", "/sync/debug-log", "/device-pairing", "/join/:token" (the join screen is given the
    // token and `autoJoinRequested`; it still asks the user once before joining).
    RouteTable table;
    const bool develop = AppFlavor::isDevelopment();
    table.add({QStringLiteral("/"), QStringLiteral("home"),
               QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/app/StartPage.qml")), [develop](const RouteMatch&) {
                   return QVariantMap{{QStringLiteral("showThemeGallery"), develop}};
               }});
    // Develop builds carry a page of every themed control, to check both themes by eye.
    if (develop) {
        table.add({QStringLiteral("/dev/theme-gallery"),
                   QStringLiteral("themeGallery"),
                   QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/app/ThemeGalleryPage.qml")),
                   {}});
    }
    return table;
}

} // namespace qm
