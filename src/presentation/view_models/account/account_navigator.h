#pragma once

#include <QString>
#include <QVariant>

namespace qm {

class Router;

// The router as the account screens use it; tests record the calls instead.
class AccountNavigator {
public:
    virtual ~AccountNavigator();
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void go(const QString& location) = 0;
    virtual void push(const QString& location, const QVariant& extra = {}) = 0;
};

// The application's router; the router outlives every screen.
class RouterAccountNavigator final : public AccountNavigator {
public:
    explicit RouterAccountNavigator(Router& router) : m_router(router) {}
    bool canPop() const override;
    void pop() override;
    void go(const QString& location) override;
    void push(const QString& location, const QVariant& extra = {}) override;

private:
    Router& m_router;
};

} // namespace qm
