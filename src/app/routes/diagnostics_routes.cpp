/*
 * Registers the sync conflicts, debug log and device pairing pages. Each definition starts without
 * a view model, gets its factory if there is a container, and is then moved into the table, so the
 * three addresses exist in both cases. The factories fetch their services from the container when
 * they run, not at registration.
 */
#include "app/routes/screen_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/router.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/mobile_api_client.h"
#include "presentation/base/screen_services.h"
#include "presentation/view_models/diagnostics/device_pairing_view_model.h"
#include "presentation/view_models/diagnostics/local_dev_diag_log_view_model.h"
#include "presentation/view_models/diagnostics/sync_conflicts_view_model.h"

#include <QUrlQuery>

namespace qm {

namespace {
QUrl page(const char* name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/%1").arg(QLatin1String(name)));
}
} // namespace

void addDiagnosticsRoutes(RouteTable& table, AppContainer* container) {
    RouteDefinition conflicts{QStringLiteral("/sync/conflicts"), QStringLiteral("sync-conflicts"),
                              page("sync/SyncConflictsPage.qml"), {}, {}};
    RouteDefinition log{QStringLiteral("/sync/debug-log"), QStringLiteral("sync-debug-log"),
                        page("diagnostics/LocalDevDiagLogPage.qml"), {}, {}};
    RouteDefinition pairing{QStringLiteral("/device-pairing"), QStringLiteral("device-pairing"),
                            page("pairing/DevicePairingPage.qml"), {}, {}};
    // Without a container the three pages keep their empty factories.
    if (container) {
        conflicts.viewModel = [container](const RouteMatch&) -> QObject* {
            const ScreenServices& services = container->screenServices();
            return new SyncConflictsViewModel(container->syncConflicts(), container->conflictActions(),
                                              services.prompter(), services.platform());
        };
        log.viewModel = [container](const RouteMatch&) -> QObject* {
            const ScreenServices& services = container->screenServices();
            // The route is there whether or not the log is enabled; the view model is told which,
            // as of the moment the page is made.
            return new LocalDevDiagLogViewModel({LocalDevDiagLog::instance(), LocalDevDiagLog::isEnabled(),
                                                 container->clock(), services.fileShareSheet()},
                                                services.prompter(), services.platform());
        };
        pairing.viewModel = [container](const RouteMatch& match) -> QObject* {
            const ScreenServices& services = container->screenServices();
            // The verify closure below copies this shared pointer, which keeps the client alive as
            // long as the view model may still post a code.
            std::shared_ptr<MobileApiClient> api = container->mobileApiClient();
            // Read once now and kept by the closing closure: asked for later, the top page could
            // be another one opened in the meantime.
            const quint64 shownPage = container->router().topPage();
            // The last field is the pairing session from the address's query, with percent
            // sequences decoded: session=a%2Fb gives "a/b". An address without that parameter
            // gives an empty string.
            DevicePairingViewModel::Dependencies dependencies{
                [api](QString sessionId, QString code) { return api->postPairingVerify(sessionId, code); },
                container->clock(),
                [container, shownPage] {
                    // Back to where the user came from (closing this page only); opened from an address, home.
                    Router& router = container->router();
                    // With nothing beneath this page a pop would leave no page to show, so the
                    // router goes to the home address instead.
                    if (router.canPop())
                        router.popPage(shownPage);
                    else
                        router.go(QStringLiteral("/"));
                },
                QUrlQuery(match.address).queryItemValue(QStringLiteral("session"), QUrl::FullyDecoded)};
            return new DevicePairingViewModel(std::move(dependencies), services.prompter(), services.platform());
        };
    }
    // The definitions are moved from here on, so a factory has to be assigned before this point.
    table.add(std::move(conflicts));
    table.add(std::move(log));
    table.add(std::move(pairing));
}

} // namespace qm
