#include "app/router_navigator.h"

#include "app/router.h"

namespace qm {

RouterNavigator::RouterNavigator(Router& router) : m_router(router), m_page(router.topPage()) {}

bool RouterNavigator::canPop() const {
    return m_router.canPop();
}
void RouterNavigator::pop() {
    // One made before any page was shown belongs to none.
    if (m_page == 0)
        m_router.pop();
    else
        m_router.popPage(m_page);
}
void RouterNavigator::go(const QString& location) {
    m_router.go(location);
}
void RouterNavigator::push(const QString& location, const QVariant& extra) {
    m_router.push(location, extra);
}

} // namespace qm
