#include "presentation/state/app_update_dismissed_version_notifier.h"

#include "core/storage/preference_store.h"

namespace qm {

AppUpdateDismissedVersionNotifier::AppUpdateDismissedVersionNotifier(PreferenceStore& preferences,
                                                                     QObject* parent)
    : QObject(parent), m_preferences(preferences) {
    try {
        m_version = m_preferences.getString(kPreferenceKey);
    } catch (...) {
        m_version.reset(); // an unreadable store: nothing dismissed
    }
}

QCoro::Task<void> AppUpdateDismissedVersionNotifier::dismiss(QString version) {
    m_version = version;
    Q_EMIT changed();
    try {
        m_preferences.setString(kPreferenceKey, version);
    } catch (...) {
        // The banner stays hidden for this run; it may come back after a restart.
    }
    co_return;
}

void AppUpdateDismissedVersionNotifier::dismissVersion(const QString& version) {
    dismiss(version);
}

} // namespace qm
