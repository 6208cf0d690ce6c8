#pragma once

#include "domain/entities/user_entity.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace qm {

class Clock;

// After a browser sign-in the hosted session and the application's current user do not become visible at
// the same moment: this waits for both. Up to 75 rounds of 20 ms for the application to count the user as
// signed in; then, when the account names a real (non-guest) user, up to 50 more; then one last look.
// NetworkException "Sign-in succeeded but the app session is not ready. Please try again." when the
// application still has nobody signed in.
struct SignInSessionCheck {
    static constexpr int kFirstRounds = 75;
    static constexpr int kSecondRounds = 50;
    static constexpr std::chrono::milliseconds kStep{20};

    std::function<bool()> isAuthenticated;
    std::function<QCoro::Task<std::optional<UserEntity>>()> getCurrentUser;
    Clock* clock = nullptr;

    QCoro::Task<void> run() const;
};

QString sessionNotReadyMessage();

} // namespace qm
