/*
 * Runs the sign-in page: it starts a provider's sign-in, exposes the browser address and lapse
 * notice, and navigates once the sign-in succeeds. Each start draws a new generation number and
 * keeps its coroutine in m_tasks, since a replaced sign-in may still be finishing while its
 * successor runs. A run whose number is no longer current ends without a notice, navigation or
 * change of the running method. Address, notice and diagnostics are read on demand from the
 * objects and callbacks in the AccountSignIn bundle.
 */
#include "presentation/view_models/account/auth_view_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/base/navigator.h"
#include "presentation/helpers/language_follow.h"

#include <QPointer>

#include <algorithm>

namespace qm {

// Joins with a single slash: "site//" and "/terms" give "site/terms". An empty site gives an empty
// result, which the callers take as no page to open.
QString websitePage(const QString& site, const QString& path) {
    if (site.isEmpty())
        return {};
    QString base = site;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

AuthViewModel::AuthViewModel(Prompter& prompter, PlatformActions& platform, AccountSignIn signIn,
                             bool diagnosticsAvailable, QObject* parent)
    : ViewModel(prompter, platform, parent), m_signIn(std::move(signIn)),
      m_diagnosticsAvailable(diagnosticsAvailable) {
    if (m_signIn.lastError)
        connect(m_signIn.lastError, &LastAuthSignInErrorNotifier::changed, this, &AuthViewModel::diagnosticsChanged);
    if (m_signIn.browserHandoff)
        connect(m_signIn.browserHandoff, &BrowserSignInHandoff::changed, this, &AuthViewModel::runningChanged);
    // A language change makes the page ask again for its worded texts, though no sign-in state has
    // changed.
    rewordOnLanguageChange(this, &AuthViewModel::diagnosticsChanged, &AuthViewModel::runningChanged);
}

AuthViewModel::~AuthViewModel() = default;

QString AuthViewModel::runningMethod() const {
    switch (m_running) {
    case AccountSignIn::Method::google:
        return QStringLiteral("google");
    case AccountSignIn::Method::apple:
        return QStringLiteral("apple");
    case AccountSignIn::Method::none:
        break;
    }
    return QStringLiteral("none");
}

void AuthViewModel::signInWithGoogle() {
    start(AccountSignIn::Method::google);
}

void AuthViewModel::signInWithApple() {
    start(AccountSignIn::Method::apple);
}

void AuthViewModel::start(AccountSignIn::Method method) {
    // A second press of the running provider is ignored; the other provider replaces the waiting sign-in.
    if (m_running == method)
        return;
    // The waiting sign-in is cancelled before the new run begins, so the two providers do not
    // compete.
    if (m_running != AccountSignIn::Method::none)
        m_signIn.auth->cancelPendingSignIn();
    // With google running as 1, pressing apple makes this 2; when the google run resumes, 1 no
    // longer matches and it leaves apple's state alone.
    const int generation = ++m_generation;
    setRunning(method);
    m_signIn.lastError->clear();
    // Finished tasks are dropped at each start, which keeps the list from growing with every
    // attempt.
    std::erase_if(m_tasks, [](const QCoro::Task<void>& task) { return task.isReady(); });
    m_tasks.push_back(run(method, generation));
}

void AuthViewModel::cancelSignIn() {
    if (!canCancel())
        return;
    // Also a sign-in started on another screen whose address is shown here: it ends as cancelled.
    if (m_signIn.browserHandoff)
        m_signIn.browserHandoff->clear();
    // Raised before the cancel, so the ended run finds its number stale even if it resumes inside
    // that call, and shows no failure.
    ++m_generation;
    m_signIn.auth->cancelPendingSignIn();
    setRunning(AccountSignIn::Method::none);
}

QString AuthViewModel::signInAddress() const {
    if (!m_signIn.browserHandoff)
        return {};
    // Fully encoded, so special characters stay escaped in the text that is shown and copied.
    return m_signIn.browserHandoff->address().toString(QUrl::FullyEncoded);
}

QString AuthViewModel::signInNotice() const {
    return m_signIn.browserHandoff ? m_signIn.browserHandoff->lapseText() : QString();
}

void AuthViewModel::copySignInAddress() {
    const QString address = signInAddress();
    if (address.isEmpty())
        return;
    platform().copyText(address);
    prompter().showSnackBar(
        wordedNotice([] { return L10n::instance().current().authSignInAddressCopied(); }));
}

QCoro::Task<void> AuthViewModel::run(AccountSignIn::Method method, int generation) {
    const QPointer<AuthViewModel> self(this);
    // The coroutine holds its own copy, so the awaited call does not depend on a view model that
    // may be destroyed meanwhile.
    const AccountSignIn signIn = m_signIn;
    Prompter* ask = &prompter();
    std::exception_ptr failure;
    try {
        co_await signIn.signIn(method);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first because m_generation belongs to the object that may be gone.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        signIn.reportFailure(failure, *ask);
    } else if (signIn.onSignInPage && !signIn.onSignInPage()) {
        // The router already took the user on: back where they came from, or on to a parked invite.
    } else if (signIn.navigator->canPop()) {
        // Returns to the page below the sign-in; when there is none, home takes its place.
        signIn.navigator->pop();
    } else {
        signIn.navigator->go(QStringLiteral("/"));
    }
    // Reached on success and failure alike; until this reset, start ignores a press of the same
    // provider.
    setRunning(AccountSignIn::Method::none);
}

QCoro::Task<void> AuthViewModel::signInFinished() {
    // A run started while this one waits joins the list, which may move it: the list is searched afresh
    // after every wait instead of being walked across one.
    const QPointer<AuthViewModel> self(this);
    while (self) {
        const auto pending =
            std::ranges::find_if(m_tasks, [](const QCoro::Task<void>& task) { return !task.isReady(); });
        if (pending == m_tasks.end())
            co_return;
        co_await *pending;
    }
}

void AuthViewModel::setRunning(AccountSignIn::Method method) {
    if (m_running == method)
        return;
    m_running = method;
    Q_EMIT runningChanged();
}

void AuthViewModel::continueAsGuest() {
    // The person chose: a lapsed sign-in's address and sentence are not shown again.
    if (m_signIn.browserHandoff && m_signIn.browserHandoff->lapsed())
        m_signIn.browserHandoff->clear();
    m_signIn.navigator->go(QStringLiteral("/"));
}

void AuthViewModel::openPrivacyPolicy() {
    const QString page = websitePage(m_signIn.websiteUrl, QStringLiteral("/privacy"));
    if (!page.isEmpty())
        platform().openWebUrl(page);
}

void AuthViewModel::openTermsOfService() {
    const QString page = websitePage(m_signIn.websiteUrl, QStringLiteral("/terms"));
    if (!page.isEmpty())
        platform().openWebUrl(page);
}

QString AuthViewModel::diagnosticsText() const {
    if (!m_diagnosticsAvailable || !m_signIn.diagnostics)
        return {};
    // The facts are gathered anew at each call, so the text reflects the moment it is read.
    return m_signIn.diagnostics().text();
}

void AuthViewModel::copyDiagnostics() {
    if (!m_diagnosticsAvailable)
        return;
    platform().copyText(diagnosticsText());
    prompter().showSnackBar(
        wordedNotice([] { return L10n::instance().current().signInDiagnosticsCopied(); }));
}

} // namespace qm
