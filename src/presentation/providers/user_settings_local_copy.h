#pragma once

#include "domain/entities/user_settings_entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

class PreferenceStore;

// The device's copy of the user's settings in the preference store, one entry per field ("themeMode" and
// "viewMode" as positions, "app_language", "auto_sync_enabled", "auto_process_enabled",
// "default_files_private", "default_links_private", "process_private_enabled", "list_text_mode"), plus what
// each user changed and the server has not confirmed yet.
//
// The unsent change is kept per user ("settings_dirty_" + user id, and the whole value under
// "settings_unsent_" + user id): the device copy follows whoever is signed in, so after a change of account
// it may hold another user's values, and pushing it would write them into the wrong account.
class UserSettingsLocalCopy {
public:
    explicit UserSettingsLocalCopy(PreferenceStore& preferences) : m_preferences(preferences) {}

    static QString dirtyKey(const QString& userId);
    static QString unsentKey(const QString& userId);

    // The device copy, with the given owner and updatedAt = `now`; absent entries take the defaults.
    UserSettingsEntity read(const QString& userId, const QDateTime& now) const;
    // Writes every entry and waits for the store; throws StorageException when it cannot be written.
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
