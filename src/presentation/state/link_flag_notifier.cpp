/*
 * Keeps one boolean in memory and mirrors it to the preference store under its key.
 */
#include "presentation/state/link_flag_notifier.h"

#include "core/storage/preference_store.h"

#include <exception>

namespace qm {

LinkFlagNotifier::LinkFlagNotifier(PreferenceStore& preferences, QString key, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_key(std::move(key)),
      m_enabled(preferences.getBool(m_key).value_or(false)) {}

void LinkFlagNotifier::setEnabled(bool enabled) {
    const bool changedValue = enabled != m_enabled;
    // Kept and signalled before the write, so listeners have the new value even when the store
    // throws.
    m_enabled = enabled;
    if (changedValue)
        Q_EMIT changed();
    try {
        // Also written when the value did not change.
        m_preferences.setBool(m_key, enabled);
    } catch (const std::exception&) {
        // Not reported: the state already holds the choice.
    }
}

} // namespace qm
