/*
 * Keeps the list of linked logins and runs the actions on it as coroutines: signing in, linking,
 * unlinking and signing out. A public method checks its preconditions, marks the provider busy
 * where the action needs that, and hands a run to track(), which holds the task until it has
 * ended. The runs copy what they need before their first wait and test a QPointer after it,
 * because the view model can be destroyed meanwhile. Rows are not edited here after an action;
 * they are built anew from the identities whenever the list is read.
 */
#include "presentation/view_models/account/linked_methods_view_model.h"

#include "core/errors/app_exception.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/current_user.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/user_identities.h"
#include "presentation/base/navigator.h"
#include "presentation/helpers/language_follow.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace qm {

namespace {
const AppLocalizations& catalog() {
    return L10n::instance().current();
}

// The gate for provider keys: signIn() and link() ignore other keys, and shown() leaves such
// logins out of the rows.
bool isOffered(const QString& provider) {
    return provider == QLatin1String("google") || provider == QLatin1String("apple");
}

// Takes a function instead of a finished text, so the words come from the catalog that is current
// when the function is called.
void showSnack(Prompter& prompter, std::function<QString()> word, bool error) {
    prompter.showSnackBar(wordedNotice(std::move(word), error));
}

// Every key but "apple" maps to Google, so the key must have passed isOffered() first, as link()
// sees to.
AppOAuthProvider providerOf(const QString& key) {
    return key == QLatin1String("apple") ? AppOAuthProvider::apple : AppOAuthProvider::google;
}
} // namespace

LinkedMethodsViewModel::LinkedMethodsViewModel(Prompter& prompter, PlatformActions& platform, Services services,
                                               QObject* parent)
    : ViewModel(prompter, platform, parent), m_services(std::move(services)) {
    // The list hangs on two sources: the identities give the rows, while the current user decides
    // through guest() whether there are rows at all.
    connect(m_services.identities, &UserIdentities::changed, this, &LinkedMethodsViewModel::listChanged);
    connect(m_services.currentUser, &CurrentUser::changed, this, &LinkedMethodsViewModel::listChanged);
    // The rows carry their labels worded.
    rewordOnLanguageChange(this, &LinkedMethodsViewModel::listChanged);
}

LinkedMethodsViewModel::~LinkedMethodsViewModel() = default;

bool LinkedMethodsViewModel::guest() const {
    return m_services.currentUser->isGuest();
}

// A guest has no logins to wait for, so neither loading nor a failed load is reported for one,
// whatever state the identities are in.
bool LinkedMethodsViewModel::loading() const {
    return !guest() && m_services.identities->status() == UserIdentities::Status::loading;
}

bool LinkedMethodsViewModel::loadFailed() const {
    return !guest() && m_services.identities->status() == UserIdentities::Status::error;
}

QString LinkedMethodsViewModel::providerLabel(const QString& provider) {
    if (provider == QLatin1String("google"))
        return catalog().oauthProviderGoogle();
    if (provider == QLatin1String("apple"))
        return catalog().oauthProviderApple();
    if (provider == QLatin1String("email"))
        return catalog().teamSettingsEmail();
    return provider;
}

// The identity data may be absent, and its "email" value may be missing or of another type; each
// of these gives an empty string, which unlinkLabel() takes as a sign to leave the brackets out.
QString LinkedMethodsViewModel::emailOf(const AppUserIdentity& identity) {
    if (!identity.identityData())
        return {};
    const QVariant email = identity.identityData()->value(QStringLiteral("email"));
    return email.typeId() == QMetaType::QString ? email.toString() : QString();
}

QString LinkedMethodsViewModel::unlinkLabel(const AppUserIdentity& identity) {
    const QString label = providerLabel(identity.provider());
    const QString email = emailOf(identity);
    return email.isEmpty() ? label : label + QStringLiteral(" (") + email + QLatin1Char(')');
}

// The offered logins in the order of the full list; empty for a guest and until the identities
// hold data. Row indexes count in this filtered list: with email, google and apple linked, google
// is index 0 and apple index 1. signOutIdentity() must therefore look its index up here and not in
// the full list.
QList<AppUserIdentity> LinkedMethodsViewModel::shown() const {
    QList<AppUserIdentity> result;
    if (guest() || m_services.identities->status() != UserIdentities::Status::data)
        return result;
    for (const AppUserIdentity& identity : m_services.identities->value()) {
        if (isOffered(identity.provider()))
            result.append(identity);
    }
    return result;
}

// Google alone: one login in all, so true, and the button signs out. Google and email: two in all
// but one shown, so false. Google, apple and email: two shown, so true, and either can be
// unlinked.
bool LinkedMethodsViewModel::removable(qsizetype shownCount) const {
    // The last login of all signs out; of two or more offered ones, one is unlinked. The last offered one
    // beside logins of other kinds can be neither.
    return m_services.identities->value().size() < 2 || shownCount >= 2;
}

QVariantList LinkedMethodsViewModel::identities() const {
    QVariantList rows;
    const QList<AppUserIdentity> list = shown();
    // Depends on the counts alone, so one answer holds for all rows of this list.
    const bool canRemove = removable(list.size());
    for (const AppUserIdentity& identity : list) {
        const bool google = identity.provider() == QLatin1String("google");
        const QString signOut = google ? catalog().profileSignOutGoogle() : catalog().profileSignOutApple();
        rows.append(QVariantMap{
            {QStringLiteral("provider"), identity.provider()},
            {QStringLiteral("label"), canRemove ? signOut : providerLabel(identity.provider())},
            {QStringLiteral("email"), emailOf(identity)},
            {QStringLiteral("removable"), canRemove},
        });
    }
    return rows;
}

// Sign-in and linking share this one set, so a provider busy with either refuses both. The signal
// goes out only when the set really changes; setting a state that already holds is silent.
void LinkedMethodsViewModel::setBusy(const QString& key, bool busy) {
    if (busy == m_busy.contains(key))
        return;
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
    Q_EMIT busyKeysChanged();
}

void LinkedMethodsViewModel::track(QCoro::Task<void> task) {
    // Ended tasks are dropped here, so the list does not grow with each press. Those still running
    // stay, for idle() to wait on.
    std::erase_if(m_tasks, [](const QCoro::Task<void>& t) { return t.isReady(); });
    m_tasks.push_back(std::move(task));
}

QCoro::Task<void> LinkedMethodsViewModel::idle() {
    // A run started while this one waits joins the list, which may move it: the list is searched afresh
    // after every wait instead of being walked across one.
    const QPointer<LinkedMethodsViewModel> self(this);
    while (self) {
        const auto pending =
            std::ranges::find_if(m_tasks, [](const QCoro::Task<void>& task) { return !task.isReady(); });
        if (pending == m_tasks.end())
            co_return;
        co_await *pending;
    }
}

void LinkedMethodsViewModel::signIn(const QString& provider) {
    if (!isOffered(provider) || m_busy.contains(provider))
        return;
    // One browser sign-in at a time: the other provider's waiting one ends without a word.
    if (!m_signingIn.isEmpty()) {
        // The field is emptied before setBusy() emits, so whoever reads signInWaiting on that
        // signal already sees that this sign-in is over.
        const QString replaced = std::exchange(m_signingIn, {});
        m_services.signIn.auth->cancelPendingSignIn();
        setBusy(replaced, false);
    }
    // Google starts as run 1, then Apple replaces it as run 2. When run 1 ends later it finds that
    // 1 is not 2 and leaves, without touching Apple's busy state or showing a message.
    const int generation = ++m_signInGeneration;
    // Set before setBusy() emits, since signInWaiting shares the signal of the busy keys and has
    // none of its own.
    m_signingIn = provider;
    setBusy(provider, true);
    m_services.signIn.lastError->clear();
    track(runSignIn(provider, generation));
}

void LinkedMethodsViewModel::cancelSignIn() {
    if (m_signingIn.isEmpty())
        return;
    // The number rises before the cancellation, so a run that resumes because of it already counts
    // as outdated and reports nothing.
    ++m_signInGeneration;
    const QString cancelled = std::exchange(m_signingIn, {});
    m_services.signIn.auth->cancelPendingSignIn();
    setBusy(cancelled, false);
}

// The key is taken by value because a coroutine outlives the call that started it; a reference
// could dangle after the first wait.
QCoro::Task<void> LinkedMethodsViewModel::runSignIn(QString key, int generation) {
    const QPointer<LinkedMethodsViewModel> self(this);
    // A copy in the coroutine's own frame: the sign-in goes on with it even when the view model,
    // and m_services with it, is gone.
    const AccountSignIn signIn = m_services.signIn;
    Prompter* ask = &prompter();
    std::exception_ptr failure;
    try {
        co_await signIn.signIn(key == QLatin1String("apple") ? AccountSignIn::Method::apple
                                                             : AccountSignIn::Method::google);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer is tested first, since the generation is a member and must not be read once the
    // view model is destroyed. An outdated run also stops here: the busy state was already handed
    // back by whoever replaced or cancelled it.
    if (!self || generation != m_signInGeneration)
        co_return;
    if (failure)
        signIn.reportFailure(failure, *ask);
    m_signingIn.clear();
    setBusy(key, false);
}

// Until the identities are loaded the answer is no: an unknown list cannot show that the provider
// is still free.
bool LinkedMethodsViewModel::canLink(const QString& provider) const {
    if (guest() || m_services.identities->status() != UserIdentities::Status::data)
        return false;
    for (const AppUserIdentity& identity : m_services.identities->value()) {
        if (identity.provider() == provider)
            return false;
    }
    return true;
}

// Linking leaves m_signingIn alone, so cancelSignIn() does not end it and signInWaiting stays as
// it was.
void LinkedMethodsViewModel::link(const QString& provider) {
    if (!isOffered(provider) || m_busy.contains(provider) || !canLink(provider))
        return;
    setBusy(provider, true);
    track(runLink(provider));
}

QCoro::Task<void> LinkedMethodsViewModel::runLink(QString key) {
    const QPointer<LinkedMethodsViewModel> self(this);
    IdentityActions* actions = m_services.identityActions;
    const std::shared_ptr<Navigator> navigator = m_services.signIn.navigator;
    Prompter* ask = &prompter();
    std::exception_ptr failure;
    // C++ allows no co_await inside a catch handler, so the outcome is only noted there and the
    // question to the person follows after the try block. An account conflict is kept apart from
    // other failures because it leads to a merge offer instead of an error message.
    std::optional<QString> conflictProvider;
    try {
        co_await actions->linkProvider(providerOf(key));
    } catch (const AccountConflictException& conflict) {
        conflictProvider = conflict.provider();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Released before the question below, so the provider does not stay busy while the dialog is
    // open.
    setBusy(key, false);
    if (conflictProvider) {
        // The conflict may come without a provider name; the pressed one then stands in. This name
        // serves the wording only: the page opened below gets the pressed key.
        const QString provider = conflictProvider->isEmpty() ? key : *conflictProvider;
        ConfirmRequest request = wordedConfirm([provider](ConfirmRequest& r) {
            r.title = catalog().profileAccountConflictTitle();
            r.message = catalog().profileAccountConflictBodyWithProvider(providerLabel(provider)) +
                        QStringLiteral("\n\n") + catalog().profileAccountConflictMergeExplanation();
            r.confirmLabel = catalog().accountLinkInfoTitle();
            r.cancelLabel = catalog().teamSettingsDissolveProgressCancel();
        });
        const bool merge = co_await ask->confirm(std::move(request));
        // The dialog was another wait, so the view model is tested again before going on.
        if (!self || !merge)
            co_return;
        navigator->push(QStringLiteral("/profile/account-link"), key);
        co_return;
    }
    if (failure) {
        showSnack(
            *ask,
            [reason = userErrorWording(failure)] { return catalog().profileProviderConnectFailed(reason()); },
            true);
        co_return;
    }
    showSnack(
        *ask, [key] { return catalog().profileProviderConnectedSnack(providerLabel(key)); }, false);
}

void LinkedMethodsViewModel::signOutIdentity(int index) {
    const QList<AppUserIdentity> list = shown();
    if (index < 0 || index >= list.size())
        return;
    // A copy, because the list can change while the run waits for the person's answer.
    const AppUserIdentity identity = list.at(index);
    const QList<AppUserIdentity>& all = m_services.identities->value();
    // This case must come before removable(), which answers yes for a single login too; without it
    // the only login would go to runUnlink().
    if (all.size() < 2) {
        track(runSignOut());
        return;
    }
    // Only the methods this application offers count: the last of them is never removed, else the
    // account could not be signed into here any more. The card offers no action for it; this guards a
    // list that changed under the press.
    if (!removable(list.size())) {
        showSnack(
            prompter(),
            [provider = identity.provider()] {
                return catalog().profileUnlinkLastOfferedMethod(providerLabel(provider));
            },
            true);
        return;
    }
    track(runUnlink(identity));
}

QCoro::Task<void> LinkedMethodsViewModel::runSignOut() {
    co_await confirmAndSignOut(this, m_services.signIn.auth, m_services.signIn.navigator, &prompter());
}

// The question and the closing message are both worded from this copy, so they name the login that
// was pressed even if the list has changed since.
QCoro::Task<void> LinkedMethodsViewModel::runUnlink(AppUserIdentity identity) {
    const QPointer<LinkedMethodsViewModel> self(this);
    IdentityActions* actions = m_services.identityActions;
    Prompter* ask = &prompter();
    ConfirmRequest request = wordedConfirm([identity](ConfirmRequest& r) {
        r.title = catalog().profileUnlinkProviderTitle();
        r.message = catalog().profileUnlinkProviderMessage(unlinkLabel(identity));
        r.confirmLabel = catalog().dialogRemove();
        r.cancelLabel = catalog().teamSettingsDissolveProgressCancel();
    });
    request.destructive = true;
    const bool confirmed = co_await ask->confirm(std::move(request));
    // Declining ends the run without a word; nothing has been changed up to here.
    if (!self || !confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        co_await actions->unlinkProvider(identity);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showSnack(
            *ask,
            [reason = userErrorWording(failure)] { return catalog().profileProviderRemoveFailed(reason()); },
            true);
    else
        showSnack(
            *ask, [identity] { return catalog().profileProviderRemovedSnack(unlinkLabel(identity)); }, false);
}

void LinkedMethodsViewModel::retry() {
    m_services.identities->refresh();
}

} // namespace qm
