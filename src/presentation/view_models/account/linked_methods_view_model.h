#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/account/account_sign_in.h"

#include <QSet>
#include <QVariantList>

#include <vector>

namespace qm {

class AppUserIdentity;
class CurrentUser;
class IdentityActions;
class UserIdentities;

// The card of linked sign-in methods on the hub and the profile. A guest gets the two sign-in buttons; a
// signed-in user the Google and Apple logins of the account, each with its sign-out (or removal) button,
// and the buttons that link another login or lead to merging the account that owns it.
class LinkedMethodsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the account pages")
    Q_PROPERTY(bool guest READ guest NOTIFY listChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY listChanged)
    // The shown logins: {provider, label, email, removable}. A login that cannot be removed here (the last
    // Google or Apple login beside others this application does not offer) carries no action: its label
    // is the provider's name instead of its sign-out.
    Q_PROPERTY(QVariantList identities READ identities NOTIFY listChanged)
    Q_PROPERTY(bool googleBusy READ googleBusy NOTIFY busyKeysChanged)
    Q_PROPERTY(bool appleBusy READ appleBusy NOTIFY busyKeysChanged)
    // A guest's sign-in waits for the browser: Cancel is offered.
    Q_PROPERTY(bool signInWaiting READ signInWaiting NOTIFY busyKeysChanged)
    // A login of that provider is not linked yet: its "Link / Merge" button is offered.
    Q_PROPERTY(bool canLinkGoogle READ canLinkGoogle NOTIFY listChanged)
    Q_PROPERTY(bool canLinkApple READ canLinkApple NOTIFY listChanged)
public:
    struct Services {
        AccountSignIn signIn;
        IdentityActions* identityActions = nullptr;
        UserIdentities* identities = nullptr;
        CurrentUser* currentUser = nullptr;
    };

    LinkedMethodsViewModel(Prompter& prompter, PlatformActions& platform, Services services,
                           QObject* parent = nullptr);
    ~LinkedMethodsViewModel() override;

    bool guest() const;
    bool loading() const;
    bool loadFailed() const;
    QVariantList identities() const;
    bool googleBusy() const { return m_busy.contains(QStringLiteral("google")); }
    bool appleBusy() const { return m_busy.contains(QStringLiteral("apple")); }
    bool signInWaiting() const { return !m_signingIn.isEmpty(); }
    bool canLinkGoogle() const { return canLink(QStringLiteral("google")); }
    bool canLinkApple() const { return canLink(QStringLiteral("apple")); }
    bool canLink(const QString& provider) const;

    // "google" or "apple". The other provider's sign-in that still waits for the browser is dropped.
    Q_INVOKABLE void signIn(const QString& provider);
    // Drops the guest's sign-in that waits for the browser; both buttons are usable again at once.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void link(const QString& provider);
    // The button of the shown login at `index`.
    Q_INVOKABLE void signOutIdentity(int index);
    Q_INVOKABLE void retry();

    // "Google", "Apple", "Email" or the provider text itself.
    static QString providerLabel(const QString& provider);
    // The label with " (e-mail)" when the login has an address.
    static QString unlinkLabel(const AppUserIdentity& identity);
    static QString emailOf(const AppUserIdentity& identity);

    // Every action started so far has ended (tests).
    QCoro::Task<void> idle();

Q_SIGNALS:
    void listChanged();
    void busyKeysChanged();

private:
    QList<AppUserIdentity> shown() const;
    // Whether a shown login can be signed out of or removed, with `shownCount` logins shown.
    bool removable(qsizetype shownCount) const;
    void setBusy(const QString& key, bool busy);
    QCoro::Task<void> runSignIn(QString key, int generation);
    QCoro::Task<void> runLink(QString key);
    QCoro::Task<void> runSignOut();
    QCoro::Task<void> runUnlink(AppUserIdentity identity);
    void track(QCoro::Task<void> task);

    Services m_services;
    QSet<QString> m_busy;
    // The provider of the guest's running sign-in, empty when none runs.
    QString m_signingIn;
    // Counts the started sign-ins: a run that was cancelled or replaced reports nothing.
    int m_signInGeneration = 0;
    std::vector<QCoro::Task<void>> m_tasks;
};

} // namespace qm
