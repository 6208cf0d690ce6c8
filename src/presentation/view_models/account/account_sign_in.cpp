#include "presentation/view_models/account/account_sign_in.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/view_models/account/sign_in_session_check.h"

namespace qm {

QCoro::Task<void> AccountSignIn::signIn(Method method) const {
    // Copies: the screen that started the sign-in may close while it runs.
    AuthActions* actions = auth;
    SignInSessionCheck check{isAuthenticated,
                             [actions]() { return actions->getCurrentUser(); }, clock};
    if (method == Method::google)
        co_await actions->signInWithGoogle(false); // the corporate route is never chosen on the desktop
    else
        co_await actions->signInWithApple();
    co_await check.run();
}

void AccountSignIn::reportFailure(const std::exception_ptr& error, Prompter& prompter) const {
    if (!lastError->recordFailure(error))
        return;
    SnackBarMessage message;
    message.text = L10n::instance().current().authSignInError(lastError->text());
    message.isError = true;
    prompter.showSnackBar(std::move(message));
}

} // namespace qm
