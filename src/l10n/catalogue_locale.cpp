/*
 * Reduces any locale text to the name of a category catalogue. CatalogueLocaleReader joins the
 * language and region of the chosen or platform locale into a tag and hands it to
 * normalizeGlobalCategoryLocale. That tries the whole text first, then a Hong Kong part, then the
 * language alone, and settles on "en".
 */
#include "l10n/catalogue_locale.h"

#include "core/utils/unicode_text.h"

#include <QStringList>

#include <algorithm>

namespace qm {

namespace {
// Expects lower-cased text, so "zh_HK" as written would find nothing; the result carries the
// catalogue's own spelling.
std::optional<QString> catalogueLocaleFor(const QString& lowerCased) {
    static const QStringList plain{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                   QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("pt"),
                                   QStringLiteral("th"), QStringLiteral("ms"), QStringLiteral("vi"),
                                   QStringLiteral("zh")};
    if (plain.contains(lowerCased))
        return lowerCased;
    if (lowerCased == QLatin1String("zh_hk"))
        return QStringLiteral("zh_HK");
    return std::nullopt;
}
} // namespace

QString normalizeGlobalCategoryLocale(const QString& locale) {
    const QString english = QStringLiteral("en");
    QString text = unicodeTrimmed(locale);
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (text.isEmpty())
        return english;
    if (const auto direct = catalogueLocaleFor(text.toLower()))
        return *direct;
    const QStringList parts = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return english;
    const QString first = parts.first().toLower();
    // A script between language and region defeats the direct match, so "zh_Hant_HK" is recognised
    // by its parts, while "zh_TW" goes on to plain "zh".
    if (first == QLatin1String("zh") && std::any_of(parts.begin(), parts.end(), [](const QString& part) {
            return part.compare(QLatin1String("hk"), Qt::CaseInsensitive) == 0;
        }))
        return QStringLiteral("zh_HK");
    return catalogueLocaleFor(first).value_or(english);
}

CatalogueLocaleReader::CatalogueLocaleReader(ChosenLocale chosen, PlatformLocale platform)
    : m_chosen(std::move(chosen)), m_platform(std::move(platform)) {}

QString CatalogueLocaleReader::operator()() const {
    std::optional<LocaleTag> locale = m_chosen ? m_chosen() : std::nullopt;
    // An empty m_chosen counts as following the system; m_platform is called unchecked and must
    // hold a function.
    if (!locale)
        locale = m_platform();
    QString tag = locale->canonicalLanguage();
    if (!locale->region.isEmpty())
        tag += QLatin1Char('_') + locale->region;
    return normalizeGlobalCategoryLocale(tag);
}

} // namespace qm
