#pragma once

#include "app/app_backend_services.h"
#include "app/router.h"
#include "data/sync/sync_logger_service.h"
#include "presentation/state/sync_status_state.h"
#include "support/container_fixture.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

namespace qmtest {

// The pages the router shows: without a window to own their view models, the test owns them, and they go
// before the container whose services they follow.
class ShownPages {
public:
    void follow(qm::Router& router) {
        QObject::connect(&router, &qm::Router::pageRequested, &router,
                         [this](qm::Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                             if (QObject* page = properties.value(QStringLiteral("viewModel")).value<QObject*>())
                                 m_pages.emplace_back(page);
                         });
    }
    // The view model of the page shown last.
    QObject* last() const { return m_pages.empty() ? nullptr : m_pages.back().get(); }
    void clear() { m_pages.clear(); }

private:
    std::vector<std::unique_ptr<QObject>> m_pages;
};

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
