#include "app/routes/screen_routes.h"

#include "app/route_table.h"

namespace qm {

void addAccountRoutes(RouteTable& table, AppContainer* container) {
    Q_UNUSED(table);
    Q_UNUSED(container);
}

} // namespace qm
