#pragma once

#include "presentation/base/navigator.h"

namespace qm {

class Router;

// The screens' navigation over the application's router; the router outlives every screen. Made with a page's
// view model, it belongs to the page on top then: its pop closes that page only, never one shown over it.
class RouterNavigator final : public Navigator {
public:
    explicit RouterNavigator(Router& router);
    bool canPop() const override;
    void pop() override;
    void go(const QString& location) override;
    void push(const QString& location, const QVariant& extra = {}) override;

private:
    Router& m_router;
    quint64 m_page;
};

} // namespace qm
