#pragma once

#include "domain/entities/user_settings_entity.h"

#include <QObject>

#include <optional>

namespace qm {

class DisplayPreferences;
class UserSettingsNotifier;

// Applies the appearance that follows the user across devices to this device: the theme mode, the view
// mode and the interface language of the user-settings record, field by field, each only when the record's
// value changed and the local choice differs. A server language of "system" never changes the local choice.
// Only changes after construction count (a record already there is not applied until it changes), and
// nothing is written back to the server. A guest's record is never applied: without an account the device's
// own choices stand.
class ServerAppearanceListener : public QObject {
    Q_OBJECT
public:
    ServerAppearanceListener(UserSettingsNotifier& settings, DisplayPreferences& display, QObject* parent = nullptr);

    // One step of the listener with the record before and after a change.
    static void apply(const UserSettingsEntity* previous, const UserSettingsEntity* next, DisplayPreferences& display);

private:
    void onChanged();

    UserSettingsNotifier& m_settings;
    DisplayPreferences& m_display;
    std::optional<UserSettingsEntity> m_previous;
};

} // namespace qm
