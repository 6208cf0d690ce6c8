/*
 * Polls the injected sign-in check until it holds, with a lookup of the current user between two
 * polling phases. Returning normally means signed in; otherwise the coroutine throws.
 */
#include "presentation/view_models/account/sign_in_session_check.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/utils/clock.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

namespace qm {

QString sessionNotReadyMessage() {
    return L10n::instance().current().authSessionNotReady();
}

QCoro::Task<void> SignInSessionCheck::run() const {
    // Copies: the caller's object may be gone after the first wait.
    const std::function<bool()> authenticated = isAuthenticated;
    const auto currentUser = getCurrentUser;
    Clock* const time = clock;
    for (int round = 0; round < kFirstRounds; ++round) {
        // The wait comes before the look, so even an immediate success takes one step. The first
        // phase lasts about 75 × 20 ms = 1.5 s.
        co_await sleepFor(*time, kStep);
        if (authenticated())
            co_return;
    }
    try {
        const std::optional<UserEntity> user = co_await currentUser();
        if (user && !user->isGuest()) {
            for (int round = 0; round < kSecondRounds; ++round) {
                co_await sleepFor(*time, kStep);
                if (authenticated())
                    co_return;
            }
        }
    } catch (...) {
        // An expected failure of the lookup still gets the last look below; others reach the
        // caller.
        if (!isExpectedFailure(std::current_exception()))
            throw;
    }
    if (authenticated())
        co_return;
    throw NetworkException(catalogueMessage(&AppLocalizations::authSessionNotReady));
}

} // namespace qm
