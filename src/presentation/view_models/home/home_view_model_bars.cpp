// The home screen's app bar, banners and footer: the values they show and their actions.
#include "presentation/view_models/home/home_view_model.h"

#include "core/config/app_flavor.h"
#include "core/utils/app_logger.h"
#include "domain/entities/user_entity.h"
#include "presentation/base/navigator.h"
#include "presentation/base/platform_actions.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/app_update.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/update_banner_state.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/view_models/home/home_rules.h"
#include "presentation/view_models/home/home_view_model_support.h"

#include <QUrl>

namespace qm {

using home::catalog;
using home::kLogTag;

// --- values ---------------------------------------------------------------------------------------------------

bool HomeViewModel::isGuest() const {
    return m_services.user.isGuest();
}

bool HomeViewModel::isOnline() const {
    return m_services.connectivity.online();
}

// Needs m_cardContext, which the constructor builds near its end; no slot that runs earlier may
// read this value or offlineMode.
bool HomeViewModel::consentGranted() const {
    return m_cardContext->consentGranted();
}

bool HomeViewModel::offlineMode() const {
    return m_cardContext->offlineMode();
}

// Covers every sync the status object reports, while isRefreshing covers only the pull's own. Both
// share the signal syncingChanged. Without an account side there is no status, and the answer is
// false.
bool HomeViewModel::isSyncing() const {
    const SyncStatusState* status = m_services.syncStatus ? m_services.syncStatus() : nullptr;
    return status && status->syncing();
}

// The action is tested before it is called, because calling an empty std::function throws. The
// question whether this platform can return is asked only while a share waits.
bool HomeViewModel::returnPending() const {
    return m_services.shareIntake.returnPending() && m_services.actions.canReturnToSharingApp &&
           m_services.actions.canReturnToSharingApp();
}

QString HomeViewModel::appName() const {
    const QString name = AppFlavor::appName();
    return name.isEmpty() ? QStringLiteral("Quillmere") : name;
}

// Needs a known version as well, so that the banner is not shown with an empty version.
bool HomeViewModel::updateBannerShown() const {
    return m_services.updateBanner.shouldShow() && !m_services.appUpdate.latestVersion().isEmpty();
}

QString HomeViewModel::latestVersion() const {
    return m_services.appUpdate.latestVersion();
}

// One address is enough to show the button; update() decides which of the two is used.
bool HomeViewModel::updateActionShown() const {
    const AppUpdate& update = m_services.appUpdate;
    return !update.storeUrl().isEmpty() || !update.downloadUrl().isEmpty();
}

// Without an active workspace, the personal one of the signed-in user or the guest stands in. A
// personal workspace shows the translated label instead of its stored name. Any other shows its
// name, or its id when the name is missing or empty: a team with the id "w7" and an empty name
// reads "w7".
QString HomeViewModel::workspaceLabel() const {
    ActiveWorkspace& active = m_services.activeWorkspace;
    std::optional<WorkspaceEntity> shown = active.value();
    if (!shown)
        shown = personalWorkspaceEntity(m_services.signedInUserId().value_or(kGuestUserId));
    if (shown->kind() == QLatin1String("personal"))
        return catalog().workspaceMyLinks();
    return shown->name() && !shown->name()->isEmpty() ? *shown->name() : shown->id();
}

void HomeViewModel::logWorkspaceFailure() {
    // Once per failure: the footer's label is read on every redraw.
    ActiveWorkspace& active = m_services.activeWorkspace;
    // Exception pointers are equal only when they refer to the same exception object, so a
    // repeated signal for one failure logs nothing. When the state recovers, the remembered
    // pointer becomes null, and a later failure is logged again.
    const std::exception_ptr error = active.isFailed() ? active.error() : std::exception_ptr();
    if (error == m_loggedWorkspaceError)
        return;
    m_loggedWorkspaceError = error;
    if (error)
        AppLogger::error(QStringLiteral("activeWorkspaceProvider error — showing fallback footer"),
                         QStringLiteral("WorkspaceListFooter"), {error, {}, {}, {}});
}

bool HomeViewModel::isTeamWorkspace() const {
    return m_services.activeWorkspace.isTeam();
}

// Keeps the part before the first underscore: "de_DE" gives "de", and a name without an underscore
// stays whole.
QString HomeViewModel::languageCode() const {
    return L10n::instance().localeName().section(QLatin1Char('_'), 0, 0);
}

// --- actions ------------------------------------------------------------------------------------------------

void HomeViewModel::onResumed() {
    if (!m_resumeSeen) {
        m_resumeSeen = true;
        return;
    }
    // Both start at once; neither waits for the other.
    runAction(kLogTag, [this]() -> QCoro::Task<void> { co_await m_services.actions.backgroundSync(); },
              [](const QString& error) { return catalog().homeSyncFailed(error); });
    runAction(kLogTag, [this]() -> QCoro::Task<void> { co_await m_services.actions.clipboardCheck(); },
              [](const QString& error) { return error; });
}

void HomeViewModel::openFilter() {
    m_services.navigator->push(QStringLiteral("/filter"), {});
}

void HomeViewModel::openAccount() {
    m_services.navigator->push(QStringLiteral("/account"), {});
}

void HomeViewModel::openSettings() {
    m_services.navigator->push(QStringLiteral("/settings"), {});
}

// Does nothing for a guest, or where no switcher action is set.
void HomeViewModel::openWorkspaceSwitcher() {
    if (isGuest())
        return;
    if (m_services.actions.openWorkspaceSwitcher)
        m_services.actions.openWorkspaceSwitcher();
}

void HomeViewModel::dismissUpdate() {
    // Copied now, so the version stored is the one known at the tap, even if a newer one turns up
    // while the action runs.
    const QString version = m_services.appUpdate.latestVersion();
    if (version.isEmpty())
        return;
    runAction(kLogTag,
              [this, version]() -> QCoro::Task<void> {
                  // The exception ends here, so runAction sees a success and shows no error.
                  try {
                      co_await m_services.dismissedUpdate.dismiss(version);
                  } catch (...) {
                      // Storing the dismissed version may fail; the banner is gone for this run anyway.
                  }
              },
              [](const QString& error) { return error; });
}

void HomeViewModel::update() {
    const AppUpdate& update = m_services.appUpdate;
    // A store address takes precedence and ends the matter: when the rules refuse it, for instance
    // because it is not https, nothing opens and the download page is not tried instead.
    if (!update.storeUrl().isEmpty()) {
        if (home::isOpenableStoreUrl(update.storeUrl()))
            platform().openWebUrl(update.storeUrl());
        return;
    }
    // An empty result, as for text that is no web address, opens nothing. The full encoding hands
    // the platform plain ASCII, with a space written as %20.
    if (const std::optional<QUrl> page = home::localizedAppsDownloadUrl(update.downloadUrl(), languageCode()))
        platform().openWebUrl(page->toString(QUrl::FullyEncoded));
}

void HomeViewModel::openReleaseNotes() {
    platform().openWebUrl(home::releaseNotesUri(home::websiteRoot(), languageCode()).toString());
}

void HomeViewModel::openShareHelp() {
    platform().openWebUrl(home::shareHelpPageUri(home::websiteRoot(), languageCode()).toString());
}

void HomeViewModel::goBackToSharingApp() {
    // The pending return is cleared before the action starts, and nothing here sets it again if
    // leaving fails.
    m_services.shareIntake.clearReturnPending();
    runAction(kLogTag, [this]() -> QCoro::Task<void> { co_await m_services.actions.returnToSharingApp(); },
              [](const QString& error) { return error; });
}

} // namespace qm
