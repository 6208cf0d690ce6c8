#pragma once

#include "app/app_backend_services.h"
#include "data/sync/sync_logger_service.h"
#include "presentation/state/sync_status_state.h"
#include "support/container_fixture.h"

#include <QTest>

namespace qmtest {

// Ends the container the way the application ends: once the sync has stopped and its log has been sent, so
// that no request still on its way reaches the account's client after the fixture destroyed it.
inline void endContainer(ContainerFixture& fx) {
    fx.until([&] {
        qm::AppContainer& container = fx.container();
        return !container.syncStatus().syncing() && !container.backend().syncLogger().isFlushing();
    }, 10000);
    fx.dispose();
    QTest::qWait(100);
}

} // namespace qmtest
