// Hong Kong Chinese overrides the simplified Chinese catalogue key by key; the rest reads exactly as zh.

#include "l10n/catalog_test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Keys that show the simplified Chinese text in Hong Kong Chinese.
const QSet<QString>& keysShowingZhText() {
    static const QSet<QString> keys{
        // Home list, filter and search.
        "clearSearchTooltip", "filterFileCaptures", "filterResetAll", "filterSemanticLabel",
        "filterSortLastUpdated", "filterTitle", "homeShareFtueMoreLabel", "homeShareFtueStep2Windows",
        "homeUpdateBannerCta", "searchSemanticLabelShort", "typeLabelPdf", "typeLabelVideo",
        "typeLabelYoutube", "viewModeCompact", "viewModeDetailed",
        // Link detail, reader and sharing.
        "actionShare", "articleReaderContinue", "articleReaderFaster", "articleReaderSlower",
        "articleReaderStop", "detailContentLanguage", "detailContentLanguageUnknown",
        "detailPrivateLinkMetaLabel", "detailProcessingErrorDetail", "detailSummaryLabel",
        "detailUpdatedLabel", "linkShareModeDocument", "linkShareModeDownloadFile", "linkShareModeHtml",
        "processingPendingNeedsConsent", "processingStatePending", "ttsSpeed",
        // Editor, tags, categories, duplicates, move and copy.
        "categoriesLinkCountPlural", "categoriesTitle", "editorAttachmentPrivacyNoteOff",
        "editorFileUploadFormats", "editorLoadingMessage", "editorModeFile", "editorModeLink",
        "editorSaveButton", "editorSavingSemanticLabel", "editorTakePhoto", "editorTitleAdd", "editorUrlHint",
        // Application-wide.
        "aiConsentDialogAccept", "appTitle", "clipboardPromptAdd", "clipboardPromptDismissTooltip",
        "dialogDelete", "navigationBack",
        // Sign-in and account linking.
        "accountLinkProgressSuccessTitle", "authOrDivider", "authPrivacyPolicy", "oauthProviderGoogle",
        "oauthProviderApple",
        // Profile; teams; settings.
        "profileProviderRemovedSnack", "profileSupportSection", "teamInviteEmailHello",
        "teamSettingsDissolveProgressCancel", "settingsAppModeOnline", "settingsAppModeSyncing",
        "settingsProcessingIdle", "settingsVersion",
        // Sync and diagnostics; export and import.
        "devDiagClear", "devDiagClearConfirm", "devDiagExitSelect", "devDiagFilterBackend",
        "devDiagFilterSync", "syncPartialFailureTitle", "syncStatusSyncing", "linksImportSummaryImported"};
    return keys;
}

// Keys for which Hong Kong Chinese may either keep the zh text or have its own.
const QSet<QString>& keysWithEitherText() {
    static const QSet<QString> keys{"oauthProviderUnknown", "profileIdCopied", "profileSignInWithGoogle",
                                    "profileSignOutError", "teamSettingsDissolveDoneClose",
                                    "teamSettingsRoleMember", "workspaceJoinTeamContinue",
                                    "settingsSectionReadAloud", "syncConflictEntityTag", "syncConflictLocal",
                                    "linksExportImportOpenButton",
                                    // Keys the screens use beyond the catalogue tables.
                                    "homeBackTooltip", "devDiagFilterShare"};
    return keys;
}

QVariantList sampleArguments(const qm::AppLocalizations& catalog, int index) {
    QVariantList args;
    for (int p = 0; p < catalog.parameterCount(index); ++p)
        args.append(catalog.parameterIsInt(index, p) ? QVariant(p + 2)
                                                     : QVariant(QStringLiteral("arg%1").arg(p)));
    return args;
}

QSet<QString> hongKongSourceKeys() {
    QFile file(QStringLiteral(QM_L10N_SOURCE_DIR "/app_zh_HK.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> keys;
    for (const QString& key : QJsonDocument::fromJson(file.readAll()).object().keys()) {
        if (!key.startsWith(u'@'))
            keys.insert(key);
    }
    return keys;
}

TEST(HongKongTest, KeysWithoutOverrideReadExactlyAsSimplifiedChinese) {
    const auto zh = qmtest::catalogFor("zh");
    const auto hk = qmtest::catalogFor("zh_HK");
    const QSet<QString> overridden = hongKongSourceKeys();
    for (int i = 0; i < zh->keyCount(); ++i) {
        const QString key = zh->keyAt(i);
        const QVariantList args = sampleArguments(*zh, i);
        if (!overridden.contains(key) || keysShowingZhText().contains(key)) {
            EXPECT_EQ(qmtest::message(*hk, key, args), qmtest::message(*zh, key, args)) << key.toStdString();
        }
    }
}

// Depends on the translators' app_zh_HK.json.
TEST(HongKongTest, SourceOverridesExactlyTheKeysWithTextsOfTheirOwn) {
    const auto zh = qmtest::catalogFor("zh");
    const QSet<QString> overridden = hongKongSourceKeys();
    for (int i = 0; i < zh->keyCount(); ++i) {
        const QString key = zh->keyAt(i);
        if (keysShowingZhText().contains(key)) {
            EXPECT_FALSE(overridden.contains(key)) << key.toStdString() << " should show the zh text";
        } else if (!keysWithEitherText().contains(key)) {
            EXPECT_TRUE(overridden.contains(key)) << key.toStdString() << " needs a Hong Kong text";
        }
    }
}

} // namespace
