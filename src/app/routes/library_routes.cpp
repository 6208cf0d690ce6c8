/*
 * Registers the search, filter and category management pages. Their factories all pass through
 * viewModelOf, which builds on demand and turns an exception from the container into a logged
 * error and a null view model. Search and filter both draw on the container's link list state,
 * filter and categories on its tag and category state.
 */
#include "app/routes/screen_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/router.h"
#include "app/router_navigator.h"
#include "app/routes/link_card_sources.h"
#include "app/theme/theme_color_roles.h"
#include "core/utils/app_logger.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/library/category_management_view_model.h"
#include "presentation/view_models/library/filter_view_model.h"
#include "presentation/view_models/library/search_view_model.h"
#include "presentation/widgets/link/windowed_link_model.h"

namespace qm {

namespace {

// Both arguments are filled in one pass: "search" and "SearchScreen" give
// .../screens/search/SearchScreen.qml.
QUrl pageOf(const char* screen, const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/%1/%2.qml")
                    .arg(QLatin1String(screen), QLatin1String(file)));
}

// A view model whose state cannot be built (no account or database yet) leaves the page without one: the
// router shows its fallback page, and the failure is logged.
template <typename Make> std::function<QObject*(const RouteMatch&)> viewModelOf(AppContainer* container, Make make) {
    // No container means an empty function, which differs from a factory that runs and fails.
    if (!container)
        return {};
    return [container, make](const RouteMatch&) -> QObject* {
        // The container's accessors may throw while they build a state on first use; the exception
        // must not travel on into the router.
        try {
            return make(*container);
        } catch (...) {
            // std::current_exception() holds the failure only inside this handler, so it is
            // captured here for the log.
            AppLogger::error(QStringLiteral("Library screen could not be made"), QStringLiteral("Router"),
                             {std::current_exception(), {}, {}, {}});
            return nullptr;
        }
    };
}

} // namespace

void addLibraryRoutes(RouteTable& table, AppContainer* container) {
    table.add({QStringLiteral("/search"), QStringLiteral("search"), pageOf("search", "SearchScreen"), {},
               viewModelOf(container, [](AppContainer& c) -> QObject* {
                   // Display preferences are optional for search, hence their own try: a failure
                   // leaves a null pointer and the page still opens. A failure of the link list
                   // state below goes to the outer handler and costs the page its view model.
                   DisplayPreferences* display = nullptr;
                   try {
                       display = &c.displayPreferences();
                   } catch (...) {
                       // The list layout then stays the default one.
                   }
                   auto* vm = new SearchViewModel(c.screenServices(), c.linkListState(), display,
                                                  std::make_shared<RouterNavigator>(c.router()));
                   // Gives the result cards what their rows lack, such as the active workspace and
                   // the categories.
                   vm->followCardContext(linkCardSources(c));
                   // The found links' ages move on with the application's clock, as home's do.
                   vm->windowedResults()->setClock(&c.clock());
                   return vm;
               })});
    table.add({QStringLiteral("/filter"), QStringLiteral("filter"), pageOf("filter", "FilterScreen"), {},
               viewModelOf(container, [](AppContainer& c) -> QObject* {
                   // The filter, the private-only choice and the sort order have to come from one
                   // and the same list state.
                   LinkListState& lists = c.linkListState();
                   return new FilterViewModel(
                       c.screenServices(), {lists.filter(), lists.privateOnly(), lists.sort(), c.tagCategoryState()},
                       std::make_shared<RouterNavigator>(c.router()));
               })});
    table.add({QStringLiteral("/categories"), QStringLiteral("categories"),
               pageOf("categories", "CategoryManagementScreen"), {},
               viewModelOf(container, [](AppContainer& c) -> QObject* {
                   return new CategoryManagementViewModel(c.screenServices(), c.tagCategoryState(),
                                                          ThemeColorRoles::instance());
               })});
}

} // namespace qm
