/*
 * Converts a user's settings to compact JSON rows and back, and keeps them in the preference store
 * under per-user keys. Rows are read through decode(), where a missing, malformed or foreign one
 * becomes nullopt; callers turn that into defaults or into nothing to send. markDirty() stores an
 * unsent row with its flag, and clearDirty() removes both once the change is confirmed. write()
 * also refreshes the device-wide entries, three of which withDeviceAppearance() reads back.
 */
#include "presentation/providers/user_settings_local_copy.h"

#include "core/storage/preference_store.h"
#include "presentation/state/current_user_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace qm {

namespace {

const QString kThemeMode = QStringLiteral("themeMode");
const QString kViewMode = QStringLiteral("viewMode");
const QString kLanguage = QStringLiteral("app_language");
const QString kListTextMode = QStringLiteral("list_text_mode");
// Entries an earlier version kept for the whole device; whoever wrote them last, they are nobody's now.
const QStringList kFormerDeviceEntries{
    QStringLiteral("auto_sync_enabled"), QStringLiteral("auto_process_enabled"),
    QStringLiteral("default_files_private"), QStringLiteral("default_links_private"),
    QStringLiteral("process_private_enabled")};

std::optional<UserSettingsEntity> decode(const std::optional<QString>& stored, const QString& userId,
                                         const QDateTime& now) {
    if (!stored)
        return std::nullopt;
    // Broken JSON gives a null document, which the isObject() check rejects along with arrays.
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    try {
        UserSettingsEntity settings = UserSettingsEntity::fromRow(document.object().toVariantMap(), now);
        // The row names its owner: one found under another user's key is refused, so its settings
        // do not pass to that user.
        if (settings.userId() != userId)
            return std::nullopt;
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString encode(const UserSettingsEntity& settings) {
    const QJsonObject row = QJsonObject::fromVariantMap(settings.toRow());
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

// The device entries store the theme and the list view as positions in these lists; a name or position outside
// them reads as the list's default.
struct Choices {
    std::array<QStringView, 3> names;
    int defaultPosition;

    // For example, "dark" in kThemes gives 2; an unlisted name gives the default position, 0 there
    // and 1 in kViews.
    int positionOf(const QString& name) const {
        const auto found = std::find(names.begin(), names.end(), QStringView(name));
        return found == names.end() ? defaultPosition : int(found - names.begin());
    }
    QString nameAt(std::optional<int> position) const {
        // The range check comes before at(), which throws outside the array: a stored 5 or -1 in
        // kViews falls back to position 1, "normal".
        const bool listed = position && *position >= 0 && *position < int(names.size());
        return names.at(listed ? *position : defaultPosition).toString();
    }
};
// The order is part of the stored format: moving a name would change what positions already on
// devices mean, and the default is an index into the same list.
constexpr Choices kThemes{{u"system", u"light", u"dark"}, 0};
constexpr Choices kViews{{u"compact", u"normal", u"detailed"}, 1};

} // namespace

QString UserSettingsLocalCopy::dirtyKey(const QString& userId) {
    return QStringLiteral("settings_dirty_") + userId;
}

QString UserSettingsLocalCopy::unsentKey(const QString& userId) {
    return QStringLiteral("settings_unsent_") + userId;
}

QString UserSettingsLocalCopy::copyKey(const QString& userId) {
    return QStringLiteral("user_settings_") + userId;
}

UserSettingsEntity UserSettingsLocalCopy::read(const QString& userId, const QDateTime& now) const {
    if (std::optional<UserSettingsEntity> own =
            decode(m_preferences.getString(copyKey(userId)), userId, now)) {
        UserSettingsEntity::Fields f = own->fields();
        f.updatedAt = now.toUTC();
        return UserSettingsEntity(std::move(f));
    }
    // No usable copy: apart from owner and time, the values are the initial ones of Fields.
    UserSettingsEntity::Fields f;
    f.userId = userId;
    f.updatedAt = now.toUTC();
    return UserSettingsEntity(std::move(f));
}

UserSettingsEntity UserSettingsLocalCopy::withDeviceAppearance(const UserSettingsEntity& settings) const {
    UserSettingsEntity::Fields f = settings.fields();
    f.themeMode = kThemes.nameAt(m_preferences.getInt(kThemeMode));
    f.viewMode = kViews.nameAt(m_preferences.getInt(kViewMode));
    f.language = m_preferences.getString(kLanguage).value_or(QStringLiteral("system"));
    // An entry that is present but empty passes value_or(), so it needs its own fallback.
    if (f.language.isEmpty())
        f.language = QStringLiteral("system");
    return UserSettingsEntity(std::move(f));
}

bool UserSettingsLocalCopy::hasCopy(const QString& userId) const {
    return decode(m_preferences.getString(copyKey(userId)), userId, QDateTime::currentDateTimeUtc()).has_value();
}

void UserSettingsLocalCopy::write(const UserSettingsEntity& settings) {
    PreferenceStore& p = m_preferences;
    // The owner's copy goes first: if this call throws, the device-wide entries stay as they were.
    p.setString(copyKey(settings.userId()), encode(settings));
    // Only an account's settings set what the display starts from: after a sign-out the device keeps the
    // theme, list view and language it shows, and so does its next start.
    if (isSyncableUser(settings.userId())) {
        p.setInt(kThemeMode, kThemes.positionOf(settings.themeMode()));
        p.setInt(kViewMode, kViews.positionOf(settings.viewMode()));
        p.setString(kLanguage, settings.language());
    }
    p.setString(kListTextMode, settings.listTextMode());
    for (const QString& key : kFormerDeviceEntries)
        p.remove(key);
    p.sync();
}

bool UserSettingsLocalCopy::isDirty(const QString& userId) const {
    return m_preferences.getBool(dirtyKey(userId)).value_or(false);
}

std::optional<UserSettingsEntity> UserSettingsLocalCopy::unsent(const QString& userId,
                                                                const QDateTime& now) const {
    // The flag decides: an unsent row without it is ignored.
    if (!isDirty(userId))
        return std::nullopt;
    return decode(m_preferences.getString(unsentKey(userId)), userId, now);
}

void UserSettingsLocalCopy::markDirty(const UserSettingsEntity& settings) {
    // The row is set before the flag, so a failure between the two does not flag a change whose
    // value was not stored.
    m_preferences.setString(unsentKey(settings.userId()), encode(settings));
    m_preferences.setBool(dirtyKey(settings.userId()), true);
    m_preferences.sync();
}

void UserSettingsLocalCopy::clearDirty(const QString& userId) {
    try {
        // The flag goes first: if removing the row then fails, unsent() no longer looks at what is
        // left.
        m_preferences.remove(dirtyKey(userId));
        m_preferences.remove(unsentKey(userId));
        m_preferences.sync();
    } catch (const std::exception&) {
        // The flag stays: the next build sends the same value again, which is harmless.
    }
}

} // namespace qm
