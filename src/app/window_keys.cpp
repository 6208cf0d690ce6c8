/*
 * Answers the window's shortcuts through the running container, which is looked up at each call;
 * without one nothing happens. Two actions push a route, while the third runs a coroutine that
 * syncs the library under a busy flag and reports a failure in a snack bar. Notices travel as
 * functions, so their text comes from the localization current when the function is called.
 */
#include "app/window_keys.h"

#include "app/app_container.h"
#include "app/app_shell.h"
#include "app/router.h"
#include "app/routes/home_factory.h"
#include "core/utils/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/providers/add_link_session.h"

#include <QPointer>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("WindowKeys");

AppContainer* runningContainer() {
    return AppShell::instance().container();
}

void notify(AppContainer& container, std::function<QString()> word, bool error) {
    container.screenServices().prompter().showSnackBar(wordedNotice(std::move(word), error));
}

} // namespace

void WindowKeys::addLink() {
    AppContainer* container = runningContainer();
    if (!container)
        return;
    try {
        if (!container->addLinkSession().isIdle()) {
            notify(*container, [] { return L10n::instance().current().homeAddLinkEditorOpen(); }, false);
            return;
        }
        container->router().push(QStringLiteral("/link/new"));
    } catch (...) {
        AppLogger::error(QStringLiteral("The new link's editor could not be opened"), kLogTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

void WindowKeys::openSearch() {
    AppContainer* container = runningContainer();
    if (container)
        container->router().push(QStringLiteral("/search"));
}

void WindowKeys::refresh() {
    if (m_refreshing)
        return;
    // The returned task is dropped: a QCoro task starts at once and runs on without an owner.
    refreshNow();
}

QCoro::Task<void> WindowKeys::refreshNow() {
    AppContainer* container = runningContainer();
    if (!container || m_refreshing)
        co_return;
    // The window may be destroyed during the sync. This pointer then turns null, and the coroutine
    // leaves before touching a member.
    QPointer<WindowKeys> self(this);
    m_refreshing = true;
    // Three states: unset means nothing to report, an empty function means a failure without a
    // reason, and a filled one supplies the reason's text. A sync result with no value leaves it
    // unset.
    std::optional<std::function<QString()>> failure;
    try {
        const std::optional<QString> stored = co_await syncUserLibrary(container);
        if (stored && stored->isEmpty())
            failure = std::function<QString()>();
        else if (stored)
            failure = [text = *stored] { return userErrorText(text); };
    } catch (...) {
        failure = userErrorWording(std::current_exception());
        AppLogger::error(QStringLiteral("Sync asked from the keyboard failed"), kLogTag,
                         {std::current_exception(), {}, {}, {}});
    }
    if (!self)
        co_return;
    m_refreshing = false;
    // The container outlives the window and its frame; it is read again in case the application restarted.
    container = runningContainer();
    if (failure && container) {
        // The empty function is tested when the notice is worded, choosing between the message
        // with a reason and the one for an incomplete sync.
        notify(
            *container,
            [reason = *failure] {
                const AppLocalizations& texts = L10n::instance().current();
                return reason ? texts.homeSyncFailed(reason()) : texts.homeSyncIncomplete();
            },
            true);
    }
}

} // namespace qm
