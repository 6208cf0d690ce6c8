#include "presentation/providers/user_settings_local_copy.h"

#include "core/storage/preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

const QString kThemeMode = QStringLiteral("themeMode");
const QString kViewMode = QStringLiteral("viewMode");
const QString kLanguage = QStringLiteral("app_language");
const QString kAutoSync = QStringLiteral("auto_sync_enabled");
const QString kAutoProcess = QStringLiteral("auto_process_enabled");
const QString kFilesPrivate = QStringLiteral("default_files_private");
const QString kLinksPrivate = QStringLiteral("default_links_private");
const QString kProcessPrivate = QStringLiteral("process_private_enabled");
const QString kListTextMode = QStringLiteral("list_text_mode");

QString themeFromPosition(int position) {
    switch (position) {
    case 1:
        return QStringLiteral("light");
    case 2:
        return QStringLiteral("dark");
    default:
        return QStringLiteral("system");
    }
}

int themePosition(const QString& mode) {
    if (mode == u"light")
        return 1;
    if (mode == u"dark")
        return 2;
    return 0;
}

QString viewFromPosition(int position) {
    switch (position) {
    case 0:
        return QStringLiteral("compact");
    case 2:
        return QStringLiteral("detailed");
    default:
        return QStringLiteral("normal");
    }
}

int viewPosition(const QString& mode) {
    if (mode == u"compact")
        return 0;
    if (mode == u"detailed")
        return 2;
    return 1;
}

} // namespace

QString UserSettingsLocalCopy::dirtyKey(const QString& userId) {
    return QStringLiteral("settings_dirty_") + userId;
}

QString UserSettingsLocalCopy::unsentKey(const QString& userId) {
    return QStringLiteral("settings_unsent_") + userId;
}

UserSettingsEntity UserSettingsLocalCopy::read(const QString& userId, const QDateTime& now) const {
    const PreferenceStore& p = m_preferences;
    UserSettingsEntity::Fields f;
    f.userId = userId;
    f.themeMode = themeFromPosition(p.getInt(kThemeMode).value_or(0));
    f.viewMode = viewFromPosition(p.getInt(kViewMode).value_or(1));
    f.language = p.getString(kLanguage).value_or(QStringLiteral("system"));
    f.autoSyncEnabled = p.getBool(kAutoSync).value_or(true);
    f.autoProcessEnabled = p.getBool(kAutoProcess).value_or(true);
    f.defaultFilesPrivate = p.getBool(kFilesPrivate).value_or(true);
    f.defaultLinksPrivate = p.getBool(kLinksPrivate).value_or(false);
    f.processPrivateEnabled = p.getBool(kProcessPrivate).value_or(false);
    f.listTextMode = p.getString(kListTextMode).value_or(QStringLiteral("original"));
    f.updatedAt = now.toUTC();
    return UserSettingsEntity(std::move(f));
}

void UserSettingsLocalCopy::write(const UserSettingsEntity& settings) {
    PreferenceStore& p = m_preferences;
    p.setInt(kThemeMode, themePosition(settings.themeMode()));
    p.setInt(kViewMode, viewPosition(settings.viewMode()));
    p.setString(kLanguage, settings.language());
    p.setBool(kAutoSync, settings.autoSyncEnabled());
    p.setBool(kAutoProcess, settings.autoProcessEnabled());
    p.setBool(kFilesPrivate, settings.defaultFilesPrivate());
    p.setBool(kLinksPrivate, settings.defaultLinksPrivate());
    p.setBool(kProcessPrivate, settings.processPrivateEnabled());
    p.setString(kListTextMode, settings.listTextMode());
    p.sync();
}

bool UserSettingsLocalCopy::isDirty(const QString& userId) const {
    return m_preferences.getBool(dirtyKey(userId)).value_or(false);
}

std::optional<UserSettingsEntity> UserSettingsLocalCopy::unsent(const QString& userId,
                                                                const QDateTime& now) const {
    if (!isDirty(userId))
        return std::nullopt;
    const std::optional<QString> stored = m_preferences.getString(unsentKey(userId));
    if (!stored)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    try {
        UserSettingsEntity settings = UserSettingsEntity::fromRow(document.object().toVariantMap(), now);
        if (settings.userId() != userId)
            return std::nullopt;
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void UserSettingsLocalCopy::markDirty(const UserSettingsEntity& settings) {
    const QJsonObject row = QJsonObject::fromVariantMap(settings.toRow());
    m_preferences.setString(unsentKey(settings.userId()),
                            QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
    m_preferences.setBool(dirtyKey(settings.userId()), true);
    m_preferences.sync();
}

void UserSettingsLocalCopy::clearDirty(const QString& userId) {
    try {
        m_preferences.remove(dirtyKey(userId));
        m_preferences.remove(unsentKey(userId));
        m_preferences.sync();
    } catch (const std::exception&) {
        // The flag stays: the next build sends the same value again, which is harmless.
    }
}

} // namespace qm
