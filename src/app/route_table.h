#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

namespace qm {

class AppContainer;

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
    // The page's view model, made for each navigation and handed to the page as its "viewModel" property; the
    // page owns it from then on (it is destroyed with the page). Empty for a page without one.
    std::function<QObject*(const RouteMatch&)> viewModel;
};

class RouteTable {
public:
    RouteTable& add(RouteDefinition route);
    std::optional<RouteMatch> match(const QUrl& address) const;
    // The page and properties of a match.
    QVariantMap propertiesFor(const RouteMatch& match) const;
    // A new view model for a match (null when its route has none); the caller owns it.
    QObject* viewModelFor(const RouteMatch& match) const;
    bool isEmpty() const { return m_routes.isEmpty(); }
    // Every route, in the order they match.
    const QList<RouteDefinition>& routes() const { return m_routes; }

    // The application's routes: only those whose screens exist are registered. Without a container the
    // routes still match, but their pages get no view model (for tests of the table itself).
    static RouteTable application(AppContainer* container = nullptr);

private:
    QList<RouteDefinition> m_routes;
};

} // namespace qm
