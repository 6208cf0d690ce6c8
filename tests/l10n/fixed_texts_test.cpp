// Every text the catalogue must show exactly: one table of (locale, key, arguments) → text.
// Rows marked kTranslated depend on the translators' locale files; the English rows hold on their own.

#include "l10n/catalog_test_support.h"

#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using qmtest::allTexts;
using qmtest::catalogLocales;
using qmtest::message;

// These two names stand in for a bare true or false at the end of a row. The flag changes the
// failure message and nothing about the comparison.
constexpr bool kTranslated = true;
constexpr bool kEnglish = false;

// One expectation of the table. The rows are brace-initialised by position, so a change in the
// order of these fields has to be carried through the whole table.
struct FixedRow {
    QString locale;
    QString key;
    // The number of arguments must match what the key takes, since message() reports a wrong count
    // as a failure. {""} is one empty argument, whereas {} is none.
    QVariantList args;
    // Compared as a whole, so blanks, no-break spaces and line breaks count as much as the words.
    QString expected;
    // When true, a failing row adds a note that its text comes from the translators' locale file,
    // which tells the reader where to look first.
    bool translated;
};

// Google Test finds this function by argument-dependent lookup when it prints a parameter, so it
// has to stay in the same namespace as FixedRow. It prints the number of arguments and not their
// values.
void PrintTo(const FixedRow& row, std::ostream* os) {
    *os << row.locale.toStdString() << " " << row.key.toStdString() << "(" << row.args.size() << " args) → \""
        << row.expected.toStdString() << "\"";
}

// Builds the hand-written rows first and then appends the ones generated per locale. The
// "editorUrlInvalid" row looks up "editorUrlHint" while the list is being built, so the English
// catalogue must already be usable at that point.
std::vector<FixedRow> fixedRows() {
    // Holds both quotation marks and a line break, to show that an argument is put into the text
    // unchanged, without escaping or trimming.
    const QString quoted = QStringLiteral("He said \"hi\"\nthen left");
    // Counts are tried on both sides of the plural border, which lies differently by language: 0
    // takes the plural in English ("0 filters active") but the singular in French ("0 filtre
    // actif"). With several arguments their order matters: {7, 0, 20} for "teamSettingsInviteMeta"
    // means 7 days left and 0 of 20 uses.
    std::vector<FixedRow> rows{
        // Home list and filters.
        {"en", "filterActiveCount", {1}, "1 filter active", kEnglish},
        {"en", "filterActiveCount", {0}, "0 filters active", kEnglish},
        {"en", "filterActiveCount", {2}, "2 filters active", kEnglish},
        {"de", "filterActiveCount", {1}, "1 Filter aktiv", kTranslated},
        {"de", "filterActiveCount", {2}, "2 Filter aktiv", kTranslated},
        {"es", "filterActiveCount", {1}, "1 filtro activo", kTranslated},
        {"es", "filterActiveCount", {3}, "3 filtros activos", kTranslated},
        {"fr", "filterActiveCount", {0}, "0 filtre actif", kTranslated},
        {"fr", "filterActiveCount", {1}, "1 filtre actif", kTranslated},
        {"fr", "filterActiveCount", {2}, "2 filtres actifs", kTranslated},
        {"it", "filterActiveCount", {1}, "1 filtro attivo", kTranslated},
        {"it", "filterActiveCount", {2}, "2 filtri attivi", kTranslated},
        {"ms", "filterActiveCount", {1}, "1 penapis aktif", kTranslated},
        {"ms", "filterActiveCount", {2}, "2 penapis aktif", kTranslated},
        {"pt", "filterActiveCount", {1}, "1 filtro ativo", kTranslated},
        {"pt", "filterActiveCount", {2}, "2 filtros ativos", kTranslated},
        {"th", "filterActiveCount", {1}, "ใช้ตัวกรองอยู่ 1 ตัว", kTranslated},
        {"th", "filterActiveCount", {2}, "ใช้ตัวกรองอยู่ 2 ตัว", kTranslated},
        {"vi", "filterActiveCount", {1}, "1 bộ lọc đang bật", kTranslated},
        {"vi", "filterActiveCount", {2}, "2 bộ lọc đang bật", kTranslated},
        {"zh", "filterActiveCount", {1}, "已启用 1 个筛选条件", kTranslated},
        {"zh", "filterActiveCount", {2}, "已启用 2 个筛选条件", kTranslated},
        {"zh_HK", "filterActiveCount", {1}, "已啟用 1 個篩選條件", kTranslated},
        {"zh_HK", "filterActiveCount", {2}, "已啟用 2 個篩選條件", kTranslated},
        {"en", "relativeTimeHours", {5}, "5h", kEnglish},
        {"de", "relativeTimeDays", {3}, "3 T.", kTranslated},
        // Link detail.
        {"en", "detailTranslatedFrom", {""}, "Translated from ", kEnglish},
        {"en", "linkCardThumbnailSemanticLabel", {quoted}, "Thumbnail for " + quoted, kEnglish},
        // Editor, categories, duplicates.
        {"en", "categoriesLinkCount", {1}, "1 link", kEnglish},
        {"en", "categoriesLinkCountPlural", {0}, "0 links", kEnglish},
        {"de", "categoriesLinkCount", {1}, "1 Link", kTranslated},
        {"es", "categoriesLinkCount", {1}, "1 enlace", kTranslated},
        {"fr", "categoriesLinkCount", {1}, "1 lien", kTranslated},
        {"it", "categoriesLinkCount", {1}, "1 link", kTranslated},
        {"ms", "categoriesLinkCount", {1}, "1 pautan", kTranslated},
        {"pt", "categoriesLinkCount", {1}, "1 ligação", kTranslated},
        {"th", "categoriesLinkCount", {1}, "1 ลิงก์", kTranslated},
        {"zh", "categoriesLinkCount", {1}, "1 个链接", kTranslated},
        {"zh_HK", "categoriesLinkCount", {1}, "1 個連結", kTranslated},
        {"de", "categoriesLinkCountPlural", {0}, "0 Links", kTranslated},
        {"es", "categoriesLinkCountPlural", {0}, "0 enlaces", kTranslated},
        {"fr", "categoriesLinkCountPlural", {2}, "2 liens", kTranslated},
        {"it", "categoriesLinkCountPlural", {0}, "0 link", kTranslated},
        {"ms", "categoriesLinkCountPlural", {0}, "0 pautan", kTranslated},
        {"pt", "categoriesLinkCountPlural", {0}, "0 ligações", kTranslated},
        {"th", "categoriesLinkCountPlural", {0}, "0 ลิงก์", kTranslated},
        // Chinese counts take a measure word.
        {"zh", "categoriesLinkCountPlural", {0}, "0 个链接", kTranslated},
        {"zh_HK", "categoriesLinkCountPlural", {0}, "0 個連結", kTranslated},
        {"en",
         "duplicateDialogContent",
         {"Say \"cheese\""},
         "A link with this URL is already saved as \"Say \"cheese\"\". Would you like to re-process it with "
         "fresh content?",
         kEnglish},
        // Where a locale quotes with its own marks elsewhere, the stored title is quoted with them too.
        {"de",
         "duplicateDialogContent",
         {"Notizen"},
         "Ein Link mit dieser URL ist bereits als „Notizen“ gespeichert. Möchten Sie ihn mit aktuellem "
         "Inhalt "
         "erneut verarbeiten?",
         kTranslated},
        {"fr",
         "duplicateDialogContent",
         {"Notes"},
         // French sets its quotation marks and the question mark off with no-break spaces.
         "Un lien avec cette URL est déjà enregistré sous le titre «\u00a0Notes\u00a0». Voulez-vous le "
         "retraiter avec un contenu actualisé\u00a0?",
         kTranslated},
        {"zh_HK",
         "duplicateDialogContent",
         {"筆記"},
         "此網址的連結已儲存為「筆記」。要以最新內容重新處理嗎？",
         kTranslated},
        {"en",
         "editorUrlInvalid",
         {},
         "Enter a valid URL (e.g. " + message("en", "editorUrlHint") + ")",
         kEnglish},
        // Application-wide texts.
        {"en", "shareSavedSnackbar", {""}, "Saved: ", kEnglish},
        {"en",
         "aiConsentDialogContent",
         {},
         "AI processing does not run until you click Accept.\n\nIf you accept, Quillmere sends the page text — "
         "or the "
         "full image/file for photos and documents — to OpenRouter, which may route it to OpenAI, Google "
         "Gemini, or "
         "Mistral. Private items are never sent. You can turn this off anytime in Settings → AI "
         "processing.\n\n"
         "Nothing is sent if you click Don't allow.",
         kEnglish},
        {"de", "languageSystem", {}, "System (Gerät)", kTranslated},
        {"de", "languageEnglish", {}, "English", kTranslated},
        {"de", "languageGerman", {}, "Deutsch", kTranslated},
        {"de", "languageFrench", {}, "Français", kTranslated},
        {"de", "languageItalian", {}, "Italiano", kTranslated},
        {"de", "languageSpanish", {}, "Español", kTranslated},
        {"en", "languageSystem", {}, "System (device)", kEnglish},
        {"en", "languageEnglish", {}, "English", kEnglish},
        {"en", "languageGerman", {}, "Deutsch", kEnglish},
        {"en", "languageFrench", {}, "Français", kEnglish},
        {"en", "languageItalian", {}, "Italiano", kEnglish},
        {"en", "languageSpanish", {}, "Español", kEnglish},
        {"pt", "languageSystem", {}, "Sistema (dispositivo)", kTranslated},
        {"pt", "languageEnglish", {}, "Inglês", kTranslated},
        {"pt", "languageGerman", {}, "Alemão", kTranslated},
        {"pt", "languageFrench", {}, "Francês", kTranslated},
        {"pt", "languageItalian", {}, "Italiano", kTranslated},
        {"pt", "languageSpanish", {}, "Espanhol", kTranslated},
        // Sign-in and account linking.
        {"zh", "oauthProviderUnknown", {}, "不详", kTranslated},
        {"en", "accountLinkProgressStep", {3, 9}, "Step 3 of 9", kEnglish},
        {"zh", "accountLinkProgressStep", {3, 9}, "第 3 步，共 9 步", kTranslated},
        {"zh_HK", "accountLinkProgressStep", {3, 9}, "第 3 步，共 9 步", kTranslated},
        {"en",
         "accountLinkInfoIntro",
         {"Google"},
         "Here is what happens when you merge your account with your Google login:",
         kEnglish},
        // Profile.
        {"en", "profileStorageFileCount", {1}, "1 file", kEnglish},
        {"en", "profileStorageFileCount", {0}, "0 files", kEnglish},
        {"en", "profileStorageFileCount", {2}, "2 files", kEnglish},
        {"de", "profileStorageFileCount", {1}, "1 Datei", kTranslated},
        {"de", "profileStorageFileCount", {2}, "2 Dateien", kTranslated},
        {"es", "profileStorageFileCount", {1}, "1 archivo", kTranslated},
        {"es", "profileStorageFileCount", {2}, "2 archivos", kTranslated},
        {"fr", "profileStorageFileCount", {0}, "0 fichier", kTranslated},
        {"fr", "profileStorageFileCount", {1}, "1 fichier", kTranslated},
        {"fr", "profileStorageFileCount", {2}, "2 fichiers", kTranslated},
        {"it", "profileStorageFileCount", {1}, "1 file", kTranslated},
        {"it", "profileStorageFileCount", {2}, "2 file", kTranslated},
        {"ms", "profileStorageFileCount", {1}, "1 fail", kTranslated},
        {"ms", "profileStorageFileCount", {2}, "2 fail", kTranslated},
        {"pt", "profileStorageFileCount", {1}, "1 ficheiro", kTranslated},
        {"pt", "profileStorageFileCount", {2}, "2 ficheiros", kTranslated},
        {"th", "profileStorageFileCount", {1}, "1 ไฟล์", kTranslated},
        {"th", "profileStorageFileCount", {2}, "2 ไฟล์", kTranslated},
        {"vi", "profileStorageFileCount", {1}, "1 tập tin", kTranslated},
        {"vi", "profileStorageFileCount", {2}, "2 tập tin", kTranslated},
        {"zh", "profileStorageFileCount", {1}, "1 个文件", kTranslated},
        {"zh", "profileStorageFileCount", {2}, "2 个文件", kTranslated},
        {"zh_HK", "profileStorageFileCount", {1}, "1 個檔案", kTranslated},
        {"zh_HK", "profileStorageFileCount", {2}, "2 個檔案", kTranslated},
        {"de", "profileIdCopied", {}, "In Zwischenablage kopiert", kTranslated},
        {"en", "profileDeleteAccountAgreeHint", {"I agree"}, "Type I agree to confirm", kEnglish},
        // Teams, workspaces and invites.
        {"ms", "teamSettingsDissolveDoneClose", {}, "Tutup", kTranslated},
        {"de", "workspaceJoinTeamContinue", {}, "Weiter", kTranslated},
        {"en", "inviteAcceptMembers", {5}, "5 members", kEnglish},
        {"en", "inviteAcceptMembers", {1}, "1 member", kEnglish},
        {"de", "inviteAcceptMembers", {1}, "1 Mitglied", kTranslated},
        {"de", "inviteAcceptMembers", {2}, "2 Mitglieder", kTranslated},
        {"fr", "inviteAcceptMembers", {0}, "0 membre", kTranslated},
        {"pt", "inviteAcceptMembers", {1}, "1 membro", kTranslated},
        {"en",
         "teamSettingsInviteMeta",
         {7, 0, 20},
         "Multi-use link · expires in 7 days · 0 of 20 uses",
         kEnglish},
        {"en",
         "teamSettingsInviteMeta",
         {1, 3, 20},
         "Multi-use link · expires in 1 day · 3 of 20 uses",
         kEnglish},
        {"de",
         "teamSettingsInviteMeta",
         {1, 3, 20},
         "Mehrfach nutzbarer Link · läuft in 1 Tag ab · 3 von 20 Nutzungen",
         kTranslated},
        // The form follows the days left: the uses take the noun after the maximum, which reads right for
        // any count of uses.
        {"fr",
         "teamSettingsInviteMeta",
         {1, 0, 20},
         "Lien à usage multiple · expire dans 1 jour · 0 sur 20 utilisations",
         kTranslated},
        {"fr",
         "teamSettingsInviteMeta",
         {7, 1, 20},
         "Lien à usage multiple · expire dans 7 jours · 1 sur 20 utilisations",
         kTranslated},
        {"es", "teamSettingsInviteMeta", {1, 1, 20}, "Enlace de varios usos · caduca en 1 día · 1 de 20 usos",
         kTranslated},
        {"it", "teamSettingsInviteMeta", {7, 1, 20}, "Link multiuso · scade tra 7 giorni · 1 di 20 utilizzi",
         kTranslated},
        // The dissolve warning counts the members other than the owner, often just one.
        {"en", "teamSettingsDissolveMemberCount", {1}, "1 member will permanently lose access.", kEnglish},
        {"en", "teamSettingsDissolveMemberCount", {2}, "2 members will permanently lose access.", kEnglish},
        {"de", "teamSettingsDissolveMemberCount", {1}, "1 Mitglied verliert dauerhaft den Zugriff.", kTranslated},
        {"de", "teamSettingsDissolveMemberCount", {3}, "3 Mitglieder verlieren dauerhaft den Zugriff.",
         kTranslated},
        {"es", "teamSettingsDissolveMemberCount", {1}, "1 miembro perderá el acceso de forma permanente.",
         kTranslated},
        {"fr", "teamSettingsDissolveMemberCount", {1}, "1 membre perdra définitivement l’accès.", kTranslated},
        {"fr", "teamSettingsDissolveMemberCount", {2}, "2 membres perdront définitivement l’accès.",
         kTranslated},
        {"it", "teamSettingsDissolveMemberCount", {1}, "1 membro perderà definitivamente l’accesso.",
         kTranslated},
        {"pt", "teamSettingsDissolveMemberCount", {1}, "1 membro perderá o acesso permanentemente.",
         kTranslated},
        {"pt", "teamSettingsDissolveMemberCount", {2}, "2 membros perderão o acesso permanentemente.",
         kTranslated},
        {"en", "teamSettingsMemberUnnamed", {"01234567"}, "User 01234567", kEnglish},
        {"de", "teamSettingsMemberUnnamed", {"01234567"}, "Benutzer 01234567", kTranslated},
        {"vi", "inviteAcceptMembers", {5}, "5 thành viên", kTranslated},
        {"en", "teamSettingsMembersHeader", {3, 5}, "Members (3/5)", kEnglish},
        {"zh_HK", "teamSettingsMembersHeader", {3, 5}, "成員（3/5）", kTranslated},
        {"en", "teamSettingsDissolveProgressDetail", {2, 7}, "2 of 7 moved", kEnglish},
        {"zh", "teamSettingsDissolveProgressDetail", {2, 7}, "已移动 2/7", kTranslated},
        {"en",
         "teamInviteEmailSubject",
         {"Recipes", "Quillmere Professional"},
         "Join Team Recipes with Quillmere Professional Shared Library",
         kEnglish},
        {"en",
         "teamInviteEmailBody",
         {"Recipes", "Quillmere Professional", "Ana", "https://example.com/join/t0k3n"},
         "You are invited to join Team Recipes with Quillmere Professional Shared Library.\n\nInvited from: "
         "Ana\n\n"
         "https://example.com/join/t0k3n\n\nUse native apps or our web app to use the shared "
         "library.\nSign-in is "
         "required to use Team functions.\n\nThis invitation is sent by the team owner Ana.\n\nBest regards",
         kEnglish},
        {"en",
         "teamInviteShareMessage",
         {"Recipes", "Quillmere Professional", "https://example.com/join/t0k3n"},
         "Join Team Recipes with Quillmere Professional Shared Library\nhttps://example.com/join/t0k3n",
         kEnglish},
        // Settings.
        {"fr", "settingsSectionReadAloud", {}, "Lecture à haute voix", kTranslated},
        {"en",
         "settingsShareAppMessage",
         {"https://example.com/app"},
         "If you like our app, invite your friends to use it.\n\nQuillmere Professional keeps what you save "
         "on the "
         "device. Get it here: https://example.com/app",
         kEnglish},
        {"es",
         "settingsShareAppMessage",
         {"https://example.com/app"},
         "Quillmere Professional conserva en el dispositivo todo lo que guardas. Consíguela aquí: "
         "https://example.com/app",
         kTranslated},
        {"en", "settingsProcessingProgress", {3, 10}, "3 of 10 processed", kEnglish},
        {"th", "settingsProcessingProgress", {3, 10}, "ประมวลผลแล้ว 3 จาก 10", kTranslated},
        {"zh", "settingsProcessingProgress", {3, 10}, "已处理 3/10", kTranslated},
        {"en", "settingsVersion", {"1.2.3"}, "Version 1.2.3", kEnglish},
        // Sync, pairing and diagnostics.
        {"fr", "syncConflictLocal", {}, "Sur cet appareil", kTranslated},
        {"ms", "syncConflictLocal", {}, "Pada peranti ini", kTranslated},
        {"it", "syncConflictEntityTag", {}, "Tag", kTranslated},
        {"en", "syncLastSyncTime", {"Just now"}, "Last differential sync Just now", kEnglish},
        {"en", "syncLastFullSyncSubtitle", {"Just now"}, "Last full sync: Just now", kEnglish},
        {"en", "devicePairingCooldownWait", {30}, "Wait 30 seconds before trying again.", kEnglish},
        {"en", "devicePairingKeypadLabel", {}, "Pairing keypad", kEnglish},
        {"en", "devicePairingCooldownWait", {1}, "Wait 1 second before trying again.", kEnglish},
        {"de",
         "devicePairingCooldownWait",
         {1},
         "Warten Sie 1 Sekunde, bevor Sie es erneut versuchen.",
         kTranslated},
        // Export and import.
        {"de", "linksExportImportOpenSubtitle", {}, "Quillmere-JSON", kTranslated},
        {"es", "linksExportImportOpenSubtitle", {}, "JSON de Quillmere", kTranslated},
        {"pt", "linksExportImportOpenSubtitle", {}, "JSON Quillmere", kTranslated},
        {"ms", "linksImportOtherCardTitle", {}, "Import eksport Quillmere", kTranslated},
        {"zh", "linksImportOtherCardTitle", {}, "导入 Quillmere 导出文件", kTranslated},
        {"en", "linksImportSummaryImported", {0}, "Imported: 0", kEnglish},
        {"en", "linksImportSummarySkipped", {0}, "Skipped: 0", kEnglish},
        {"en", "linksImportSummaryGotContent", {0}, "Got content: 0", kEnglish},
        {"zh", "linksImportSummaryGotContent", {5}, "已获取内容：5", kTranslated},
        {"zh_HK", "linksImportSummaryGotContent", {5}, "已取得內容：5", kTranslated},
        {"en", "linksImportSummaryAiProcessed", {0}, "AI processed: 0", kEnglish},
    };
    // Texts that are the same in all eleven locales.
    for (const QString& locale : catalogLocales()) {
        // English is the source language here, so its generated rows carry no note about a
        // translators' file.
        const bool translated = locale != u"en";
        // Names and abbreviations that no locale translates. A locale added to catalogLocales()
        // gets these rows without further work.
        rows.push_back({locale, "appTitle", {}, "Quillmere", translated});
        rows.push_back({locale, "typeLabelPdf", {}, "PDF", translated});
        rows.push_back({locale, "typeLabelYoutube", {}, "YouTube", translated});
        rows.push_back({locale, "oauthProviderGoogle", {}, "Google", translated});
        rows.push_back({locale, "oauthProviderApple", {}, "Apple", translated});
        rows.push_back({locale, "devDiagFilterCommunication", {}, "HTTP", translated});
        // The three locales missing here, de, es and pt, word this text differently and have their
        // own rows in the table above.
        if (locale == u"en" || locale == u"fr" || locale == u"it" || locale == u"ms" || locale == u"th" ||
            locale == u"vi" || locale == u"zh" || locale == u"zh_HK")
            rows.push_back({locale, "linksExportImportOpenSubtitle", {}, "Quillmere JSON", translated});
        // The other eight locales are held by sameTextRows(), where "typeLabelLink" has to equal
        // another key of the same locale.
        if (locale == u"en" || locale == u"de" || locale == u"it")
            rows.push_back({locale, "typeLabelLink", {}, "Link", translated});
    }
    // The position of a row in this list becomes part of its test name, so inserting a row in the
    // middle renames the tests after it.
    return rows;
}

// Empty because a case needs nothing but its row; the class exists to give TEST_P a parameter type
// and a suite name.
class FixedTextTest : public ::testing::TestWithParam<FixedRow> {};

// Runs once for each row, so one wrong text fails under its own name and the remaining rows are
// still checked.
TEST_P(FixedTextTest, ShowsTheFixedText) {
    const FixedRow& row = GetParam();
    // A missing key or a wrong number of arguments is reported twice: once by message() itself and
    // once here, because the empty text it returns differs from the expected one.
    EXPECT_EQ(message(row.locale, row.key, row.args), row.expected)
        << (row.translated ? "(text from the translators' locale file)" : "");
}

// Google Test calls fixedRows() while it registers the cases, before any test body runs. The rows
// therefore cannot depend on something a test sets up.
INSTANTIATE_TEST_SUITE_P(Catalogue, FixedTextTest, ::testing::ValuesIn(fixedRows()),
                         [](const ::testing::TestParamInfo<FixedRow>& info) {
                             // Test names must be unique, and locale and key alone are not:
                             // "filterActiveCount" has three English rows. The index separates
                             // them, so the first row is named "en_filterActiveCount_0". The
                             // locale and key hold only letters and underscores, which keeps the
                             // name valid.
                             return QStringLiteral("%1_%2_%3")
                                 .arg(info.param.locale, info.param.key)
                                 .arg(info.index)
                                 .toStdString();
                         });

// Keys whose text in some locales is, by rule, the text of another key in that same locale.
struct SameTextRow {
    QString key;
    // Looked up in the same locale as the key, so both texts may be reworded together without
    // touching this table.
    QString sameAs;
    // The locales the rule holds for. One that is left out is simply not compared by this row.
    QStringList locales;
};

// Ties keys together by equality where fixedRows() would need the wording itself. Several locales
// left out of a row have a fixed text there instead, such as "In Zwischenablage kopiert" for
// "profileIdCopied" in German and "Lecture à haute voix" for "settingsSectionReadAloud" in French.
std::vector<SameTextRow> sameTextRows() {
    return {
        // Not in French and Italian, where the language is feminine and the provider masculine.
        {"oauthProviderUnknown", "detailContentLanguageUnknown", {"de", "en", "es", "ms", "pt", "th", "vi"}},
        {"profileIdCopied", "devDiagCopied", {"en", "es", "fr", "it", "ms", "pt", "th", "vi", "zh"}},
        {"workspaceJoinTeamContinue",
         "dialogContinue",
         {"en", "es", "fr", "it", "ms", "pt", "th", "vi", "zh"}},
        {"settingsSectionReadAloud",
         "articleReaderReadAloud",
         {"de", "en", "es", "it", "ms", "pt", "th", "vi", "zh"}},
        {"syncConflictLocal", "ttsModeDevice", {"de", "en", "es", "fr", "it", "ms", "pt", "th", "vi", "zh"}},
        {"typeLabelLink", "editorModeLink", {"es", "fr", "ms", "pt"}},
        {"typeLabelLink", "filterContentLinks", {"th", "vi", "zh", "zh_HK"}},
    };
}

TEST(SameTextTest, KeysThatRepeatAnotherKeyOfTheLocale) {
    for (const SameTextRow& row : sameTextRows()) {
        for (const QString& locale : row.locales) {
            // Two missing keys would both give an empty text and compare equal, but message() has
            // by then recorded a failure for each, so the case cannot pass that way.
            EXPECT_EQ(message(locale, row.key), message(locale, row.sameAs))
                << locale.toStdString() << " " << row.key.toStdString();
        }
    }
}

// Hong Kong Chinese may take either of two texts for these keys.
TEST(SameTextTest, HongKongAlternatives) {
    // Both catalogues are needed because some of the accepted alternatives are the Simplified
    // Chinese text and others are another Hong Kong text.
    const auto zh = qmtest::catalogFor("zh");
    const auto hk = qmtest::catalogFor("zh_HK");
    // The second alternative comes from the Simplified catalogue and not from the Hong Kong one.
    EXPECT_TRUE(hk->oauthProviderUnknown() == u"不详" ||
                hk->oauthProviderUnknown() == zh->detailContentLanguageUnknown());
    // Here the choice is between the Simplified text of the same key and the Hong Kong text of the
    // related key. The next two checks follow the same pattern.
    EXPECT_TRUE(hk->settingsSectionReadAloud() == zh->settingsSectionReadAloud() ||
                hk->settingsSectionReadAloud() == hk->articleReaderReadAloud());
    EXPECT_TRUE(hk->syncConflictLocal() == zh->syncConflictLocal() ||
                hk->syncConflictLocal() == hk->ttsModeDevice());
    EXPECT_TRUE(hk->linksExportImportOpenButton() == zh->linksExportImportOpenButton() ||
                hk->linksExportImportOpenButton() == hk->linksExportImportSectionTitle());
}

// The name has to stay in Latin letters in every locale, including those written in Thai or
// Chinese script.
TEST(LocaleRuleTest, ProductNameIsTheSameWordEverywhere) {
    for (const QString& locale : catalogLocales()) {
        const auto catalog = qmtest::catalogFor(locale);
        // One text that is the name itself and three longer ones that mention it. The search is
        // therefore for the word inside the text and not for equality.
        for (const QString& text : {catalog->appTitle(), catalog->startupFailedTitle(),
                                    catalog->clipboardPromptUrl(), catalog->aiConsentDialogContent()}) {
            EXPECT_TRUE(text.contains(u"Quillmere")) << locale.toStdString() << ": " << text.toStdString();
        }
    }
}

TEST(LocaleRuleTest, ShareAppMessageKeepsOnlyTheSecondParagraphWhereFixed) {
    const QString link = QStringLiteral("https://example.com/app");
    // English is not in this list because its fixed text has two paragraphs, an invitation and
    // then the description with the link.
    for (const QString& locale : QStringList{"es", "fr", "it", "ms", "pt", "th", "vi", "zh", "zh_HK"}) {
        const QString text = qmtest::catalogFor(locale)->settingsShareAppMessage(link);
        // A single line break is enough to show that a first paragraph has been put back.
        EXPECT_FALSE(text.contains(u'\n')) << locale.toStdString();
        EXPECT_TRUE(text.contains(u"Quillmere Professional")) << locale.toStdString();
        // The link must be the very last thing: a full stop after it could be taken as part of the
        // address when the message is shared.
        EXPECT_TRUE(text.endsWith(link)) << locale.toStdString();
    }
}

// Guards against a version glued to the word before it and against a doubled blank.
TEST(LocaleRuleTest, VersionFollowsExactlyOneBlank) {
    for (const QString& locale : catalogLocales()) {
        const QString text = qmtest::catalogFor(locale)->settingsVersion(QStringLiteral("9.8.7"));
        // The rule speaks of a blank before the version, so a text that goes on after it or
        // consists of nothing else is passed over. The check also ensures that a character exists
        // before the version, which the index below relies on.
        if (!text.endsWith(u"9.8.7") || text == u"9.8.7")
            continue;
        // The version "9.8.7" is five characters long, so this is the index of its first one. For
        // "Version 9.8.7", 13 characters long, it is 8: index 7 holds the blank and index 6 the
        // "n". A sample version of another length would need this number changed.
        const qsizetype at = text.size() - 5;
        // An ordinary blank is required; a no-break space fails here.
        EXPECT_EQ(text.at(at - 1), u' ') << locale.toStdString();
        // isSpace() also recognises tabs and no-break spaces, so a second blank of another kind is
        // caught too. The bound keeps the index valid when the blank is the first character.
        EXPECT_FALSE(at >= 2 && text.at(at - 2).isSpace()) << locale.toStdString();
    }
}

// The sync card's two history lines stand one under the other: a translation writes the time after both the
// same way. English keeps its fixed texts (a colon only after the full sync).
TEST(LocaleRuleTest, TheSyncCardsHistoryLinesTakeTheirTimeAlike) {
    const QString time = QStringLiteral("9 min");
    for (const QString& locale : catalogLocales()) {
        // The English texts differ on this point, "Last differential sync Just now" against "Last
        // full sync: Just now", and would fail the comparison below.
        if (locale == u"en")
            continue;
        const auto catalog = qmtest::catalogFor(locale);
        const QString differential = catalog->syncLastSyncTime(time);
        const QString full = catalog->syncLastFullSyncSubtitle(time);
        // The helper below cuts the time off by its length, which is right only if the text ends
        // with it. ASSERT leaves the test at the first locale that breaks this, so the later
        // locales are not compared in that run.
        ASSERT_TRUE(differential.endsWith(time) && full.endsWith(time)) << locale.toStdString();
        // Returns the last character before the time that is not a blank, together with the blanks
        // after it. A text ending in "sync: 9 min" leaves "sync: " once the time is cut off, and
        // the result is ": ".
        const auto lead = [&time](const QString& text) {
            const QString before = text.chopped(time.size());
            qsizetype at = before.size();
            // Walks back over the blanks, so that at ends up just past the last visible character.
            while (at > 0 && before.at(at - 1).isSpace())
                --at;
            // Steps back by one to include that visible character; where there is none, the whole
            // remainder is returned.
            return before.mid(at > 0 ? at - 1 : 0);
        };
        // The character before the time (after any blank) and the blanks: a colon in one and not the
        // other reads as two different kinds of line.
        EXPECT_EQ(lead(differential).front().isLetterOrNumber(), lead(full).front().isLetterOrNumber())
            << locale.toStdString() << ": \"" << differential.toStdString() << "\" / \"" << full.toStdString()
            << "\"";
        // Leaves out the visible character and compares the blanks exactly, so one space against
        // two, or against a no-break space, is a difference.
        EXPECT_EQ(lead(differential).mid(1), lead(full).mid(1)) << locale.toStdString();
    }
}

// A locale that quotes with its own marks anywhere never falls back to the straight typewriter mark.
TEST(LocaleRuleTest, LocalesWithTheirOwnQuotationMarksNeverUseStraightOnes) {
    // The straight mark is missing from this list because it is what the test looks for once one
    // of these has been found.
    const QString ownMarks = QStringLiteral("„“”«»「」");
    for (const QString& locale : catalogLocales()) {
        // Kept in a variable because the texts are gone through twice: first to find out whether
        // the locale has marks of its own, then to look for straight ones.
        const auto texts = allTexts(*qmtest::catalogFor(locale));
        // A single mark in a single text is enough to bind the whole locale.
        const bool ownMarksUsed = std::any_of(texts.begin(), texts.end(), [&](const auto& entry) {
            return std::any_of(ownMarks.begin(), ownMarks.end(),
                               [&](QChar mark) { return entry.second.contains(mark); });
        });
        // A locale that uses none of these marks, as English may with its straight ones, has
        // nothing to mix.
        if (!ownMarksUsed)
            continue;
        // Placeholder arguments are filled with "x" or a number, so a straight mark found here
        // belongs to the catalogue text and not to an argument.
        for (const auto& [key, text] : texts)
            EXPECT_FALSE(text.contains(u'"')) << locale.toStdString() << " " << key.toStdString();
    }
}

// The ellipsis is the one character "…", never three full stops, and it follows the word directly; only
// German sets it off with a space.
TEST(LocaleRuleTest, EllipsisIsOneCharacter) {
    for (const QString& locale : catalogLocales()) {
        // The catalogue is a temporary that is gone once allTexts() returns. The loop stays valid
        // because it runs over a vector holding the texts by value.
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(locale))) {
            // Three full stops are forbidden in all locales, German included; the exception below
            // concerns the blank alone.
            EXPECT_FALSE(text.contains(u"...")) << locale.toStdString() << " " << key.toStdString();
            if (locale != u"de") {
                EXPECT_FALSE(text.contains(u" …")) << locale.toStdString() << " " << key.toStdString();
            }
        }
    }
}

// Each locale addresses the person one way throughout: German and French formally ("Sie", "vous"),
// Portuguese in the formal third person, Spanish with "tú", Vietnamese with "bạn", Thai with "คุณ". A text in
// the other register stands out in a screen of the right one.
TEST(LocaleRuleTest, EachLocaleAddressesThePersonOneWay) {
    // Each pattern lists words of the register the locale does not use. Matching is
    // case-sensitive, so capitalised forms are written out separately. The second German part
    // finds familiar imperatives at the start of a text or after a sentence end: in "Fertig.
    // Wähle" it matches from the full stop on. The Thai and Chinese patterns have no word
    // boundaries, as those scripts do not put blanks between words.
    const std::vector<std::pair<QString, QString>> otherRegister{
        {"de", QStringLiteral(R"(\b(du|dich|dir|dein|deine|deinen|deinem|deiner|deines|Du|Dich|Dir|Dein|Deine)\b|)"
                              R"((^|[.!?]\s+)(Gib|Wähle|Tippe|Füge|Versuche|Prüfe|Öffne|Melde|Lege|Nimm)\b)")},
        {"fr", QStringLiteral(R"(\b(tu|toi|ton|ta|tes|Tu|Toi|Ton|Ta|Tes)\b)")},
        {"es", QStringLiteral(R"(\b(usted|ustedes|Usted|Ustedes)\b)")},
        {"pt", QStringLiteral(R"(\b(tu|teu|tua|teus|tuas|contigo|Tu|Teu|Tua|você|vocês|Você|Vocês)\b)")},
        {"vi", QStringLiteral(R"((quý khách|Quý khách|quý vị|Quý vị))")},
        {"th", QStringLiteral("เธอ")},
        // Chinese says 你, never the deferential 您.
        {"zh", QStringLiteral("您")},
        {"zh_HK", QStringLiteral("您")},
    };
    for (const auto& [locale, pattern] : otherRegister) {
        // The Unicode option makes \b and \w treat accented letters as part of a word. Without it
        // the "ê" in "você" would count as a non-word character, the closing \b would find no
        // boundary before a blank, and the word would slip through.
        const QRegularExpression other(pattern, QRegularExpression::UseUnicodePropertiesOption);
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(locale))) {
            const QRegularExpressionMatch match = other.match(text);
            // The expressions streamed after the check are evaluated on failure only, so
            // captured(0) is read just when there is a match to show.
            EXPECT_FALSE(match.hasMatch()) << locale.toStdString() << " " << key.toStdString() << ": \""
                                           << match.captured(0).toStdString() << "\" in " << text.toStdString();
        }
    }
}

// Portuguese is European Portuguese throughout: a Brazilian word or turn of phrase among the others reads as
// a second language on the same screen.
TEST(LocaleRuleTest, PortugueseKeepsToEuropeanPortuguese) {
    // The first half of a pair is the forbidden pattern and the second is the word to use, which
    // appears only in the failure message. Patterns ending in \w* take in the inflected forms as
    // well: "[Cc]ompartilh\w*" finds "compartilhar" and "Compartilhado". The last pattern needs a
    // verb form followed by a gerund, so "está processando" matches and "processando" alone does
    // not.
    const std::vector<std::pair<QString, QString>> brazilian{
        {QStringLiteral(R"(\b(salvar|salvo|salva|salvos|salvas|salvou)\b)"), QStringLiteral("guardar")},
        {QStringLiteral(R"(\b(arquivo|arquivos|Arquivo|Arquivos)\b)"), QStringLiteral("ficheiro")},
        {QStringLiteral(R"(\b(tela|telas|Tela|Telas)\b)"), QStringLiteral("ecrã")},
        {QStringLiteral(R"(\b(usuário|usuários|usuária|Usuário|Usuários)\b)"), QStringLiteral("utilizador")},
        {QStringLiteral(R"(\b[Cc]ompartilh\w*)"), QStringLiteral("partilhar")},
        {QStringLiteral(R"(\b[Pp]areamento\b)"), QStringLiteral("emparelhamento")},
        {QStringLiteral(R"(\b[Mm]esclagem\b)"), QStringLiteral("fusão")},
        {QStringLiteral(R"(\b[Cc]onexão\b)"), QStringLiteral("ligação")},
        // Estar, continuar, ficar or andar with a gerund: European Portuguese says "a" with the infinitive.
        {QStringLiteral(
             R"(\b([Ee]st(ar|á|ão|ava|avam|eja|ou)|[Cc]ontinu(ar|a|am|e)|[Ff]ic(ar|a|am)|[Aa]nd(ar|a|am))\s+)"
             R"(\w+(ando|endo|indo)\b)"),
         QStringLiteral("a + infinitive")},
    };
    for (const auto& [pattern, european] : brazilian) {
        const QRegularExpression form(pattern, QRegularExpression::UseUnicodePropertiesOption);
        // The catalogue is read again for each pattern, which keeps the loops simple at the price
        // of formatting the Portuguese texts several times.
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(QStringLiteral("pt")))) {
            const QRegularExpressionMatch match = form.match(text);
            // Shows both the word found and its European counterpart, so the text can be corrected
            // from the message alone.
            EXPECT_FALSE(match.hasMatch())
                << key.toStdString() << ": \"" << match.captured(0).toStdString()
                << "\" (European: " << european.toStdString() << ") in " << text.toStdString();
        }
    }
}

// One thing, one word: where a locale has its own word, the English one does not stand beside it.
TEST(LocaleRuleTest, EachLocaleNamesOneThingWithOneWord) {
    // A list of pairs and not a map, because a locale may have several rows, as Malay does for
    // "link" and "edit". A new word can be given a row of its own without changing an existing
    // pattern.
    const std::vector<std::pair<QString, QString>> englishBesideOwnWord{
        // Malay says "pautan" for a link.
        {"ms", QStringLiteral(R"(\b(link|Link|LINK)\b)")},
        // Hong Kong Chinese says 應用程式 for an app.
        {"zh_HK", QStringLiteral(R"(\b(app|App|apps|Apps)\b)")},
        // Malay edits with "sunting" ("Terus sunting").
        {"ms", QStringLiteral(R"(\b(edit|Edit|EDIT)\b)")},
        // French says "étiquettes" for tags.
        {"fr", QStringLiteral(R"(\b(tag|tags|Tag|Tags)\b)")},
        // Vietnamese says "tập tin" for a file, as the storage count does.
        {"vi", QStringLiteral("(tệp|Tệp)")},
        // Simplified Chinese writes 账户 for an account.
        {"zh", QStringLiteral("(帐户|帐号|账号)")},
        // Thai signs in with ลงชื่อเข้าใช้ (signing out stays ออกจากระบบ).
        {"th", QStringLiteral("เข้าสู่ระบบ")},
    };
    for (const auto& [locale, pattern] : englishBesideOwnWord) {
        // Despite the variable's name, not all patterns are English: the Vietnamese, Simplified
        // Chinese and Thai rows hold a competing word of the same language.
        const QRegularExpression english(pattern, QRegularExpression::UseUnicodePropertiesOption);
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(locale))) {
            const QRegularExpressionMatch match = english.match(text);
            // Whole words are matched where a pattern has \b, so "link" as part of a longer word
            // is left alone.
            EXPECT_FALSE(match.hasMatch())
                << locale.toStdString() << " " << key.toStdString() << ": \""
                << match.captured(0).toStdString() << "\" in " << text.toStdString();
        }
    }
}

// A locale writes its apostrophes one way: straight (') or typographic (’), never both.
TEST(LocaleRuleTest, EachLocaleWritesItsApostrophesOneWay) {
    for (const QString& locale : catalogLocales()) {
        // Keys are collected for the whole locale before anything is checked, because neither kind
        // of apostrophe is wrong by itself; the fault is in having both.
        QStringList straight;
        QStringList typographic;
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(locale))) {
            // The two checks are independent, so a single text that mixes both marks puts its key
            // in both lists and fails the locale.
            if (text.contains(u'\''))
                straight << key;
            if (text.contains(u'’'))
                typographic << key;
        }
        // The message lists the keys on both sides, since either could be the one to change. A key
        // appears there twice when both of its count variants contain the mark, as allTexts()
        // returns two texts per key.
        EXPECT_TRUE(straight.isEmpty() || typographic.isEmpty())
            << locale.toStdString() << ": ' in " << straight.join(u' ').toStdString() << "; ’ in "
            << typographic.join(u' ').toStdString();
    }
}

// The sign-in screens show a sign-in error after their own prefix ("Sign-in failed: " and its
// translations), so the error itself never says again that the sign-in failed.
TEST(LocaleRuleTest, SignInErrorsDoNotRepeatTheFailureOfTheirPrefix) {
    // The first word of each list has a second task: it must occur in the locale's own prefix,
    // which shows that the list still fits the wording. Some entries are stems that cover several
    // forms, such as "fail" for "failed" and "failure" or "riuscit" for "riuscito" and "riuscita".
    const std::vector<std::pair<QString, QStringList>> failureWords{
        {"de", {"fehlgeschlagen"}},    {"en", {"fail"}},
        {"es", {"error", "fall"}},     {"fr", {"échec", "échoué"}},
        {"it", {"riuscit", "fallit"}}, {"ms", {"gagal"}},
        {"pt", {"falha", "falhou"}},   {"th", {"ไม่สำเร็จ", "ล้มเหลว"}},
        {"vi", {"thất bại"}},          {"zh", {"失败"}},
        {"zh_HK", {"失敗"}},
    };
    // Makes the test fail when a locale is added to the catalogue without its words here. It
    // compares the counts and not the names.
    ASSERT_EQ(failureWords.size(), static_cast<size_t>(catalogLocales().size()));
    for (const auto& [locale, words] : failureWords) {
        const auto catalog = qmtest::catalogFor(locale);
        // An empty error leaves the prefix standing alone. If a translator rewords the prefix,
        // this fails first and asks for the list to be updated, instead of letting the checks
        // below look for a word that is no longer used.
        EXPECT_TRUE(catalog->authSignInError(QString()).contains(words.first(), Qt::CaseInsensitive))
            << locale.toStdString() << ": the prefix says it with another word";
        // The cancellations are never shown.
        const QStringList shown{catalog->authErrorGoogleUnavailable(),
                                catalog->authErrorGoogleNetwork(),
                                catalog->authErrorGoogleDeviceUnavailable(),
                                catalog->authErrorGoogleNotDisplayed(),
                                catalog->authErrorGoogleAccountIssue(),
                                catalog->authErrorAppleNoToken(),
                                catalog->authErrorAppleFailed(),
                                catalog->authErrorProviderFailed(QStringLiteral("Google")),
                                catalog->authErrorBrowserRejected()};
        for (const QString& text : shown) {
            // All words of the list are forbidden in the error, not just the one the prefix uses,
            // so a synonym for the failure is caught too.
            for (const QString& word : words) {
                // The message prints the error with its prefix, the way it reads on the sign-in
                // screen, so the repetition can be seen.
                EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive))
                    << locale.toStdString() << ": " << catalog->authSignInError(text).toStdString();
            }
        }
    }
}

// Where the hint names the button that syncs everything again, it names it as the button reads.
TEST(LocaleRuleTest, PartialSyncHintNamesTheFullSyncButton) {
    // A fixed list and not catalogLocales(), as the remaining locales are not held to naming the
    // button.
    for (const QString& locale : QStringList{"en", "it", "ms", "pt", "th", "vi"}) {
        const auto catalog = qmtest::catalogFor(locale);
        // The button's label must occur in the hint letter for letter, including its capitals, so
        // renaming the button requires a change to the hint as well.
        EXPECT_TRUE(catalog->syncPartialFailureHint().contains(catalog->syncNowButton()))
            << locale.toStdString() << ": " << catalog->syncPartialFailureHint().toStdString();
    }
}

TEST(LocaleRuleTest, AgreeHintNamesThePhraseOfItsLocale) {
    for (const QString& locale : catalogLocales()) {
        const auto catalog = qmtest::catalogFor(locale);
        EXPECT_TRUE(catalog->profileDeleteAccountAgreeHint(catalog->profileDeleteAccountAgreePhrase())
                        .contains(catalog->profileDeleteAccountAgreePhrase()))
            << locale.toStdString();
    }
}

// French sets off ":", ";", "?", "!" and the inside of « » with a no-break space, and groups the thousands of a
// number with one, so that a line never wraps before "?" or between "2" and "048".
TEST(LocaleRuleTest, FrenchKeepsItsHighPunctuationOnItsLine) {
    // The lookarounds test the neighbour of a mark without consuming it. The first pattern finds a
    // mark that has no no-break space, wide or narrow, right before it, so a mark with an ordinary
    // blank fails and so does one with no blank at all. The last pattern finds "2 048" with an
    // ordinary blank, but not "1 2024", because its three digits must end the number.
    const std::vector<std::pair<const char*, QRegularExpression>> breakable{
        // A colon in an address ("https://") is no punctuation.
        {"before a mark",
         QRegularExpression(QStringLiteral(R"((?<![\x{00a0}\x{202f}])([;?!»]|:(?!//)))"))},
        {"after «", QRegularExpression(QStringLiteral(R"(«(?![\x{00a0}\x{202f}]))"))},
        {"in a number", QRegularExpression(QStringLiteral(R"(\d \d{3}\b)"))},
    };
    for (const auto& [key, text] : allTexts(*qmtest::catalogFor(QStringLiteral("fr")))) {
        for (const auto& [where, pattern] : breakable) {
            const QRegularExpressionMatch match = pattern.match(text);
            // The position counts from 0 and points at the mark itself, or in a number at the
            // digit before the blank.
            EXPECT_FALSE(match.hasMatch()) << key.toStdString() << ": a breakable space " << where << " at "
                                           << match.capturedStart() << " in " << text.toStdString();
        }
    }
}

// Each locale quotes with one pair of marks throughout; a second pair on the next screen reads as a slip.
TEST(LocaleRuleTest, EachLocaleQuotesWithOnePairOfMarks) {
    // The typographic apostrophe ’ is left out, because texts such as "l’accès" use it without
    // quoting anything; listing it would make them fail.
    const QString everyMark = QStringLiteral("\"«»“”„‚‘「」『』‹›");
    // The marks are compared one by one, so a pair may share a mark with another: “ closes in
    // German and opens in Spanish. The mark ” is therefore wrong in German although “ is right.
    const std::vector<std::pair<QString, QString>> pairOf{
        {"de", QStringLiteral("„“")}, {"en", QStringLiteral("\"")}, {"es", QStringLiteral("“”")},
        {"fr", QStringLiteral("«»")}, {"it", QStringLiteral("«»")}, {"ms", QStringLiteral("“”")},
        {"pt", QStringLiteral("«»")}, {"th", QStringLiteral("“”")}, {"vi", QStringLiteral("“”")},
        {"zh", QStringLiteral("“”")}, {"zh_HK", QStringLiteral("「」")},
    };
    // A locale added to the catalogue without a pair here fails at once instead of going
    // unchecked.
    ASSERT_EQ(pairOf.size(), static_cast<size_t>(catalogLocales().size()));
    for (const auto& [locale, marks] : pairOf) {
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(locale))) {
            for (QChar mark : text) {
                // Fails for a character that is a quotation mark somewhere but not in this locale.
                // It does not test whether the marks are balanced or in the right order.
                EXPECT_FALSE(everyMark.contains(mark) && !marks.contains(mark))
                    << locale.toStdString() << " " << key.toStdString() << ": " << QString(mark).toStdString()
                    << " where the locale quotes with " << marks.toStdString();
            }
        }
    }
}

// A desktop is clicked: a translation speaks of tapping only where the English does (the steps on a phone).
TEST(LocaleRuleTest, TranslationsTapOnlyWhereTheEnglishDoes) {
    // English has no row because it is the measure for the others. The patterns cover the verb
    // forms a text is likely to use, so a form not listed here is not noticed.
    const std::vector<std::pair<QString, QString>> tapIn{
        {"de", QStringLiteral(R"(\b([Tt]ipp(en|e|t)|[Aa]ntipp\w*)\b)")},
        {"es", QStringLiteral(R"(\b([Tt]oc(a|ar|ad|ando)|[Tt]oqu(e|es))\b)")},
        {"fr", QStringLiteral(R"(\b([Tt]ouch(ez|er)|[Aa]ppuy(ez|er))\b)")},
        {"it", QStringLiteral(R"(\b[Tt]occ(a|are|hi|hino|ando)\b)")},
        {"ms", QStringLiteral(R"(\b([Kk]etik|mengetik|[Kk]etuk|mengetuk)\b)")},
        {"pt", QStringLiteral(R"(\b([Tt]oqu(e|em)|[Tt]oc(ar|ando))\b)")},
        {"th", QStringLiteral("แตะ")},
        {"vi", QStringLiteral(R"(\b([Nn]hấn|[Cc]hạm)\b)")},
        {"zh", QStringLiteral("(轻点|点按|轻触)")},
        {"zh_HK", QStringLiteral("(點按|輕按|輕觸)")},
    };
    // The closing \b keeps out longer words such as "tape", while "tap", "taps", "tapped" and
    // "tapping" match.
    const QRegularExpression englishTap(QStringLiteral(R"(\b[Tt]ap(s|ped|ping)?\b)"));
    const auto en = qmtest::catalogFor(QStringLiteral("en"));
    // Says for each key whether its English text speaks of tapping; it has to be complete before
    // the first translation is looked at.
    QMap<QString, bool> englishTaps;
    // allTexts() returns a key twice, with the counts 1 and 2. The result is joined with the
    // earlier one by "or", so that a second form without the word does not erase a match in the
    // first.
    for (const auto& [key, text] : allTexts(*en))
        englishTaps[key] = englishTaps.value(key) || englishTap.match(text).hasMatch();
    for (const auto& [locale, pattern] : tapIn) {
        const QRegularExpression tap(pattern, QRegularExpression::UseUnicodePropertiesOption);
        for (const auto& [key, text] : allTexts(*qmtest::catalogFor(locale))) {
            // Where the English text taps, the translation is free to do so, and nothing requires
            // it to. A key missing from the map counts as false and is checked.
            if (englishTaps.value(key))
                continue;
            const QRegularExpressionMatch match = tap.match(text);
            EXPECT_FALSE(match.hasMatch()) << locale.toStdString() << " " << key.toStdString() << ": \""
                                           << match.captured(0).toStdString() << "\" in " << text.toStdString();
        }
    }
}

} // namespace
