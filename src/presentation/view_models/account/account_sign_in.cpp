#include "presentation/view_models/account/account_sign_in.h"

#include "core/errors/error_text.h"
#include "domain/repositories/auth_repository.h"
#include "core/utils/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/base/navigator.h"
#include "presentation/view_models/account/sign_in_session_check.h"

namespace qm {

namespace {

// The sign-in stopped waiting for its browser's answer while that browser flow stays open.
bool waitLapsed(const std::exception_ptr& failure) {
    std::exception_ptr error = failure;
    for (int depth = 0; error && depth < 8; ++depth) {
        try {
            std::rethrow_exception(error);
        } catch (const SignInTimedOutException&) {
            return true;
        } catch (const AppException& e) {
            error = e.cause();
        } catch (...) {
            return false;
        }
    }
    return false;
}

QString failureSentence(const std::function<QString()>& reason) {
    return L10n::instance().current().authSignInError(reason());
}

} // namespace

QCoro::Task<void> AccountSignIn::signIn(Method method) const {
    // Copies: the screen that started the sign-in may close while it runs.
    AuthActions* actions = auth;
    SignInSessionCheck check{isAuthenticated,
                             [actions]() { return actions->getCurrentUser(); }, clock};
    const QPointer<BrowserSignInHandoff> handoff = browserHandoff;
    const int ticket = handoff ? handoff->begin() : 0;
    std::exception_ptr failure;
    try {
        if (method == Method::google)
            co_await actions->signInWithGoogle(false); // the corporate route is never chosen on the desktop
        else
            co_await actions->signInWithApple();
        co_await check.run();
    } catch (...) {
        failure = std::current_exception();
    }
    // An address the person may still be opening by hand stays, and says why the wait ended: the callback
    // handed over later still signs in.
    if (handoff && failure && waitLapsed(failure))
        handoff->lapse(ticket, [reason = userErrorWording(failure)] { return failureSentence(reason); });
    else if (handoff)
        handoff->finish(ticket);
    if (failure)
        std::rethrow_exception(failure);
}

void AccountSignIn::reportFailure(const std::exception_ptr& error, Prompter& prompter) const {
    if (!lastError->recordFailure(error))
        return;
    // The sign-in page says it, beside the address, until the person acts: a notice would be gone too soon.
    if (browserHandoff && browserHandoff->lapsed())
        return;
    // The diagnostics keep the failure's own words; the screen shows its sentence of the catalogue, in the
    // language of the moment it is read.
    prompter.showSnackBar(wordedNotice([reason = userErrorWording(error)] { return failureSentence(reason); }, true));
}

QCoro::Task<bool> confirmAndSignOut(QPointer<QObject> page, AuthActions* auth,
                                    std::shared_ptr<Navigator> navigator, Prompter* prompter,
                                    std::function<void()> started) {
    ConfirmRequest request = wordedConfirm([](ConfirmRequest& r) {
        const AppLocalizations& texts = L10n::instance().current();
        r.title = texts.profileSignOut();
        r.message = texts.profileSignOutContent();
        r.confirmLabel = texts.profileSignOut();
        r.cancelLabel = texts.teamSettingsDissolveProgressCancel();
    });
    const bool confirmed = co_await prompter->confirm(std::move(request));
    if (!page || !confirmed)
        co_return false;
    if (started)
        started();
    std::exception_ptr failure;
    try {
        co_await auth->signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLogger::ErrorOptions options;
        options.error = failure;
        AppLogger::error(QStringLiteral("Sign-out failed"), QStringLiteral("ProfileScreen"), options);
    }
    if (!page)
        co_return !failure;
    if (failure) {
        prompter->showSnackBar(wordedNotice(
            [reason = userErrorWording(failure)] { return L10n::instance().current().profileSignOutError(reason()); },
            true));
        co_return false;
    }
    navigator->go(QStringLiteral("/"));
    co_return true;
}

} // namespace qm
