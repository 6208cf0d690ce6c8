/*
 * Checks that message arguments reach the finished text unchanged. One test walks the keys of each
 * catalogue locale, builds arguments from the declared parameter types, formats the message by key
 * and then removes the arguments to look at what is left. The other calls typed English members
 * and compares whole sentences, which also fixes where each argument lands.
 */
#include "l10n/catalog_test_support.h"

#include <gtest/gtest.h>

namespace {

// An argument that an arg()-style join would rewrite: positional markers, a placeholder-like text, quotes
// and a line break.
QString trickyText(int parameter) {
    // Each arg() fills the lowest marker still present, so for parameter 1 the result is 1 "q%2"
    // '1', a line break and {count}{title}#.
    return QStringLiteral("%1 \"q%2\" '%L1'\n{count}{title}#").arg(QStringLiteral("%1")).arg(parameter);
}

TEST(ParametersTest, EveryParameterisedMessageInsertsItsArgumentsVerbatim) {
    for (const QString& locale : qmtest::catalogLocales()) {
        const auto catalog = qmtest::catalogFor(locale);
        for (int i = 0; i < catalog->keyCount(); ++i) {
            const int count = catalog->parameterCount(i);
            if (count == 0)
                continue;
            // Arguments differ by parameter, so removing one below cannot remove another. The
            // integers have seven digits to expose grouping: "1,234,567" does not contain
            // "1234567".
            QVariantList args;
            for (int p = 0; p < count; ++p)
                args.append(catalog->parameterIsInt(i, p) ? QVariant(1234567 + p) : QVariant(trickyText(p)));
            const QString key = catalog->keyAt(i);
            QString rest = qmtest::message(*catalog, key, args);
            for (int p = 0; p < count; ++p) {
                const QString inserted = args.at(p).toString();
                EXPECT_TRUE(rest.contains(inserted)) << locale.toStdString() << " " << key.toStdString()
                                                     << " lacks " << inserted.toStdString();
                rest.replace(inserted, QString());
            }
            // Nothing of the template's own placeholders is left once the arguments are taken out.
            EXPECT_FALSE(rest.contains(u"%1")) << locale.toStdString() << " " << key.toStdString();
        }
    }
}

TEST(ParametersTest, TypedMembersKeepTrickyTextsAndPlainDigits) {
    const auto en = qmtest::catalogFor("en");
    const QString title = QStringLiteral("50% off: \"%1\" and %2\nline two");
    EXPECT_EQ(en->shareSavedSnackbar(title), "Saved: " + title);
    EXPECT_EQ(en->linkCardThumbnailSemanticLabel(title), "Thumbnail for " + title);
    EXPECT_EQ(en->duplicateDialogContent(title),
              "A link with this URL is already saved as \"" + title +
                  "\". Would you like to re-process it with fresh content?");
    // Each argument looks like the other's marker: chained arg() calls would substitute the second
    // value into the first.
    EXPECT_EQ(en->inviteAcceptDescription(QStringLiteral("%2"), QStringLiteral("%1")),
              "%2 invited you to join %1 on Quillmere.");
    EXPECT_EQ(en->teamSettingsInviteMeta(7, 12345, 1000000),
              "Multi-use link · expires in 7 days · 12345 of 1000000 uses");
    EXPECT_EQ(en->relativeTimeDays(-3), "-3d");
}

} // namespace
