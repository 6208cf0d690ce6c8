#pragma once

#include "presentation/base/theme_mode.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qm {

class PreferenceStore;

// How dense the link list is drawn.
enum class ViewMode { compact, normal, detailed };

// The interface languages the user can choose; `system` follows the system's locale.
enum class AppLanguage { system, en, de, fr, it, es, pt, th, ms, vi, zh, zhHk };

// None for system, "zh_HK" for zhHk, otherwise the value's name.
std::optional<QString> langCode(AppLanguage language);
// "system" → system, "zh_HK" → zhHk, else the value whose name equals the code, else system.
AppLanguage appLanguageFromCode(const QString& code);
// Every value in order, system first.
QList<AppLanguage> selectableLanguages();
// None for system; zh-HK for zhHk; otherwise the language without a country.
std::optional<QLocale> localeOf(AppLanguage language);

// The device's display choices, each read once from the preference store and written back after every
// change without waiting (a failed write is not reported, except for the font size): "viewMode" and
// "themeMode" as their positions, "app_language" as its code ("system" for the system), "font_size_scale"
// kept between 0.8 and 1.6.
class DisplayPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The display preferences belong to the application state")
    Q_PROPERTY(qm::ThemeModes::Mode themeMode READ themeMode WRITE setThemeMode NOTIFY themeModeChanged)
    // "compact", "normal" or "detailed".
    Q_PROPERTY(QString viewModeName READ viewModeName WRITE setViewModeName NOTIFY viewModeChanged)
    // "system", or a language code as stored ("de", "zh_HK", ...).
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(double fontSizeScale READ fontSizeScale NOTIFY fontSizeScaleChanged)
public:
    static constexpr double kDefaultFontSizeScale = 1.2;
    static constexpr double kMinFontSizeScale = 0.8;
    static constexpr double kMaxFontSizeScale = 1.6;

    explicit DisplayPreferences(PreferenceStore& preferences, QObject* parent = nullptr);

    ViewMode viewMode() const { return m_viewMode; }
    ThemeMode themeMode() const { return m_themeMode; }
    AppLanguage language() const { return m_language; }
    std::optional<QLocale> locale() const { return localeOf(m_language); }
    double fontSizeScale() const { return m_fontSizeScale; }

    void setViewMode(ViewMode mode);
    void setThemeMode(ThemeMode mode);
    void setLanguage(AppLanguage language);
    // Throws when the store cannot be written (the value is already set).
    void setFontSizeScale(double scale);

    static double sanitizeFontSizeScale(std::optional<double> scale);

    QString viewModeName() const;
    void setViewModeName(const QString& name);
    QString languageCode() const { return langCode(m_language).value_or(QStringLiteral("system")); }
    void setLanguageCode(const QString& code) { setLanguage(appLanguageFromCode(code)); }

Q_SIGNALS:
    void viewModeChanged();
    void themeModeChanged();
    void languageChanged();
    void fontSizeScaleChanged();

private:
    void quietly(const std::function<void()>& write);

    PreferenceStore& m_preferences;
    ViewMode m_viewMode;
    ThemeMode m_themeMode;
    AppLanguage m_language;
    double m_fontSizeScale;
};

} // namespace qm
