/*
 * Checks how a locale text or a platform locale is reduced to a catalogue name, with English for
 * languages outside the catalogue. The reader cases pass in two callbacks, one for the user's
 * choice and one for the platform, and compare the name that each call returns.
 */
#include "l10n/catalogue_locale.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qm;

namespace {

TEST(CatalogueLocaleTest, NormalisesLocaleTexts) {
    // Separators, letter case and outer blanks do not matter, but the language has to come first:
    // "ZH-hk" gives zh_HK, while "hk_zh" gives en. An empty part is passed over, as in "zh__hk".
    const std::pair<const char*, const char*> cases[] = {
        {"de-CH", "de"}, {"pt_BR", "pt"},  {"zh_Hant_HK", "zh_HK"}, {"ZH-hk", "zh_HK"},  {"zh_HK", "zh_HK"},
        {"zh_TW", "zh"}, {"zh", "zh"},     {"ja_JP", "en"},         {"", "en"},          {" \t ", "en"},
        {"_", "en"},     {"  FR  ", "fr"}, {"hk_zh", "en"},         {"zh__hk", "zh_HK"}, {"ms_MY", "ms"},
        {"vi", "vi"},    {"th-TH", "th"},  {"es_419", "es"},        {"it_CH", "it"},     {"en_GB", "en"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalizeGlobalCategoryLocale(QString::fromUtf8(text)), QString::fromUtf8(expected))
            << text;
}

// A locale's language, region and script, as the platform reports them.
LocaleTag tag(const char* language, const char* region = "", const char* script = "") {
    // LocaleTag takes the script before the region, the reverse of this helper's parameters, so
    // the last two change places here.
    return LocaleTag{QString::fromLatin1(language), QString::fromLatin1(script), QString::fromLatin1(region)};
}

TEST(CatalogueLocaleTest, FollowsThePlatformWhenTheUserFollowsTheSystem) {
    const std::pair<LocaleTag, const char*> cases[] = {
        {tag("de", "CH"), "de"},
        {tag("zh", "HK"), "zh_HK"},
        {tag("zh", "HK", "Hant"), "zh_HK"},
        {tag("zh", "TW"), "zh"},
        // Only language and region count: the script alone does not make Hong Kong Chinese.
        {tag("zh", "", "Hant"), "zh"},
        {tag("ja"), "en"},
    };
    for (const auto& [platform, expected] : cases) {
        // An empty choice leaves the decision to the platform's tag.
        const CatalogueLocaleReader reader([] { return std::nullopt; },
                                           [platform = platform] { return platform; });
        EXPECT_EQ(reader(), QString::fromLatin1(expected)) << platform.language.toStdString();
    }
}

TEST(CatalogueLocaleTest, TheChosenLanguageWinsAndIsReadAtEveryCall) {
    std::optional<LocaleTag> chosen = tag("fr");
    int platformReads = 0;
    const CatalogueLocaleReader reader([&chosen] { return chosen; },
                                       [&platformReads] {
                                           ++platformReads;
                                           return tag("de", "DE");
                                       });
    EXPECT_EQ(reader(), "fr");
    // A chosen language has to answer without asking the platform; the count reaches 1 only once
    // the choice has been cleared.
    EXPECT_EQ(platformReads, 0);

    // Changing the interface language between two syncs changes the second one's catalogue locale.
    chosen = tag("zh", "HK");
    EXPECT_EQ(reader(), "zh_HK");
    chosen = std::nullopt;
    EXPECT_EQ(reader(), "de");
    EXPECT_EQ(platformReads, 1);
}

} // namespace
