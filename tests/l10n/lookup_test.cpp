/*
 * Checks how a QLocale leads to a generated catalogue and what that catalogue answers when asked
 * by key. Language alone picks the class, except that Chinese with the territory Hong Kong has its
 * own. The delegate wraps the same choice: isSupported tells beforehand whether load will succeed,
 * and load throws for a language without a catalogue. The last test covers lookup by key name,
 * where a key that cannot be served gives a null string or an empty optional instead of an
 * exception.
 */
#include "l10n/catalog_test_support.h"

#include "core/errors/programming_error.h"

#include <gtest/gtest.h>

namespace {

// The name is what localeName returns, and the class is a part of the C++ type name.
struct LookupRow {
    QLocale locale;
    const char* expectedName;
    const char* expectedClass; // a dynamic type check of the locale class
};

TEST(LookupTest, ChoosesTheCatalogueByLanguageAndHongKongByCountry) {
    // Script plays no part: traditional Chinese for Hong Kong gives zh_HK, but the same script
    // with no territory gives zh, and so does Taiwan. For the other languages the territory is
    // ignored, so es_MX gives es.
    const std::vector<LookupRow> rows{
        {QLocale(QLocale::Chinese, QLocale::HongKong), "zh_HK", "AppLocalizationsZhHk"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong), "zh_HK",
         "AppLocalizationsZhHk"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "zh", "AppLocalizationsZh"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::AnyTerritory), "zh",
         "AppLocalizationsZh"},
        {QLocale(QLocale::Chinese, QLocale::China), "zh", "AppLocalizationsZh"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "pt", "AppLocalizationsPt"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en", "AppLocalizationsEn"},
        {QLocale(QLocale::German, QLocale::Austria), "de", "AppLocalizationsDe"},
        {QLocale(QStringLiteral("es_MX")), "es", "AppLocalizationsEs"},
        {QLocale(QStringLiteral("fr_CA")), "fr", "AppLocalizationsFr"},
        {QLocale(QStringLiteral("it")), "it", "AppLocalizationsIt"},
        {QLocale(QStringLiteral("ms_MY")), "ms", "AppLocalizationsMs"},
        {QLocale(QStringLiteral("th")), "th", "AppLocalizationsTh"},
        {QLocale(QStringLiteral("vi_VN")), "vi", "AppLocalizationsVi"},
    };
    for (const LookupRow& row : rows) {
        const auto catalog = qm::lookupAppLocalizations(row.locale);
        EXPECT_EQ(catalog->localeName(), QString::fromLatin1(row.expectedName))
            << row.locale.name().toStdString();
        EXPECT_TRUE(qm::AppLocalizations::delegate().isSupported(row.locale));
        const qm::AppLocalizations& object = *catalog;
        // Applied to a reference to a polymorphic object, typeid gives the dynamic type. The form
        // of the name depends on the compiler, so the class name is searched for inside it.
        const std::string type = typeid(object).name();
        // AppLocalizationsZh is also found inside AppLocalizationsZhHk; the localeName check above
        // is what tells these two apart.
        EXPECT_NE(type.find(row.expectedClass), std::string::npos) << type;
        // The Hong Kong class is a simplified Chinese catalogue with overrides.
        EXPECT_EQ(dynamic_cast<const qm::AppLocalizationsZh*>(catalog.get()) != nullptr,
                  QByteArray(row.expectedName).startsWith("zh"));
    }
}

TEST(LookupTest, UnsupportedLanguagesAreRefusedWithTheGeneratorMessage) {
    // "iw" reads as Hebrew ("he"); Norwegian Bokmål and Japanese have no catalogue.
    const std::vector<std::pair<QLocale, QString>> rows{
        {QLocale(QStringLiteral("iw")), "he"},
        {QLocale(QStringLiteral("nb")), "nb"},
        {QLocale(QStringLiteral("ja_JP")), "ja"},
    };
    // The second value is the language code as the message shows it, without territory: ja_JP
    // appears as ja.
    for (const auto& [locale, text] : rows) {
        EXPECT_FALSE(qm::AppLocalizations::delegate().isSupported(locale)) << text.toStdString();
        try {
            qm::AppLocalizations::delegate().load(locale);
            // Reached only if load returns. An exception of another type is not caught below and
            // also fails the test.
            ADD_FAILURE() << "loaded " << text.toStdString();
        } catch (const qm::ProgrammingError& error) {
            EXPECT_EQ(
                QString::fromStdString(error.what()),
                "AppLocalizations.delegate failed to load unsupported locale \"" + text +
                    "\". This is likely an issue with the localizations generation tool. Please file an "
                    "issue with a reproducible sample and the generator configuration that was used.");
        }
    }
}

TEST(LookupTest, SupportedLocalesInOrder) {
    const QList<QLocale> locales = qm::AppLocalizations::supportedLocales();
    QStringList names;
    // Looking up each listed locale must lead to its own catalogue, so the names show both the
    // order of the list and that no entry falls through to another one.
    for (const QLocale& locale : locales)
        names.append(qm::lookupAppLocalizations(locale)->localeName());
    EXPECT_EQ(names, qmtest::catalogLocales());
    // Both Chinese entries have the same language, so the territory is what identifies the Hong
    // Kong one.
    EXPECT_EQ(locales.last().territory(), QLocale::HongKong);
    EXPECT_EQ(locales.at(9).language(), QLocale::Chinese);
}

TEST(LookupTest, DelegateNeverReloadsAndLoadsAFreshObject) {
    const qm::AppLocalizationsDelegate other;
    EXPECT_FALSE(qm::AppLocalizations::delegate().shouldReload(other));
    EXPECT_FALSE(qm::AppLocalizations::delegate().shouldReload(qm::AppLocalizations::delegate()));
    // Both results are held at once, because the address of a freed object could be used again and
    // make the comparison below meaningless.
    const auto first = qm::AppLocalizations::delegate().load(QLocale(QLocale::French));
    const auto second = qm::AppLocalizations::delegate().load(QLocale(QLocale::French));
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->detailTranslate(), second->detailTranslate());
}

TEST(LookupTest, GenericLookupServesPlainMessagesOnly) {
    const auto en = qmtest::catalogFor("en");
    EXPECT_EQ(en->text(u"clearSearchTooltip"), "Clear search");
    EXPECT_EQ(en->text(u"common_on"), "On");
    // This key exists but takes a parameter, so text gives null for it just as for an unknown key.
    // Null is checked rather than empty, as an empty string would not show that the lookup was
    // refused.
    EXPECT_TRUE(en->text(u"filterActiveCount").isNull());
    EXPECT_TRUE(en->text(u"noSuchKey").isNull());
    // relativeTimeDays needs one argument; with none, format gives no value rather than a text
    // with a gap.
    EXPECT_FALSE(en->format(u"relativeTimeDays", {}).has_value());
    EXPECT_FALSE(en->format(u"noSuchKey", {}).has_value());
    // Every key answers in every locale; no locale leaves a message empty.
    for (const QString& locale : qmtest::catalogLocales()) {
        const auto catalog = qmtest::catalogFor(locale);
        // Holds for Hong Kong too, since inherited messages count as its keys. The loop below
        // relies on keyCount for its range.
        ASSERT_EQ(catalog->keyCount(), en->keyCount());
        for (int i = 0; i < catalog->keyCount(); ++i) {
            // Keys with parameters are skipped, because text answers null for them in any
            // language.
            if (catalog->parameterCount(i) == 0) {
                EXPECT_FALSE(catalog->text(catalog->keyAt(i)).isEmpty())
                    << locale.toStdString() << " " << catalog->keyAt(i).toStdString();
            }
        }
    }
}

} // namespace
