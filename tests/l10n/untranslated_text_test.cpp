// A message left in English in another locale's file shows as English on that locale's screens, and nothing
// else notices it: the generator takes any text, and the screen check cannot tell a copied English sentence
// from a word both languages share. So a translation that reads exactly as English must be one that is
// meant to.

#include "l10n/catalog_test_support.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qmtest::allTexts;
using qmtest::catalogFor;
using qmtest::catalogLocales;

// Texts that read the same in every language: names of brands, of formats and protocols, example addresses
// and the names of the languages, each written in its own language.
const QSet<QString>& sameInEveryLocale() {
    static const QSet<QString> keys{
        // Brands.
        "appTitle", "oauthProviderApple", "oauthProviderGoogle", "typeLabelTiktok", "typeLabelYoutube",
        // Formats and protocols.
        "devDiagFilterCommunication", "linkShareExportHeadingUrl", "linksExportImportOpenSubtitle",
        "typeLabelMarkdown", "typeLabelPdf",
        // Example addresses.
        "editorUrlHint", "linksImportUrlHint",
        // Language names.
        "languageEnglish", "languageFrench", "languageGerman", "languageItalian", "languageSpanish"};
    return keys;
}

// Words a locale shares with English: borrowed ("App", "Proxy", "Online") or spelt alike ("Text", "Pause").
const QMap<QString, QSet<QString>>& sharedWords() {
    static const QMap<QString, QSet<QString>> keys{
        {"de",
         {"articleReaderPause", "detailProcessingErrorDetail", "detailTypeText", "devDiagFilterApp",
          "devDiagFilterBackend", "devDiagFilterTimer", "editorDefaultTitleLink", "editorModeLink",
          "filterContentLinks", "filterContentText", "filterContentVideos", "filterSectionTags",
          "filterSemanticLabel", "linksExportCardTitle", "profileSupportSection", "proxyPortLabel",
          "proxySectionTitle", "settingsAppModeOffline", "settingsAppModeOnline", "settingsVersion",
          "signInDiagnosticsApp", "syncConflictEntityTag", "tagBadgeSemanticLabel", "themeModeSystem",
          "ttsModeCloud", "typeLabelLink", "typeLabelVideo", "viewModeNormal"}},
        {"es",
         {"devDiagFilterApp", "errorSemanticLabel", "proxySectionTitle", "shareErrorSnackbar",
          "signInDiagnosticsApp", "viewModeNormal"}},
        {"fr",
         {"articleReaderPause", "filterContentImages", "proxyPortLabel", "proxySectionTitle", "settingsVersion",
          "signInDiagnosticsSession", "signInDiagnosticsSessionActive", "ttsModeCloud", "viewModeCompact",
          "viewModeNormal"}},
        {"it",
         {"accountHubTitle", "categoriesLinkCount", "detailFileKindFile", "devDiagFilterApp",
          "devDiagFilterBackend", "devDiagFilterTimer", "editorDefaultTitleFile", "editorDefaultTitleLink",
          "editorModeFile", "editorModeLink", "linksImportFileSelected", "profileStorageFileCount",
          "proxySectionTitle", "settingsAppModeOffline", "settingsAppModeOnline", "signInDiagnosticsApp", "signInDiagnosticsEmail",
          "syncConflictEntityTag", "tagBadgeSemanticLabel", "teamSettingsEmail", "ttsModeCloud",
          "typeLabelLink", "typeLabelVideo"}},
        {"ms", {"proxyPortLabel", "syncConflictEntityTag", "tagBadgeSemanticLabel", "typeLabelVideo"}},
        {"pt",
         {"devDiagFilterApp", "proxySectionTitle", "settingsAppModeOffline", "settingsAppModeOnline",
          "signInDiagnosticsApp", "ttsModeCloud", "viewModeNormal"}},
        {"vi", {"proxySectionTitle", "signInDiagnosticsEmail", "teamSettingsEmail", "typeLabelVideo"}},
    };
    return keys;
}

// The English texts of every key, in the order allTexts gives them (both plural forms).
QMap<QString, QStringList> englishTexts() {
    QMap<QString, QStringList> texts;
    for (const auto& [key, text] : allTexts(*catalogFor(QStringLiteral("en"))))
        texts[key].append(text);
    return texts;
}

TEST(UntranslatedTextTest, NoTranslationReadsAsEnglishUnlessItsKeyIsAllowedTo) {
    const QMap<QString, QStringList> english = englishTexts();
    for (const QString& locale : catalogLocales()) {
        if (locale == u"en")
            continue;
        const QSet<QString> shared = sharedWords().value(locale);
        QMap<QString, QStringList> seen;
        for (const auto& [key, text] : allTexts(*catalogFor(locale))) {
            QStringList& earlier = seen[key];
            const qsizetype form = earlier.size();
            const bool repeated = earlier.contains(text);
            earlier.append(text);
            if (repeated || sameInEveryLocale().contains(key) || shared.contains(key))
                continue;
            EXPECT_NE(text, english.value(key).value(form))
                << locale.toStdString() << " " << key.toStdString() << " is left in English: \""
                << text.toStdString() << "\"";
        }
    }
}

// Every key the allowance names is one that exists and, in each locale that claims it, still reads as
// English (in one plural form at least): an entry that no longer matches would let the next English copy of
// that key pass unseen.
TEST(UntranslatedTextTest, TheAllowanceNamesOnlyTextsThatReadAsEnglish) {
    const QMap<QString, QStringList> english = englishTexts();
    for (const QString& key : sameInEveryLocale())
        EXPECT_TRUE(english.contains(key)) << key.toStdString();
    for (auto entry = sharedWords().cbegin(); entry != sharedWords().cend(); ++entry) {
        QMap<QString, QStringList> texts;
        for (const auto& [key, text] : allTexts(*catalogFor(entry.key())))
            texts[key].append(text);
        for (const QString& key : entry.value()) {
            ASSERT_TRUE(english.contains(key)) << key.toStdString();
            const QStringList forms = texts.value(key);
            const bool readsAsEnglish = std::any_of(forms.begin(), forms.end(), [&](const QString& form) {
                return english.value(key).contains(form);
            });
            EXPECT_TRUE(readsAsEnglish) << entry.key().toStdString() << " " << key.toStdString()
                                        << " no longer reads as English";
            EXPECT_FALSE(sameInEveryLocale().contains(key)) << key.toStdString() << " is listed twice";
        }
    }
}

} // namespace
