/*
 * Registers the link editor's two routes, which open the same QML page and differ in what
 * makeLinkEditor receives. The add route passes no link id and a prefill read from the match's
 * extra; the edit route passes the id from the address and no prefill.
 */
#include "app/routes/screen_routes.h"

#include "app/route_table.h"
#include "app/routes/link_editor_factory.h"
#include "presentation/view_models/link_editor/link_editor_prefill.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"

namespace qm {

namespace {

const QUrl kEditorPage(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/link_editor/LinkEditorScreen.qml"));

} // namespace

void addLinkEditorRoutes(RouteTable& table, AppContainer* container) {
    std::function<QObject*(const RouteMatch&)> addModel;
    std::function<QObject*(const RouteMatch&)> editModel;
    if (container) {
        addModel = [container](const RouteMatch& match) -> QObject* {
            return makeLinkEditor(*container, std::nullopt, prefillFromVariant(match.extra));
        };
        // For "/link/42/edit" the editor gets "42". The lambda keeps the raw container pointer, so
        // the container has to outlive it.
        editModel = [container](const RouteMatch& match) -> QObject* {
            return makeLinkEditor(*container, match.params.value(QStringLiteral("id")), std::nullopt);
        };
    }
    table.add({QStringLiteral("/link/new"), QStringLiteral("link-add"), kEditorPage, {}, addModel});
    table.add({QStringLiteral("/link/:id/edit"), QStringLiteral("link-edit"), kEditorPage, {}, editModel});
}

} // namespace qm
