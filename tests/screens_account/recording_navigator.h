/*
 * Turns navigation calls into lines of text kept in call order.
 */
#pragma once

#include "presentation/base/navigator.h"

#include <QStringList>

namespace qmtest {

// Records where the screens went: "go /", "push /profile/account-link google", "pop".
class RecordingNavigator final : public qm::Navigator {
public:
    bool poppable = false;
    QStringList calls;

    bool canPop() const override { return poppable; }
    // Recorded even while poppable is false, and leaves that flag unchanged.
    void pop() override { calls << QStringLiteral("pop"); }
    void go(const QString& location) override { calls << QStringLiteral("go ") + location; }
    void push(const QString& location, const QVariant& extra) override {
        // A valid extra without a string form still leaves a trailing space.
        calls << (QStringLiteral("push ") + location + (extra.isValid() ? QLatin1Char(' ') + extra.toString() : QString()));
    }
};

} // namespace qmtest
