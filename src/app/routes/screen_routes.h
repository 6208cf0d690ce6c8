#pragma once

namespace qm {

class AppContainer;
class RouteTable;

// Each area of screens adds its routes in its own file. `container` is null for a table built only to be
// matched (tests of the table): routes are added all the same, without view models.
void addHomeRoutes(RouteTable& table, AppContainer* container);        // "/" and the develop pages
void addLinkEditorRoutes(RouteTable& table, AppContainer* container);  // "/link/new", "/link/:id/edit"
void addLinkDetailRoutes(RouteTable& table, AppContainer* container);  // "/link/:id"
void addLibraryRoutes(RouteTable& table, AppContainer* container);     // "/search", "/filter", "/categories"
void addAccountRoutes(RouteTable& table, AppContainer* container);     // "/auth", "/account", "/profile"...
void addTeamRoutes(RouteTable& table, AppContainer* container);        // "/join/:token", team pages
void addSettingsRoutes(RouteTable& table, AppContainer* container);    // "/settings", "/account/export-import"
void addDiagnosticsRoutes(RouteTable& table, AppContainer* container); // "/sync/conflicts", "/sync/debug-log", "/device-pairing"

} // namespace qm
