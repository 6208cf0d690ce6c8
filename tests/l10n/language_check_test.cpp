// The screenshot program's language check: what it calls English on a screen in another language.

#include "l10n/catalog_test_support.h"
#include "language_check.h"

#include <gtest/gtest.h>

namespace {

using qmtest::catalogFor;
using qmtest::catalogLocales;

// The order of the arguments matters: English comes first, then the language of the screen.
qmshots::LanguageCheck checkFor(const QString& locale) {
    return qmshots::LanguageCheck(*catalogFor(QStringLiteral("en")), *catalogFor(locale));
}

// The expected list holds the parts reported as English, and is empty when the text is fine; what
// only labels a failure.
struct ShownRow {
    const char* what;
    QString locale;
    QString shown;
    QStringList expected;
};

TEST(LanguageCheckTest, FindsEnglishWholeOrInsideALongerText) {
    const auto en = catalogFor(QStringLiteral("en"));
    const auto de = catalogFor(QStringLiteral("de"));
    const auto th = catalogFor(QStringLiteral("th"));
    // "Could not remove member. Try again." in English.
    const QString sentence = QStringLiteral("Could not remove member");
    // The rows below rely on this wording being in the English catalogue. If it is reworded, the
    // test stops here instead of failing in several rows with less clear messages.
    ASSERT_TRUE(en->teamSettingsRemoveFailed().startsWith(sentence + u'.'));
    // A whole message comes back as one entry, even when it has two sentences, while a single
    // sentence inside other text comes back without its full stop. A match must end at a word's
    // end: "Could not remove membership" begins with the planted sentence but is not reported.
    // Thai letters directly before the sentence do not hide it.
    const std::vector<ShownRow> rows{
        {"a whole English message", "de", en->teamSettingsRemoveFailed(), {en->teamSettingsRemoveFailed()}},
        {"an English sentence planted in a German text",
         "de",
         de->teamSettingsDangerFailed() + u' ' + sentence + QStringLiteral(". ") +
             de->teamSettingsRemoveFailed(),
         {sentence}},
        {"an English sentence ending a German line",
         "de",
         QStringLiteral("Hinweis: ") + sentence,
         {sentence}},
        {"an English line of a parameterised message",
         "de",
         QStringLiteral("Teams\n") + QStringLiteral("Sign-in is required to use Team functions"),
         {QStringLiteral("Sign-in is required to use Team functions")}},
        {"an English sentence among Thai letters",
         "th",
         th->teamSettingsDangerFailed() + sentence,
         {sentence}},
        {"a type name",
         "de",
         QStringLiteral("Fehler: QuillmereApiException"),
         {QStringLiteral("QuillmereApiException")}},
        {"the German text itself", "de", de->teamSettingsRemoveFailed(), {}},
        {"short words and names inside German",
         "de",
         QStringLiteral("Link von Google in Quillmere Professional öffnen: OK"),
         {}},
        {"the English words inside longer words", "de", QStringLiteral("Could not remove membership"), {}},
        {"the language's name for English", "fr", en->languageEnglish(), {}},
        {"another language's own name", "it", en->languageGerman(), {}},
        {"English on an English screen", "en", en->teamSettingsRemoveFailed(), {}},
    };
    for (const ShownRow& row : rows)
        EXPECT_EQ(checkFor(row.locale).foreignIn(row.shown), row.expected) << row.what;
}

// No text of a catalogue is taken for English on its own screens: the check holds for every language.
TEST(LanguageCheckTest, NoTextOfALanguageIsCalledEnglishOnItsOwnScreens) {
    for (const QString& locale : catalogLocales()) {
        const auto catalog = catalogFor(locale);
        const qmshots::LanguageCheck check = checkFor(locale);
        // The same index names one key in keyAt, parameterCount and parameterIsInt.
        for (int i = 0; i < catalog->keyCount(); ++i) {
            QVariantList args;
            // Each argument must fit the declared type of its parameter. The text argument is a
            // German word, so anything reported as English comes from the catalogue's own wording
            // and not from the argument.
            for (int p = 0; p < catalog->parameterCount(i); ++p)
                args.append(catalog->parameterIsInt(i, p) ? QVariant(2)
                                                          : QVariant(QStringLiteral("Rezepte")));
            const QString text = qmtest::message(*catalog, catalog->keyAt(i), args);
            // The failure names the locale and key, since one run covers each pair of them.
            EXPECT_EQ(check.foreignIn(text), QStringList())
                << locale.toStdString() << " " << catalog->keyAt(i).toStdString();
        }
    }
}

} // namespace
