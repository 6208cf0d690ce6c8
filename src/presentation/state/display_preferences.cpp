/*
 * Loads the display choices from the preference store once, in the constructor, replacing missing
 * or unusable values with defaults. Each setter then updates the member, emits its signal and
 * writes to the store, except that the language is stored before its signal. View mode, theme and
 * language writes go through quietly, which swallows standard exceptions; the font size is written
 * directly and synced, so its failures reach the caller.
 */
#include "presentation/state/display_preferences.h"

#include "core/storage/preference_store.h"

#include <array>
#include <cmath>
#include <exception>

namespace qm {

namespace {

const QString kViewModeKey = QStringLiteral("viewMode");
const QString kThemeModeKey = QStringLiteral("themeMode");
const QString kLanguageKey = QStringLiteral("app_language");
const QString kFontSizeKey = QStringLiteral("font_size_scale");

// Indexed by the AppLanguage value, so order and count must match the enum: kNames[0] is system
// and kNames[11] is zhHk. A language added in only one of the two places shifts names or reads
// past the end.
constexpr std::array<const char*, 12> kNames{"system", "en", "de", "fr", "it", "es",
                                             "pt",     "th", "ms", "vi", "zh", "zhHk"};

QString nameOf(AppLanguage language) {
    return QString::fromLatin1(kNames[size_t(language)]);
}

} // namespace

std::optional<QString> langCode(AppLanguage language) {
    if (language == AppLanguage::system)
        return std::nullopt;
    if (language == AppLanguage::zhHk)
        return QStringLiteral("zh_HK");
    return nameOf(language);
}

AppLanguage appLanguageFromCode(const QString& code) {
    // The stored code zh_HK differs from the table name zhHk, so the loop would not find it and
    // would fall through to system.
    if (code == QLatin1String("zh_HK"))
        return AppLanguage::zhHk;
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (code == QLatin1String(kNames[i]))
            return AppLanguage(i);
    }
    return AppLanguage::system;
}

QList<AppLanguage> selectableLanguages() {
    QList<AppLanguage> languages;
    for (size_t i = 0; i < kNames.size(); ++i)
        languages << AppLanguage(i);
    return languages;
}

std::optional<QLocale> localeOf(AppLanguage language) {
    if (language == AppLanguage::system)
        return std::nullopt;
    if (language == AppLanguage::zhHk)
        return QLocale(QLocale::Chinese, QLocale::HongKong);
    // The table names double as language codes here, so de gives German with no territory. The two
    // names that are not codes, system and zhHk, are handled above.
    return QLocale(QLocale::codeToLanguage(nameOf(language)), QLocale::AnyTerritory);
}

double DisplayPreferences::sanitizeFontSizeScale(std::optional<double> scale) {
    // Checked before clamping, because NaN would pass through clamp and infinity would end at a
    // limit. Both become 1.2 instead, while finite values are clamped: 2.0 gives 1.6 and 0.5 gives
    // 0.8.
    if (!scale || !std::isfinite(*scale))
        return kDefaultFontSizeScale;
    return std::clamp(*scale, kMinFontSizeScale, kMaxFontSizeScale);
}

DisplayPreferences::DisplayPreferences(PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences) {
    // A missing entry reads as 1, the position of normal. The range check keeps a stored number
    // such as 3 or -1 from being cast to a value the enum lacks.
    const int view = preferences.getInt(kViewModeKey).value_or(1);
    m_viewMode = view >= 0 && view <= 2 ? ViewMode(view) : ViewMode::normal;
    const int theme = preferences.getInt(kThemeModeKey).value_or(0);
    m_themeMode = theme >= 0 && theme <= 2 ? ThemeMode(theme) : ThemeMode::System;
    m_language = appLanguageFromCode(preferences.getString(kLanguageKey).value_or(QStringLiteral("system")));
    std::optional<double> scale;
    if (const std::optional<QString> stored = preferences.getString(kFontSizeKey)) {
        // Text that is not a number becomes NaN, which sanitizeFontSizeScale turns into the
        // default, just like a missing entry.
        bool ok = false;
        const double value = stored->toDouble(&ok);
        if (ok)
            scale = value;
        else
            scale = std::nan("");
    }
    m_fontSizeScale = sanitizeFontSizeScale(scale);
}

void DisplayPreferences::quietly(const std::function<void()>& write) {
    try {
        // Only exceptions derived from std::exception are absorbed; other thrown types still reach
        // the setter's caller.
        write();
    } catch (const std::exception&) {
        // Not reported: the value holds the choice, the old one returns at the next start.
    }
}

void DisplayPreferences::setViewMode(ViewMode mode) {
    // There is no comparison with the old mode, so the signal and the write also happen when the
    // same mode is chosen again.
    m_viewMode = mode;
    Q_EMIT viewModeChanged();
    quietly([&] { m_preferences.setInt(kViewModeKey, int(mode)); });
}

void DisplayPreferences::setThemeMode(ThemeMode mode) {
    m_themeMode = mode;
    Q_EMIT themeModeChanged();
    quietly([&] { m_preferences.setInt(kThemeModeKey, int(mode)); });
}

void DisplayPreferences::setLanguage(AppLanguage language) {
    const bool changed = m_language != language;
    m_language = language;
    // Stored first: a watcher may read the language from the store (the category catalogue's locale does).
    quietly([&] {
        m_preferences.setString(kLanguageKey, langCode(language).value_or(QStringLiteral("system")));
    });
    // Watchers (the category lists among them) hear of a new language only.
    if (changed)
        Q_EMIT languageChanged();
}

void DisplayPreferences::setFontSizeScale(double scale) {
    m_fontSizeScale = sanitizeFontSizeScale(scale);
    Q_EMIT fontSizeScaleChanged();
    m_preferences.setString(kFontSizeKey, QString::number(m_fontSizeScale));
    m_preferences.sync();
}

QString DisplayPreferences::viewModeName() const {
    switch (m_viewMode) {
    case ViewMode::compact:
        return QStringLiteral("compact");
    case ViewMode::detailed:
        return QStringLiteral("detailed");
    case ViewMode::normal:
        break;
    }
    return QStringLiteral("normal");
}

// An unknown name selects normal and stores it, so a misspelt name replaces the earlier choice.
void DisplayPreferences::setViewModeName(const QString& name) {
    if (name == QLatin1String("compact"))
        setViewMode(ViewMode::compact);
    else if (name == QLatin1String("detailed"))
        setViewMode(ViewMode::detailed);
    else
        setViewMode(ViewMode::normal);
}

} // namespace qm
