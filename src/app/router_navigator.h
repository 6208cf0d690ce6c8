#pragma once

#include "presentation/base/navigator.h"

namespace qm {

class Router;

// The screens' navigation over the application's router; the router outlives every screen.
class RouterNavigator final : public Navigator {
public:
    explicit RouterNavigator(Router& router) : m_router(router) {}
    bool canPop() const override;
    void pop() override;
    void go(const QString& location) override;
    void push(const QString& location, const QVariant& extra = {}) override;

private:
    Router& m_router;
};

} // namespace qm
