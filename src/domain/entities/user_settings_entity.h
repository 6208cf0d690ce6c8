#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace qm {

// The settings that follow the user across devices (one server row per user). The defaults are the values
// that stand in for missing ones. No value equality.
class UserSettingsEntity {
public:
    struct Fields {
        QString userId;
        QString themeMode = QStringLiteral("system"); // "system", "light", "dark"
        QString viewMode = QStringLiteral("normal");  // "compact", "normal", "detailed"
        QString language = QStringLiteral("system");  // "system" or a UI language code
        bool autoSyncEnabled = true;
        bool autoProcessEnabled = true;
        bool defaultFilesPrivate = true;
        bool defaultLinksPrivate = false;
        bool processPrivateEnabled = false;
        QString listTextMode = QStringLiteral("original"); // "original", "translated"
        QDateTime updatedAt;                               // UTC
    };

    explicit UserSettingsEntity(Fields fields) : m(std::move(fields)) {}

    // The server row (snake_case keys). Missing or null entries take the defaults above; "updated_at" may be
    // ISO-8601 text or a date-time and falls back to `now` when absent or unreadable.
    // Throws ValidationException when the row has no "user_id" text.
    static UserSettingsEntity fromRow(const QVariantMap& row, const QDateTime& now);
    // The eleven keys of the server row, "updated_at" as ISO-8601 text in UTC.
    QVariantMap toRow() const;

    const QString& userId() const { return m.userId; }
    const QString& themeMode() const { return m.themeMode; }
    const QString& viewMode() const { return m.viewMode; }
    const QString& language() const { return m.language; }
    bool autoSyncEnabled() const { return m.autoSyncEnabled; }
    bool autoProcessEnabled() const { return m.autoProcessEnabled; }
    bool defaultFilesPrivate() const { return m.defaultFilesPrivate; }
    bool defaultLinksPrivate() const { return m.defaultLinksPrivate; }
    bool processPrivateEnabled() const { return m.processPrivateEnabled; }
    const QString& listTextMode() const { return m.listTextMode; }
    const QDateTime& updatedAt() const { return m.updatedAt; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
