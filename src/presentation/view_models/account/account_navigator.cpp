/*
 * Passes each navigation call straight to the router held by reference, adding no check or state
 * of its own, so the router alone decides its effect.
 */
#include "presentation/view_models/account/account_navigator.h"

#include "app/router.h"

namespace qm {

AccountNavigator::~AccountNavigator() = default;

bool RouterAccountNavigator::canPop() const {
    return m_router.canPop();
}
void RouterAccountNavigator::pop() {
    m_router.pop();
}
void RouterAccountNavigator::go(const QString& location) {
    m_router.go(location);
}
void RouterAccountNavigator::push(const QString& location, const QVariant& extra) {
    m_router.push(location, extra);
}

} // namespace qm
