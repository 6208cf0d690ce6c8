/*
 * Parses locale tags and derives from them the interface locale, the content locale and the
 * language details of a link. The content locale follows the stored choice first and the device
 * only when there is none or it is "system". The interface locale is matched against a list of
 * supported ones instead. Parsed tags keep their letter case, so the comparisons normalise
 * language, script and region themselves.
 */
#include "core/utils/display_text.h"

#include "core/storage/preference_store.h"
#include "core/utils/app_paths.h"
#include "core/utils/unicode_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace qm {

namespace {
bool isSeparator(QChar c) {
    return c == QLatin1Char('-') || c == QLatin1Char('_');
}
} // namespace

LocaleTag LocaleTag::fromTag(const QString& raw) {
    QString tag = unicodeTrimmed(raw);
    // POSIX names carry an encoding and a modifier: "en_US.UTF-8@euro".
    for (const QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
        // Both stops are needed: the dot cuts "en_US.UTF-8@euro" to "en_US", and the "@" handles
        // "de_DE@euro", which has no dot.
        if (const qsizetype at = tag.indexOf(stop); at >= 0)
            tag.truncate(at);
    }
    static const QRegularExpression sep(QStringLiteral("[-_]"));
    const QStringList parts = tag.split(sep);
    LocaleTag result;
    // Splitting empty text still gives one empty part, so an empty tag yields an empty language.
    result.language = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const bool alpha =
            !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); });
        // Length and characters tell the parts apart: in "zh-Hant-TW" four letters make the script
        // and two the region, and "es-419" has a region of three digits. A script counts only
        // before the region, the first of each kind is kept, and other parts are dropped.
        if (part.size() == 4 && alpha && result.script.isEmpty() && result.region.isEmpty())
            result.script = part;
        else if (result.region.isEmpty() &&
                 ((part.size() == 2 && alpha) ||
                  (part.size() == 3 &&
                   std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }))))
            result.region = part;
    }
    return result;
}

QString LocaleTag::canonicalLanguage() const {
    // Deprecated codes that the IANA language subtag registry replaces.
    const QString lower = language.toLower();
    if (lower == QLatin1String("iw"))
        return QStringLiteral("he");
    if (lower == QLatin1String("in"))
        return QStringLiteral("id");
    if (lower == QLatin1String("ji"))
        return QStringLiteral("yi");
    if (lower == QLatin1String("jw"))
        return QStringLiteral("jv");
    if (lower == QLatin1String("mo"))
        return QStringLiteral("ro");
    return lower;
}

const QList<LocaleTag>& supportedInterfaceLocales() {
    // Built once on first use, so the returned reference stays valid for later callers.
    static const QList<LocaleTag> locales = [] {
        QList<LocaleTag> list;
        for (const char* code : {"de", "en", "es", "fr", "it", "ms", "pt", "th", "vi", "zh"})
            list.append(LocaleTag{QString::fromLatin1(code), {}, {}});
        list.append(LocaleTag{QStringLiteral("zh"), {}, QStringLiteral("HK")});
        return list;
    }();
    return locales;
}

LocaleTag deviceLocale() {
    // A C or POSIX locale names no language at all: the application speaks English then.
    if (QLocale::system().language() == QLocale::C)
        return LocaleTag{QStringLiteral("en"), {}, {}};
    // The first entry is parsed from its text, which keeps missing subtags missing; the locale's
    // name serves only when the list is empty.
    const QStringList preferred = QLocale::system().uiLanguages();
    if (!preferred.isEmpty())
        return LocaleTag::fromTag(preferred.first());
    return LocaleTag::fromTag(QLocale::system().name());
}

std::optional<QString> primarySubtag(const std::optional<QString>& tag) {
    if (!tag)
        return std::nullopt;
    const QString text = unicodeTrimmed(*tag).toLower();
    qsizetype end = 0;
    while (end < text.size() && !isSeparator(text[end]))
        ++end;
    // Text that is empty or starts with a separator, such as "-en", has no primary subtag.
    // Deprecated codes are not replaced here: "iw" stays "iw".
    if (end == 0)
        return std::nullopt;
    return text.left(end);
}

QString contentLocale(const LocaleTag& device, const std::optional<QString>& languageChoice) {
    const QString choice = languageChoice ? unicodeTrimmed(*languageChoice) : QString();
    if (!choice.isEmpty() && choice != QLatin1String("system")) {
        // Must come before the reduction to a primary subtag, which would turn "zh_HK" into plain
        // "zh". Both spellings are matched with their exact case.
        if (choice == QLatin1String("zhHk") || choice == QLatin1String("zh_HK"))
            return QStringLiteral("zh-hant");
        return primarySubtag(choice).value_or(QString());
    }
    const QString language = device.canonicalLanguage();
    if (language != QLatin1String("zh"))
        return language;
    const QString region = device.region.toUpper();
    // The region is checked before the script, so "zh-TW" needs no script to count as traditional;
    // "zh-Hant" without a region is caught by the script test below.
    if (region == QLatin1String("HK") || region == QLatin1String("TW") || region == QLatin1String("MO"))
        return QStringLiteral("zh-hant");
    if (device.script.compare(QLatin1String("Hant"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("zh-hant");
    return QStringLiteral("zh");
}

QString readContentLocale(const PreferenceStore& store) {
    return readContentLocale(store, deviceLocale());
}

QString readContentLocale(const PreferenceStore& store, const LocaleTag& device) {
    return contentLocale(device, store.getString(QString::fromLatin1(kAppLanguagePreferenceKey)));
}

// Tries ever looser matches among candidates of the same canonical language: same region, then no
// region, then any. With the built-in list "zh_HK" finds its own entry, while "zh_TW" falls back
// to "zh". English is the result for a null device or no match, even if the list lacks it.
LocaleTag resolveSupportedLocale(const std::optional<LocaleTag>& device, const QList<LocaleTag>& supported) {
    const LocaleTag english{QStringLiteral("en"), {}, {}};
    if (!device)
        return english;
    const QString language = device->canonicalLanguage();
    const QString region = device->region.toUpper();
    const auto find = [&](auto&& matches) -> std::optional<LocaleTag> {
        for (const LocaleTag& candidate : supported) {
            if (candidate.canonicalLanguage() == language && matches(candidate))
                return candidate;
        }
        return std::nullopt;
    };
    if (auto exact =
            find([&](const LocaleTag& c) { return !c.region.isEmpty() && c.region.toUpper() == region; }))
        return *exact;
    if (auto plain = find([](const LocaleTag& c) { return c.region.isEmpty(); }))
        return *plain;
    // Reached when the list has the language only with other regions, for example "zh_TW" against
    // a lone "zh_HK".
    if (auto any = find([](const LocaleTag&) { return true; }))
        return *any;
    return english;
}

std::optional<QString> detailLanguageChipCode(const QString& userContentLocale,
                                              const std::optional<QString>& linkContentLanguage,
                                              bool showsCurrentTranslation) {
    // The link's own language decides whether there is a chip at all; a shown translation only
    // changes its text.
    std::optional<QString> subtag = primarySubtag(linkContentLanguage);
    if (!subtag)
        return std::nullopt;
    if (showsCurrentTranslation) {
        // An empty user locale leaves the link's language in place.
        if (auto user = primarySubtag(userContentLocale))
            subtag = user;
    }
    // Works on the primary subtag, so "zh-hant" shows as "ZH".
    return subtag->left(2).toUpper();
}

bool showTranslationControl(const QString& userContentLocale,
                            const std::optional<QString>& linkContentLanguage, bool isGuest) {
    if (isGuest)
        return false;
    const auto linkLanguage = primarySubtag(linkContentLanguage);
    const QString user = unicodeTrimmed(userContentLocale).toLower();
    // The link is reduced to its primary subtag but the user's locale is compared whole: a "zh"
    // link offers the control to a "zh-hant" user and not to a "zh" user. An unknown link language
    // or an empty user locale hides it.
    return linkLanguage && !user.isEmpty() && *linkLanguage != user;
}

QString localAppDocumentsPath() {
    return AppPaths::documentsDir();
}

} // namespace qm
