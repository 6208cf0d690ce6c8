#include "app/routes/screen_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/routes/home_factory.h"
#include "core/config/app_flavor.h"
#include "core/utils/app_logger.h"
#include "presentation/view_models/home/home_view_model.h"

namespace qm {

void addHomeRoutes(RouteTable& table, AppContainer* container) {
    const bool develop = AppFlavor::isDevelopment();
    std::function<QObject*(const RouteMatch&)> viewModel;
    if (container) {
        viewModel = [container](const RouteMatch&) -> QObject* {
            try {
                return makeHomeViewModel(*container).release();
            } catch (...) {
                // Without the library's state (no account side, no database) the page shows the name alone.
                AppLogger::error(QStringLiteral("Home screen state unavailable"), QStringLiteral("HomeScreen"),
                                 {std::current_exception(), {}, {}, {}});
                return nullptr;
            }
        };
    }
    // The home menu never offers the theme gallery: it is a developer's page, not the person's.
    table.add({QStringLiteral("/"), QStringLiteral("home"),
               QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/home/HomePage.qml")),
               [](const RouteMatch&) { return QVariantMap{{QStringLiteral("showThemeGallery"), false}}; }, viewModel});
    // Develop builds carry a page of every themed control, to check both themes by eye: reached by its
    // address ("/dev/theme-gallery").
    if (develop) {
        table.add({QStringLiteral("/dev/theme-gallery"),
                   QStringLiteral("themeGallery"),
                   QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/app/ThemeGalleryPage.qml")),
                   {},
                   {}});
    }
}

} // namespace qm
