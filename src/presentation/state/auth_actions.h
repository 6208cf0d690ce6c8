#pragma once

#include "domain/entities/user_entity.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qm {

class AuthRepository;
class LastAuthSignInErrorNotifier;

// Sign-in, sign-out, account deletion and the session's user. The task operations hand on the repository's
// result and failures unchanged (NetworkException, SignInCanceledException, ValidationException) and keep
// no state; the authentication state changes only through the repository's stream.
//
// The start… invokables are the screens' form of the same operations: one attempt at a time, the
// last-error notifier cleared when a sign-in starts and set when it fails for another reason than a
// cancel, and the outcome reported by a signal; nothing escapes them.
class AuthActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The authentication actions belong to the application state")
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    // Runs before the repository's sign-out while the session still holds (the pending local changes are
    // pushed then); never throws.
    using BeforeSignOut = std::function<QCoro::Task<void>()>;

    AuthActions(AuthRepository& repository, LastAuthSignInErrorNotifier* lastError = nullptr,
                BeforeSignOut beforeSignOut = {}, QObject* parent = nullptr);

    // `corporateNetwork` names the route the screen chose; the desktop's browser sign-in goes through the
    // system proxy either way, so the flag changes nothing here.
    QCoro::Task<UserEntity> signInWithGoogle(bool corporateNetwork = false);
    QCoro::Task<UserEntity> signInWithApple();
    QCoro::Task<void> signOut();
    QCoro::Task<void> deleteAccount();
    QCoro::Task<std::optional<UserEntity>> getCurrentUser();
    // Ends a browser sign-in that waits for its callback as cancelled.
    void cancelPendingSignIn();

    bool isBusy() const { return m_busy; }

    // False (and nothing started) while another attempt runs.
    Q_INVOKABLE bool startGoogleSignIn(bool corporateNetwork = false);
    Q_INVOKABLE bool startAppleSignIn();
    Q_INVOKABLE bool startSignOut();
    Q_INVOKABLE bool startDeleteAccount();

Q_SIGNALS:
    void busyChanged();
    void signedIn(const QString& userId);
    // The user closed the sign-in: nothing to report.
    void signInCanceled();
    // The message is the one the last-error notifier keeps.
    void signInFailed(const QString& message);
    void signedOut();
    // The stored session is gone anyway; the message says what failed on the server.
    void signOutFailed(const QString& message);
    void accountDeleted();
    void deleteAccountFailed(const QString& message);

private:
    enum class Attempt { google, apple };
    bool startSignIn(Attempt attempt, bool corporateNetwork);
    QCoro::Task<void> runSignIn(Attempt attempt, bool corporateNetwork);
    // Runs one of the account's steps as the busy action: clears busy and reports the outcome by `done` or
    // `failed`, unless the actions are gone by then.
    QCoro::Task<void> runBusy(QCoro::Task<void> (AuthActions::*step)(), void (AuthActions::*done)(),
                              void (AuthActions::*failed)(const QString&), QString what);
    void setBusy(bool busy);

    AuthRepository& m_repository;
    LastAuthSignInErrorNotifier* m_lastError;
    BeforeSignOut m_beforeSignOut;
    bool m_busy = false;
};

} // namespace qm
