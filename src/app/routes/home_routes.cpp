#include "app/routes/screen_routes.h"

#include "app/route_table.h"
#include "core/config/app_flavor.h"

namespace qm {

void addHomeRoutes(RouteTable& table, AppContainer* container) {
    Q_UNUSED(container);
    const bool develop = AppFlavor::isDevelopment();
    table.add({QStringLiteral("/"), QStringLiteral("home"),
               QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/app/StartPage.qml")),
               [develop](const RouteMatch&) { return QVariantMap{{QStringLiteral("showThemeGallery"), develop}}; },
               {}});
    // Develop builds carry a page of every themed control, to check both themes by eye.
    if (develop) {
        table.add({QStringLiteral("/dev/theme-gallery"),
                   QStringLiteral("themeGallery"),
                   QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/app/ThemeGalleryPage.qml")),
                   {},
                   {}});
    }
}

} // namespace qm
