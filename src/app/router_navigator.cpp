#include "app/router_navigator.h"

#include "app/router.h"

namespace qm {

bool RouterNavigator::canPop() const {
    return m_router.canPop();
}
void RouterNavigator::pop() {
    m_router.pop();
}
void RouterNavigator::go(const QString& location) {
    m_router.go(location);
}
void RouterNavigator::push(const QString& location, const QVariant& extra) {
    m_router.push(location, extra);
}

} // namespace qm
