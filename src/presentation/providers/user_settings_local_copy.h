#pragma once

#include "domain/entities/user_settings_entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

class PreferenceStore;

// The device's copy of each user's settings in the preference store: the whole value per user under
// "user_settings_" + user id, plus what each user changed and the server has not confirmed yet.
//
// Everything is kept per user ("settings_dirty_" + user id, and the unsent value under "settings_unsent_" +
// user id): several accounts (and the guest) share the device, and one user's privacy defaults or opt-ins
// must never become another's, nor be pushed into another account. A user without a copy of their own
// reads the defaults.
//
// Writing a value also sets the device-wide entries that the display and the lists start from
// ("themeMode" and "viewMode" as positions, "app_language", "list_text_mode"); those are never read back as
// anyone's settings.
class UserSettingsLocalCopy {
public:
    explicit UserSettingsLocalCopy(PreferenceStore& preferences) : m_preferences(preferences) {}

    static QString copyKey(const QString& userId);
    static QString dirtyKey(const QString& userId);
    static QString unsentKey(const QString& userId);

    // The user's device copy with updatedAt = `now`; the defaults when the user has none (or it cannot be
    // read).
    UserSettingsEntity read(const QString& userId, const QDateTime& now) const;
    // `settings` with the appearance the device shows now (the theme, list view and language entries): what an
    // account that has chosen no settings of its own yet starts from, so that signing in changes none of it.
    // Nothing else of the device entries is ever read as anyone's settings.
    UserSettingsEntity withDeviceAppearance(const UserSettingsEntity& settings) const;
    // Whether the device holds a readable copy of the user's own.
    bool hasCopy(const QString& userId) const;
    // Writes the owner's copy and the device-wide entries and waits for the store; throws StorageException
    // when it cannot be written.
    void write(const UserSettingsEntity& settings);

    bool isDirty(const QString& userId) const;
    // The user's unsent value; none when nothing is unsent or it cannot be read.
    std::optional<UserSettingsEntity> unsent(const QString& userId, const QDateTime& now) const;
    // Records `settings` as its owner's unsent change and waits for the store (StorageException).
    void markDirty(const UserSettingsEntity& settings);
    // The owner's change is confirmed; a failing store is not reported (the change is then sent again).
    void clearDirty(const QString& userId);

private:
    PreferenceStore& m_preferences;
};

} // namespace qm
