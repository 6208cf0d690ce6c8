// Hong Kong Chinese overrides the simplified Chinese catalogue key by key; the rest reads exactly as zh.

#include "l10n/catalog_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Keys that show the simplified Chinese text in Hong Kong Chinese: texts that read the same in both.
const QSet<QString>& keysShowingZhText() {
    static const QSet<QString> keys{
        // Home list, filter and search.
        "filterResetAll", "filterSortLastUpdated", "homeShareFtueMoreLabel", "homeUpdateBannerCta",
        "typeLabelPdf", "typeLabelYoutube",
        // Link detail, reader and sharing.
        "actionShare", "articleReaderFaster", "articleReaderStop", "detailContentLanguageUnknown",
        "detailSummaryLabel", "processingPendingNeedsConsent",
        // Editor.
        "editorFileUploadFormats", "editorTakePhoto", "editorUrlHint",
        // Application-wide.
        "aiConsentDialogAccept", "appTitle", "navigationBack",
        // Sign-in.
        "authOrDivider", "oauthProviderGoogle", "oauthProviderApple",
        // Profile; teams; settings.
        "profileProviderRemovedSnack", "teamInviteEmailHello", "teamSettingsDissolveProgressCancel",
        "settingsAppModeSyncing", "settingsVersion",
        // Sync and diagnostics.
        "devDiagClearConfirm", "devDiagExitSelect", "devDiagFilterSync", "syncPartialFailureTitle",
        "syncStatusSyncing"};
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

// The keys that the Hong Kong sources override: the main file's and those of every area's folder.
QSet<QString> hongKongSourceKeys() {
    QStringList paths{QStringLiteral(QM_L10N_SOURCE_DIR "/app_zh_HK.json")};
    const QDir root(QStringLiteral(QM_L10N_SOURCE_DIR));
    for (const QString& area : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        paths << root.filePath(area + QStringLiteral("/app_zh_HK.json"));
    QSet<QString> keys;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& key : QJsonDocument::fromJson(file.readAll()).object().keys()) {
            if (!key.startsWith(u'@'))
                keys.insert(key);
        }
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

// Hong Kong reads traditional characters: no text it shows, whether its own or the one it shares with
// zh, has a character that only simplified Chinese writes.
TEST(HongKongTest, TextsUseNoSimplifiedCharacters) {
    const QString simplifiedOnly = QStringLiteral(
        "与业两个为义产从们会传关册决况减凑击则刚创删动协单发号吗听启员团图墙处备复头对导将层属库应开"
        "异归当录总懒扫拥择换据摄数断无时显暂机权条来标样档检欢没浅测满点独献环现电盖码确礼离种称筛签"
        "类紧线细终经结给络绝统继续维编缩网联获补装见观视计认让许设访证词译试话该详语误说请读调谱贡败"
        "账贴费资转轻载辑输过运这进连选邮钟链销错闭问闲间队险随隐页项须预频题验内户区仅储滚");
    const auto hk = qmtest::catalogFor("zh_HK");
    for (int i = 0; i < hk->keyCount(); ++i) {
        const QString text = qmtest::message(*hk, hk->keyAt(i), sampleArguments(*hk, i));
        QString found;
        for (QChar c : text) {
            if (simplifiedOnly.contains(c))
                found += c;
        }
        EXPECT_TRUE(found.isEmpty()) << hk->keyAt(i).toStdString() << ": " << text.toStdString() << " has "
                                     << found.toStdString();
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
