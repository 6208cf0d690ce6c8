#include "app/server_appearance_listener.h"

#include "app/theme/appearance_settings.h"
#include "presentation/state/current_user_reader.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/display_preferences.h"

namespace qm {

ServerAppearanceListener::ServerAppearanceListener(UserSettingsNotifier& settings, DisplayPreferences& display,
                                                   QObject* parent)
    : QObject(parent), m_settings(settings), m_display(display), m_previous(settings.value()) {
    connect(&m_settings, &UserSettingsNotifier::changed, this, &ServerAppearanceListener::onChanged);
}

void ServerAppearanceListener::onChanged() {
    // Only a data value counts; loading or a failure counts as no record.
    const std::optional<UserSettingsEntity> next = m_settings.value();
    apply(m_previous ? &*m_previous : nullptr, next ? &*next : nullptr, m_display);
    m_previous = next;
}

void ServerAppearanceListener::apply(const UserSettingsEntity* previous, const UserSettingsEntity* next,
                                     DisplayPreferences& display) {
    if (!next)
        return;
    // Only a signed-in account's settings bring their appearance. The guest's record (after a sign-out, a
    // rejected session, or at a start without an account) leaves the theme, view and language the device
    // shows: they are the device's own choices.
    if (!isSyncableUser(next->userId()))
        return;
    // Another account's record says nothing about what this one changed.
    if (previous && previous->userId() != next->userId())
        previous = nullptr;
    const AppearanceUpdate update = appearanceUpdateFor(previous, next, display.themeMode(), display.viewMode());
    if (update.themeMode)
        display.setThemeMode(*update.themeMode);
    if (update.viewMode)
        display.setViewMode(*update.viewMode);
    const QString language = next->language();
    if (!language.isEmpty() && language != QLatin1String("system") && (!previous || previous->language() != language)) {
        const AppLanguage chosen = appLanguageFromCode(language);
        if (chosen != display.language())
            display.setLanguage(chosen);
    }
}

} // namespace qm
