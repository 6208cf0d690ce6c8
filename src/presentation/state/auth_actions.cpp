/*
 * Hands account operations to the repository and, for the screens, wraps them into busy actions
 * that report by signal. A start method refuses while m_busy is set; otherwise it sets the flag
 * and launches a coroutine, runSignIn() or runBusy(), without waiting for it. That coroutine
 * catches a failure, checks that the object still exists, clears the flag and only then emits the
 * outcome. The task operations themselves neither look at the flag nor change it.
 */
#include "presentation/state/auth_actions.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/auth_repository.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"

#include <QPointer>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"AuthActions"_s;

// The pointer must hold an exception, since std::rethrow_exception does not accept null.
QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.message();
    } catch (...) {
        return errorText(error);
    }
}

} // namespace

AuthActions::AuthActions(AuthRepository& repository, LastAuthSignInErrorNotifier* lastError,
                         BeforeSignOut beforeSignOut, QObject* parent)
    : QObject(parent), m_repository(repository), m_lastError(lastError),
      m_beforeSignOut(std::move(beforeSignOut)) {}

QCoro::Task<UserEntity> AuthActions::signInWithGoogle(bool corporateNetwork) {
    Q_UNUSED(corporateNetwork)
    return m_repository.signInWithGoogle();
}

QCoro::Task<UserEntity> AuthActions::signInWithApple() {
    return m_repository.signInWithApple();
}

QCoro::Task<void> AuthActions::signOut() {
    // The hook is awaited first, so the sign-out takes as long as the hook does, and an exception
    // from it would skip the repository call.
    if (m_beforeSignOut)
        co_await m_beforeSignOut();
    co_await m_repository.signOut();
}

void AuthActions::cancelPendingSignIn() {
    m_repository.cancelPendingSignIn();
}

QCoro::Task<void> AuthActions::deleteAccount() {
    return m_repository.deleteAccount();
}

QCoro::Task<std::optional<UserEntity>> AuthActions::getCurrentUser() {
    return m_repository.getCurrentUser();
}

void AuthActions::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

bool AuthActions::startGoogleSignIn(bool corporateNetwork) {
    return startSignIn(Attempt::google, corporateNetwork);
}

bool AuthActions::startAppleSignIn() {
    return startSignIn(Attempt::apple, false);
}

bool AuthActions::startSignIn(Attempt attempt, bool corporateNetwork) {
    if (m_busy)
        return false;
    // Set before the coroutine is called: its body runs at once up to the first suspension and may
    // already clear the flag again.
    setBusy(true);
    if (m_lastError)
        m_lastError->clear();
    runSignIn(attempt, corporateNetwork);
    return true;
}

QCoro::Task<void> AuthActions::runSignIn(Attempt attempt, bool corporateNetwork) {
    const QPointer<AuthActions> self(this);
    std::optional<UserEntity> user;
    std::exception_ptr failure;
    try {
        if (attempt == Attempt::google)
            user = co_await signInWithGoogle(corporateNetwork);
        else
            user = co_await signInWithApple();
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may be gone after the await, so this test has to come before the first use of a
    // member.
    if (!self)
        co_return;
    // Cleared before the outcome is emitted, so a handler of that signal can start the next
    // action.
    setBusy(false);
    // Exactly one of user and failure is set here, so the code after this branch can use failure
    // without a null test.
    if (user) {
        Q_EMIT signedIn(user->id());
        co_return;
    }
    AppLogger::log(u"Sign-in failed: "_s + errorText(failure), kTag);
    // recordFailure() tells whether the failure counts as an error; without a notifier, a cancel
    // is recognised from the error text instead.
    const bool kept = m_lastError ? m_lastError->recordFailure(failure)
                                  : !LastAuthSignInErrorNotifier::isCancellation(errorText(failure));
    if (kept)
        Q_EMIT signInFailed(messageOf(failure));
    else
        Q_EMIT signInCanceled();
}

bool AuthActions::startSignOut() {
    if (m_busy)
        return false;
    setBusy(true);
    runBusy(&AuthActions::signOut, &AuthActions::signedOut, &AuthActions::signOutFailed, u"Sign-out"_s);
    return true;
}

bool AuthActions::startDeleteAccount() {
    if (m_busy)
        return false;
    setBusy(true);
    // Deletion goes straight to the repository: unlike signOut(), it does not run the
    // m_beforeSignOut hook.
    runBusy(&AuthActions::deleteAccount, &AuthActions::accountDeleted, &AuthActions::deleteAccountFailed,
            u"Account deletion"_s);
    return true;
}

QCoro::Task<void> AuthActions::runBusy(QCoro::Task<void> (AuthActions::*step)(), void (AuthActions::*done)(),
                                       void (AuthActions::*failed)(const QString&), QString what) {
    const QPointer<AuthActions> self(this);
    std::exception_ptr failure;
    try {
        co_await (this->*step)();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (!failure) {
        Q_EMIT (this->*done)();
        co_return;
    }
    AppLogger::log(what + u" failed: "_s + errorText(failure), kTag);
    Q_EMIT (this->*failed)(messageOf(failure));
}

} // namespace qm
