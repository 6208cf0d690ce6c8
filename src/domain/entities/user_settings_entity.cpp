/*
 * Converts settings between the server's row and the entity. Reading starts from the defaults in
 * Fields and overwrites only those whose entry has the expected type, so one bad entry doesn't
 * spoil the rest; only the user id is mandatory. Both directions share the key constants below,
 * which keeps them in step.
 */
#include "domain/entities/user_settings_entity.h"

#include "core/errors/app_exception.h"

#include <QMetaType>

namespace qm {

namespace {

const QString kUserId = QStringLiteral("user_id");
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kViewMode = QStringLiteral("view_mode");
const QString kLanguage = QStringLiteral("language");
const QString kAutoSyncEnabled = QStringLiteral("auto_sync_enabled");
const QString kAutoProcessEnabled = QStringLiteral("auto_process_enabled");
const QString kDefaultFilesPrivate = QStringLiteral("default_files_private");
const QString kDefaultLinksPrivate = QStringLiteral("default_links_private");
const QString kProcessPrivateEnabled = QStringLiteral("process_private_enabled");
const QString kListTextMode = QStringLiteral("list_text_mode");
const QString kUpdatedAt = QStringLiteral("updated_at");

// Leaves the field alone unless the entry is text. Empty text does replace the default, and
// unknown words are not filtered out.
void readText(const QVariantMap& row, const QString& key, QString& field) {
    const QVariant value = row.value(key);
    if (value.typeId() == QMetaType::QString)
        field = value.toString();
}

// Takes real booleans only: a number 1 or the text "true" leaves the default in place.
void readBool(const QVariantMap& row, const QString& key, bool& field) {
    const QVariant value = row.value(key);
    if (value.typeId() == QMetaType::Bool)
        field = value.toBool();
}

// Both outcomes are converted to UTC, so "2024-05-01T12:00:00+02:00" becomes 10:00 UTC. Text
// without an offset is read as local time first.
QDateTime readTime(const QVariantMap& row, const QString& key, const QDateTime& fallback) {
    const QVariant value = row.value(key);
    QDateTime time;
    if (value.typeId() == QMetaType::QDateTime)
        time = value.toDateTime();
    else if (value.typeId() == QMetaType::QString)
        time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : fallback.toUTC();
}

} // namespace

UserSettingsEntity UserSettingsEntity::fromRow(const QVariantMap& row, const QDateTime& now) {
    Fields f;
    readText(row, kUserId, f.userId);
    // The field starts empty, so this one check catches a missing, non-text or empty id.
    if (f.userId.isEmpty())
        throw ValidationException(QStringLiteral("Settings row without user_id"));
    readText(row, kThemeMode, f.themeMode);
    readText(row, kViewMode, f.viewMode);
    readText(row, kLanguage, f.language);
    readBool(row, kAutoSyncEnabled, f.autoSyncEnabled);
    readBool(row, kAutoProcessEnabled, f.autoProcessEnabled);
    readBool(row, kDefaultFilesPrivate, f.defaultFilesPrivate);
    readBool(row, kDefaultLinksPrivate, f.defaultLinksPrivate);
    readBool(row, kProcessPrivateEnabled, f.processPrivateEnabled);
    readText(row, kListTextMode, f.listTextMode);
    f.updatedAt = readTime(row, kUpdatedAt, now);
    return UserSettingsEntity(std::move(f));
}

QVariantMap UserSettingsEntity::toRow() const {
    // Booleans stay booleans and the time keeps its milliseconds, so fromRow can read this map
    // back.
    return {
        {kUserId, m.userId},
        {kThemeMode, m.themeMode},
        {kViewMode, m.viewMode},
        {kLanguage, m.language},
        {kAutoSyncEnabled, m.autoSyncEnabled},
        {kAutoProcessEnabled, m.autoProcessEnabled},
        {kDefaultFilesPrivate, m.defaultFilesPrivate},
        {kDefaultLinksPrivate, m.defaultLinksPrivate},
        {kProcessPrivateEnabled, m.processPrivateEnabled},
        {kListTextMode, m.listTextMode},
        {kUpdatedAt, m.updatedAt.toUTC().toString(Qt::ISODateWithMs)},
    };
}

} // namespace qm
