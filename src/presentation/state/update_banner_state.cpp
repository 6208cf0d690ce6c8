/*
 * Decides whether the update banner shows by combining the update check with the dismissed
 * version. No answer is stored: a change in either source is passed on as changed(), and
 * shouldShow() works it out afresh.
 */
#include "presentation/state/update_banner_state.h"

#include "presentation/state/app_update.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"

namespace qm {

bool shouldShowUpdateBanner(bool loading, const std::optional<AppUpdateCheckResult>& result,
                            const std::optional<QString>& dismissedVersion) {
    if (loading || !result || !result->updateAvailable || !result->latestVersion)
        return false;
    // An empty dismissed version differs from every found one. With "2.1" found, a dismissed "2.0"
    // still shows the banner and a dismissed "2.1" hides it.
    return result->latestVersion != dismissedVersion;
}

UpdateBannerState::UpdateBannerState(AppUpdate& update, AppUpdateDismissedVersionNotifier& dismissed,
                                     QObject* parent)
    : QObject(parent), m_update(update), m_dismissed(dismissed) {
    // Both connections are made before ensureLoaded(), so a change signalled during that call is
    // passed on.
    connect(&m_update, &AppUpdate::changed, this, &UpdateBannerState::changed);
    connect(&m_dismissed, &AppUpdateDismissedVersionNotifier::changed, this, &UpdateBannerState::changed);
    m_update.ensureLoaded();
}

bool UpdateBannerState::shouldShow() const {
    return shouldShowUpdateBanner(m_update.loading(), m_update.result(), m_dismissed.dismissedVersion());
}

} // namespace qm
