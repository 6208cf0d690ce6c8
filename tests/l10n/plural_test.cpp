#include "l10n/catalog_test_support.h"

#include "l10n/plural_rules.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

struct PluralRow {
    const char* locale;
    qint64 count;
    bool one;
};

// 1 always takes "one"; beyond that the CLDR rules decide: French puts 0 in "one", and the "many" category of
// large round numbers (es, fr, it, pt) reads as "other". The "pt" catalogue is European Portuguese, where only
// 1 is singular ("0 ficheiros"); the Brazilian rule would put 0 in "one".
TEST(PluralTest, SelectsTheOneFormByCldrRules) {
    const std::vector<PluralRow> rows{
        {"de", 0, false},    {"de", 1, true},    {"de", 2, false},    {"de", 1000000, false},
        {"en", 0, false},    {"en", 1, true},    {"en", 2, false},    {"en", 1000000, false},
        {"es", 0, false},    {"es", 1, true},    {"es", 2, false},    {"es", 1000000, false},
        {"fr", 0, true},     {"fr", 1, true},    {"fr", 2, false},    {"fr", 1000000, false},
        {"it", 0, false},    {"it", 1, true},    {"it", 2, false},    {"it", 1000000, false},
        {"ms", 0, false},    {"ms", 1, true},    {"ms", 2, false},    {"ms", 1000000, false},
        {"pt", 0, false},    {"pt", 1, true},    {"pt", 2, false},    {"pt", 1000000, false},
        {"th", 0, false},    {"th", 1, true},    {"th", 2, false},    {"th", 1000000, false},
        {"vi", 0, false},    {"vi", 1, true},    {"vi", 2, false},    {"vi", 1000000, false},
        {"zh", 0, false},    {"zh", 1, true},    {"zh", 2, false},    {"zh", 1000000, false},
        {"zh_HK", 0, false}, {"zh_HK", 1, true}, {"zh_HK", 2, false}, {"zh_HK", 1000000, false},
    };
    for (const PluralRow& row : rows) {
        EXPECT_EQ(qm::l10n::pluralSelectsOne(QString::fromLatin1(row.locale), row.count), row.one)
            << row.locale << " " << row.count;
    }
}

// The words a person reads on the profile's file count, where the two rules that put 0 apart meet.
TEST(PluralTest, TheFileCountReadsAsEachLanguageSaysIt) {
    const std::vector<std::tuple<const char*, int, const char*>> rows{
        {"pt", 0, "0 ficheiros"}, {"pt", 1, "1 ficheiro"}, {"pt", 2, "2 ficheiros"},
        {"fr", 0, "0 fichier"},   {"fr", 1, "1 fichier"},  {"fr", 2, "2 fichiers"},
        {"en", 0, "0 files"},     {"en", 1, "1 file"},
    };
    for (const auto& [locale, count, expected] : rows) {
        EXPECT_EQ(qmtest::catalogFor(QString::fromLatin1(locale))->profileStorageFileCount(count),
                  QString::fromUtf8(expected))
            << locale << " " << count;
    }
}

// Both plural messages in every locale: the count is inserted in plain digits, and the form follows the rule.
TEST(PluralTest, PluralMessagesJoinTheChosenFormWithTheCount) {
    for (const QString& locale : qmtest::catalogLocales()) {
        const auto catalog = qmtest::catalogFor(locale);
        for (const qint64 count : {0, 1, 2, 1000000}) {
            const bool one = qm::l10n::pluralSelectsOne(locale, count);
            const QString active = catalog->filterActiveCount(int(count));
            const QString files = catalog->profileStorageFileCount(int(count));
            EXPECT_TRUE(active.contains(QString::number(count))) << active.toStdString();
            EXPECT_FALSE(active.contains(u"1,000,000") || active.contains(u"1.000.000"))
                << active.toStdString();
            EXPECT_EQ(active, qmtest::message(*catalog, "filterActiveCount", {count}))
                << locale.toStdString();
            EXPECT_EQ(files, qmtest::message(*catalog, "profileStorageFileCount", {count}))
                << locale.toStdString();
            // Same form as the count 1 (one) or 2 (other), with the digits swapped.
            const qint64 reference = one ? 1 : 2;
            EXPECT_EQ(active, catalog->filterActiveCount(int(reference))
                                  .replace(QString::number(reference), QString::number(count)))
                << locale.toStdString() << " " << count;
            EXPECT_EQ(files, catalog->profileStorageFileCount(int(reference))
                                 .replace(QString::number(reference), QString::number(count)))
                << locale.toStdString() << " " << count;
        }
    }
}

} // namespace
