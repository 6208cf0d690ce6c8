/*
 * Loads the consent from the preference store at construction and afterwards answers from memory;
 * grant() and deny() both go through set(), which updates memory, signals and then writes.
 * storedText() and read() must agree on the texts, or a saved answer would come back as not asked.
 */
#include "presentation/providers/ai_consent_notifier.h"

#include "core/storage/preference_store.h"

namespace qm {

namespace {

QString storedText(AiConsentStatus status) {
    switch (status) {
    case AiConsentStatus::granted:
        return QStringLiteral("granted");
    case AiConsentStatus::denied:
        return QStringLiteral("denied");
    case AiConsentStatus::notAsked:
        break;
    }
    return QStringLiteral("not_asked");
}

} // namespace

AiConsentNotifier::AiConsentNotifier(PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_status(read(preferences)) {}

AiConsentStatus AiConsentNotifier::read(const PreferenceStore& preferences) {
    const QString stored = preferences.getString(kPrefsKey).value_or(QString());
    if (stored == u"granted")
        return AiConsentStatus::granted;
    if (stored == u"denied")
        return AiConsentStatus::denied;
    return AiConsentStatus::notAsked;
}

void AiConsentNotifier::set(AiConsentStatus status) {
    if (status != m_status) {
        m_status = status;
        Q_EMIT statusChanged();
    }
    // Written even when the status is unchanged, so repeating grant() after a failed store tries
    // the write again without a second signal.
    m_preferences.setString(kPrefsKey, storedText(status));
    m_preferences.sync();
}

} // namespace qm
