#pragma once

#include "presentation/view_models/account/sign_in_diagnostics.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace qm {

class Navigator;
class AuthActions;
class BrowserSignInHandoff;
class Clock;
class LastAuthSignInErrorNotifier;
class Prompter;

// What the sign-in screen and the sign-in buttons of the account hub share: the account's actions, the
// last sign-in error, whether the application counts someone as signed in, and the router.
struct AccountSignIn {
    AuthActions* auth = nullptr;
    LastAuthSignInErrorNotifier* lastError = nullptr;
    std::function<bool()> isAuthenticated;
    Clock* clock = nullptr;
    std::shared_ptr<Navigator> navigator;
    // The facts of the diagnostics sheet at the moment they are asked for.
    std::function<SignInDiagnostics()> diagnostics;
    // Whether the sign-in page is still the page shown. Once the user counts as signed in the router may
    // already have left it; the sign-in then navigates no further. Unset: the page is taken as shown.
    std::function<bool()> onSignInPage;
    // The product's public web site ("https://…"); empty when none is configured.
    QString websiteUrl;
    // Where a sign-in's address goes when no browser could be opened for it (none: the sign-in fails then).
    QPointer<BrowserSignInHandoff> browserHandoff;

    enum class Method { none, google, apple };

    // Signs in with `method` and waits until the application session is ready; throws on failure. While it
    // runs, an address that no browser could be opened for is handed to `browserHandoff`.
    QCoro::Task<void> signIn(Method method) const;
    // After a failed sign-in: keeps the message for the diagnostics sheet and shows "Sign-in failed: …" on
    // the error colour, unless the user cancelled (then nothing is shown).
    void reportFailure(const std::exception_ptr& error, Prompter& prompter) const;
};

// The user's own sign-out, from the profile or the card of sign-in methods: asks first, then signs out and
// goes home; a failure is logged and shown on the error colour. Once `page` (the asking view model) is gone,
// nothing more is done. True when the user was signed out. `started`, when given, runs once the user has
// confirmed, just before the sign-out goes to the server.
QCoro::Task<bool> confirmAndSignOut(QPointer<QObject> page, AuthActions* auth,
                                    std::shared_ptr<Navigator> navigator, Prompter* prompter,
                                    std::function<void()> started = {});

} // namespace qm
