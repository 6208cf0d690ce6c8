/*
 * Covers the path from a locale tag to what the interface shows: parsing a tag, deriving the
 * content locale from device and preference, picking a supported interface locale, and choosing
 * the language chip and translation control. The helpers tag and opt turn the literals in the
 * tables into the argument types. One test repeats the content locale rules through a preference
 * store, so the stored value and the directly passed choice must behave alike.
 */
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"

#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
LocaleTag tag(const char* text) {
    return LocaleTag::fromTag(QString::fromLatin1(text));
}
std::optional<QString> opt(const char* text) {
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}
} // namespace

// Both '-' and '_' separate the parts, and a codeset suffix such as ".UTF-8" is dropped. A part
// that is missing stays empty, so "pt_BR" has a region but no script, and a region may be digits,
// as in es-419.
TEST(DisplayText, LocaleTagParsing) {
    EXPECT_EQ(tag("zh-Hant-TW"),
              (LocaleTag{QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")}));
    EXPECT_EQ(tag("pt_BR"), (LocaleTag{QStringLiteral("pt"), {}, QStringLiteral("BR")}));
    EXPECT_EQ(tag("en_US.UTF-8"), (LocaleTag{QStringLiteral("en"), {}, QStringLiteral("US")}));
    EXPECT_EQ(tag("es-419"), (LocaleTag{QStringLiteral("es"), {}, QStringLiteral("419")}));
    // The deprecated codes "iw" and "in" are mapped to "he" and "id" by canonicalLanguage, in any
    // letter case.
    EXPECT_EQ(tag("iw").canonicalLanguage(), QStringLiteral("he"));
    EXPECT_EQ(tag("IN-ID").canonicalLanguage(), QStringLiteral("id"));
}

TEST(DisplayText, ContentLocale) {
    struct Case {
        const char* device;
        const char* choice;
        const char* expected;
    };
    // An absent, blank or "system" choice defers to the device; any other choice wins over it. The
    // choice is trimmed, lowercased and reduced to its language, so " DE_at " gives "de", while
    // "-x" has nothing before the separator and gives an empty result instead of the device
    // language. Chinese is split in two: Hant, TW, HK and MO give "zh-hant", the other forms give
    // "zh".
    const Case cases[] = {
        {"fr-FR", "system", "fr"},       {"fr-FR", "", "fr"},           {"fr-FR", "  ", "fr"},
        {"fr-FR", nullptr, "fr"},        {"fr-FR", "zh_HK", "zh-hant"}, {"fr-FR", "zhHk", "zh-hant"},
        {"zh-TW", "pt", "pt"},           {"fr-FR", " DE_at ", "de"},    {"fr-FR", "-x", ""},
        {"zh-TW", nullptr, "zh-hant"},   {"zh-HK", nullptr, "zh-hant"}, {"zh_mo", nullptr, "zh-hant"},
        {"zh-Hant", nullptr, "zh-hant"}, {"zh-SG", nullptr, "zh"},      {"zh-Hans-CN", nullptr, "zh"},
        {"zh", nullptr, "zh"},           {"iw-IL", nullptr, "he"},      {"EN-us", nullptr, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " / " + (c.choice ? c.choice : "(null)"));
        EXPECT_EQ(contentLocale(tag(c.device), opt(c.choice)), QString::fromLatin1(c.expected));
    }
}

TEST(DisplayText, ReadContentLocaleUsesTheLanguagePreference) {
    SettingsPreferenceStore store(qmtest::tempRoot() + QStringLiteral("/prefs.ini"));
    // Nothing has been stored under app_language yet, so the device tag decides.
    EXPECT_EQ(readContentLocale(store, tag("de-DE")), QStringLiteral("de"));
    store.setString(QStringLiteral("app_language"), QStringLiteral("zh_HK"));
    EXPECT_EQ(readContentLocale(store, tag("de-DE")), QStringLiteral("zh-hant"));
    store.setString(QStringLiteral("app_language"), QStringLiteral("system"));
    EXPECT_EQ(readContentLocale(store, tag("zh-TW")), QStringLiteral("zh-hant"));
}

TEST(DisplayText, ResolveSupportedLocale) {
    const auto& supported = supportedInterfaceLocales();
    struct Case {
        const char* device;
        LocaleTag expected;
    };
    const LocaleTag zhHk{QStringLiteral("zh"), {}, QStringLiteral("HK")};
    const LocaleTag zh{QStringLiteral("zh"), {}, {}};
    const LocaleTag en{QStringLiteral("en"), {}, {}};
    // A regional entry is taken when the region matches, even if the tag also names a script, as
    // with zh-Hant-HK. Otherwise the plain language entry is used, so zh-TW and zh-MO give zh, and
    // a language without an entry ends at en.
    const Case cases[] = {
        {"zh-Hant-HK", zhHk},
        {"zh-hk", zhHk},
        {"zh-TW", zh},
        {"zh-MO", zh},
        {"zh-CN", zh},
        {"en-GB", en},
        {"pt-BR", {QStringLiteral("pt"), {}, {}}},
        {"ja-JP", en},
        {"in-ID", en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(resolveSupportedLocale(tag(c.device), supported), c.expected);
    }
    // Without a device locale the result is the same en fallback.
    EXPECT_EQ(resolveSupportedLocale(std::nullopt, supported), en);
    // Only a regional entry for the language: it is still chosen (step 4).
    EXPECT_EQ(resolveSupportedLocale(tag("zh-TW"), {zhHk, en}), zhHk);
    // The deprecated code is compared in its current form.
    EXPECT_EQ(resolveSupportedLocale(tag("iw"), {en, LocaleTag{QStringLiteral("he"), {}, {}}}).language,
              QStringLiteral("he"));
}

TEST(DisplayText, LanguageChipAndTranslationControl) {
    struct Case {
        const char* user;
        const char* link;
        bool translated;
        bool guest;
        std::optional<QString> chip;
        bool control;
    };
    // The chip names the language of the text on screen: the link's, or the user's once
    // translated, cut to two capitals, so "fil" gives "FI". With no user language, a translated
    // link still shows its own. The control needs a signed-in user and two known, different
    // languages; "de" and "de-AT" count as equal, but "zh-hant" and "zh" do not.
    const Case cases[] = {
        {"de", "en-us", false, false, QStringLiteral("EN"), true},
        {"de", "En_GB", false, false, QStringLiteral("EN"), true},
        {"en", nullptr, false, false, std::nullopt, false},
        {"en", "  ", false, false, std::nullopt, false},
        {"en", "de", false, false, QStringLiteral("DE"), true},
        {"en", "de", false, true, QStringLiteral("DE"), false},
        {"de", "de", false, false, QStringLiteral("DE"), false},
        {" DE ", "de-AT", false, false, QStringLiteral("DE"), false},
        {"fr", "de", true, false, QStringLiteral("FR"), true},
        {"", "de", true, false, QStringLiteral("DE"), false},
        {"zh-hant", "zh", false, false, QStringLiteral("ZH"), true},
        {"zh-hant", "de", true, false, QStringLiteral("ZH"), true},
        {"en", "x", false, false, QStringLiteral("X"), true},
        {"en", "fil", false, false, QStringLiteral("FI"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + (c.link ? c.link : "(null)"));
        const QString user = QString::fromLatin1(c.user);
        EXPECT_EQ(detailLanguageChipCode(user, opt(c.link), c.translated), c.chip);
        EXPECT_EQ(showTranslationControl(user, opt(c.link), c.guest), c.control);
    }
}
