#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qm {

class PreferenceStore;

// A locale as language, script and region subtags, kept exactly as given: QLocale would fill in a
// likely script and region ("zh" becomes zh_Hans_CN), which the rules below must not see.
struct LocaleTag {
    QString language;
    QString script;
    QString region;

    // Parses a BCP 47 tag or POSIX name ("zh-Hant-TW", "pt_BR", "en_US.UTF-8").
    static LocaleTag fromTag(const QString& tag);
    // The canonical, lower-cased language code ("iw" becomes "he", "in" becomes "id").
    QString canonicalLanguage() const;

    bool operator==(const LocaleTag&) const = default;
};

// The interface locales, in order: de, en, es, fr, it, ms, pt, th, vi, zh, zh_HK.
const QList<LocaleTag>& supportedInterfaceLocales();

// The preference key of the language choice: "system", a language code, or "zh_HK".
inline constexpr const char* kAppLanguagePreferenceKey = "app_language";

// The platform's first preferred locale.
LocaleTag deviceLocale();

// First piece of a tag after trimming and lower-casing, split at "-" or "_"; null when it is empty.
std::optional<QString> primarySubtag(const std::optional<QString>& tag);

// The locale in which the backend delivers translated link texts: "en", "de", ..., "zh" or "zh-hant".
QString contentLocale(const LocaleTag& device, const std::optional<QString>& languageChoice);

// The content locale for the stored language choice and the device's locale.
QString readContentLocale(const PreferenceStore& store);
QString readContentLocale(const PreferenceStore& store, const LocaleTag& device);

// The interface locale to use when the user has not chosen one.
LocaleTag resolveSupportedLocale(const std::optional<LocaleTag>& device, const QList<LocaleTag>& supported);

// The two-letter code of the detail screen's language chip, or null for no chip.
std::optional<QString> detailLanguageChipCode(const QString& userContentLocale,
                                              const std::optional<QString>& linkContentLanguage,
                                              bool showsCurrentTranslation);

// Whether the detail screen offers its translation control.
bool showTranslationControl(const QString& userContentLocale,
                            const std::optional<QString>& linkContentLanguage, bool isGuest);

// The application documents directory (passed around as a callback by workspace purge and media sync).
QString localAppDocumentsPath();

} // namespace qm
