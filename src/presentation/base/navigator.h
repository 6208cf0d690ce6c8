#pragma once

#include <QString>
#include <QVariant>

namespace qm {

// Moving between pages as the screens see it; the application's router implements it, tests record the calls.
class Navigator {
public:
    virtual ~Navigator();
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void go(const QString& location) = 0;
    virtual void push(const QString& location, const QVariant& extra = {}) = 0;
};

} // namespace qm
