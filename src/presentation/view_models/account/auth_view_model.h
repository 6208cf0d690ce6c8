#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/account/account_sign_in.h"

#include <vector>

namespace qm {

// The sign-in screen: Google, Apple, or on as a guest. One sign-in runs at a time: the pressed button shows
// its progress ring, Cancel drops the sign-in that waits for the browser, and pressing the other provider
// replaces it (a browser tab closed without an answer never locks the screen). A sign-in keeps running when
// the screen closes; its result is then not shown. When no browser could be opened, the screen says so and
// shows the sign-in's address (with a copy button) while the sign-in waits for its callback.
class AuthViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router for the sign-in page")
    // "none", "google" or "apple".
    Q_PROPERTY(QString runningMethod READ runningMethod NOTIFY runningChanged)
    Q_PROPERTY(bool googleBusy READ googleBusy NOTIFY runningChanged)
    Q_PROPERTY(bool appleBusy READ appleBusy NOTIFY runningChanged)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY runningChanged)
    // A sign-in waits, here or one whose address this screen shows: Cancel is offered.
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY runningChanged)
    // The address of the waiting sign-in that no browser could be opened for; empty otherwise.
    Q_PROPERTY(QString signInAddress READ signInAddress NOTIFY runningChanged)
    // Why the sign-in of that address stopped waiting, kept with the address until the person acts (its
    // callback still signs in); empty while it waits or when none is shown.
    Q_PROPERTY(QString signInNotice READ signInNotice NOTIFY runningChanged)
    Q_PROPERTY(bool diagnosticsAvailable READ diagnosticsAvailable CONSTANT)
    Q_PROPERTY(bool legalLinksVisible READ legalLinksVisible CONSTANT)
public:
    AuthViewModel(Prompter& prompter, PlatformActions& platform, AccountSignIn signIn, bool diagnosticsAvailable,
                  QObject* parent = nullptr);
    ~AuthViewModel() override;

    QString runningMethod() const;
    bool googleBusy() const { return m_running == AccountSignIn::Method::google; }
    bool appleBusy() const { return m_running == AccountSignIn::Method::apple; }
    bool canSignIn() const { return m_running == AccountSignIn::Method::none; }
    bool canCancel() const { return !canSignIn() || !signInAddress().isEmpty(); }
    QString signInAddress() const;
    QString signInNotice() const;
    bool diagnosticsAvailable() const { return m_diagnosticsAvailable; }
    bool legalLinksVisible() const { return !m_signIn.websiteUrl.isEmpty(); }

    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void signInWithApple();
    // Drops the sign-in that waits for the browser; the buttons are usable again at once.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void continueAsGuest();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openTermsOfService();
    // The diagnostics sheet's text now (empty when the sheet does not exist in this build).
    Q_INVOKABLE QString diagnosticsText() const;
    // Copies the text and confirms it with a snack bar of 4 seconds.
    Q_INVOKABLE void copyDiagnostics();
    // Copies the address no browser could be opened for, and says so.
    Q_INVOKABLE void copySignInAddress();

    // The running sign-in, for tests; ready when none runs.
    QCoro::Task<void> signInFinished();

Q_SIGNALS:
    void runningChanged();
    // The diagnostics text may have changed (last error, user or session).
    void diagnosticsChanged();

private:
    void start(AccountSignIn::Method method);
    QCoro::Task<void> run(AccountSignIn::Method method, int generation);
    void setRunning(AccountSignIn::Method method);

    AccountSignIn m_signIn;
    bool m_diagnosticsAvailable;
    AccountSignIn::Method m_running = AccountSignIn::Method::none;
    // Counts the started sign-ins: a run that a newer one replaced reports nothing.
    int m_generation = 0;
    std::vector<QCoro::Task<void>> m_tasks;
};

// The product web site's page `path` ("/privacy"); empty without a site.
QString websitePage(const QString& site, const QString& path);

} // namespace qm
