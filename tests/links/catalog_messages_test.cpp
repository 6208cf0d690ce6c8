/*
 * Checks that the invite and share texts come from the translation catalogue in the current
 * language, with team, product and link filled in. The language is a setting of the shared L10n
 * instance, so the tests choose it before asking for texts.
 */
#include "presentation/helpers/catalog_messages.h"

#include "l10n/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qm;

namespace {
class CatalogMessagesTest : public ::testing::Test {
protected:
    // The L10n instance outlives a test, so German left behind would change the texts seen by
    // later tests.
    void TearDown() override { L10n::instance().setLocale(QLocale(QStringLiteral("en"))); }
};
} // namespace

TEST_F(CatalogMessagesTest, InviteTextsCarryTheirArgumentsInTheCurrentLanguage) {
    const CatalogMessages messages;
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    // The "%1" in the team name must survive. Filling the placeholders one after another would put
    // the product name into it.
    EXPECT_EQ(messages.teamInviteShareMessage(QStringLiteral("Design %1"), QStringLiteral("Quillmere Professional"),
                                              QStringLiteral("https://quillmere.app/join/abc")),
              QStringLiteral("Join Team Design %1 with Quillmere Professional Shared Library\n"
                             "https://quillmere.app/join/abc"));

    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    EXPECT_EQ(messages.teamInviteEmailSubject(QStringLiteral("Design"), QStringLiteral("Quillmere Professional")),
              QStringLiteral("Treten Sie dem Team Design in der gemeinsamen Bibliothek von Quillmere Professional bei"));
}

TEST_F(CatalogMessagesTest, ShareHeadingsComeFromTheCatalogue) {
    const CatalogMessages messages;
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    const LinkShareMessages& share = messages;
    // Excludes the case where the comparison below holds merely because both texts are empty.
    EXPECT_FALSE(share.linkShareExportHeadingUrl().isEmpty());
    EXPECT_EQ(share.linkShareExportHeadingUrl(), L10n::instance().text(QStringLiteral("linkShareExportHeadingUrl")));
    EXPECT_EQ(share.linkShareFailed(), L10n::instance().text(QStringLiteral("linkShareFailed")));
}
