#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

namespace qm {

// A matched navigation: the route, its path parameters, the query and the extra object it was given.
struct RouteMatch {
    QString name;
    QUrl page;
    QHash<QString, QString> params;
    QUrl address;
    QVariant extra;
};

// A named path route: "/link/:id" style patterns, matched in the order added (the first match wins). The
// properties function turns a match into what the page is given.
struct RouteDefinition {
    QString path;
    QString name;
    QUrl page;
    std::function<QVariantMap(const RouteMatch&)> properties;
};

class RouteTable {
public:
    RouteTable& add(RouteDefinition route);
    std::optional<RouteMatch> match(const QUrl& address) const;
    // The page and properties of a match.
    QVariantMap propertiesFor(const RouteMatch& match) const;
    bool isEmpty() const { return m_routes.isEmpty(); }

    // The application's routes: only those whose screens exist are registered.
    static RouteTable application();

private:
    QList<RouteDefinition> m_routes;
};

} // namespace qm
