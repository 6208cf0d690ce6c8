/*
 * Covers the text side of team invites: finding a token in what a user pastes, building join
 * links, naming the sender and composing the invitation mail. The functions are called directly
 * with fixed texts, and fake messages supply the wording of the mail. Tokens and names must be
 * encoded wherever they enter a URL, since they may hold characters that would split it.
 */
#include "core/utils/team_invite_link.h"

#include "fake_team_invite_messages.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(ParseInviteTokenInput, FindsTheTokenInPastedText) {
    const QString web = inviteWebBaseUrl();
    struct Case {
        QString text;
        std::optional<QString> token;
    };
    // The minimum of 8 characters applies to bare text: "abcdefgh" is taken and "abcdefg" is not,
    // while "abc" is enough after /join/. The host does not matter and a link may stand inside a
    // sentence or below a deeper path, but a further segment behind the token, as in
    // /join/abc/extra, makes the text invalid. The upper bound is 128 characters and applies to
    // both forms; a longer token is refused, not cut.
    const Case cases[] = {
        {web + QStringLiteral("/join/Abc123xyz"), QStringLiteral("Abc123xyz")},
        {web + QStringLiteral("/join/Abc123xyz?ref=mail#top"), QStringLiteral("Abc123xyz")},
        {QStringLiteral("quillmere://join/tok_en-1?auto=1"), QStringLiteral("tok_en-1")},
        {QStringLiteral("  /join/abc  "), QStringLiteral("abc")},
        {QStringLiteral("/join/abc/extra"), std::nullopt},
        {QStringLiteral("/join/"), std::nullopt},
        {QStringLiteral("Join us: https://example.org/join/T0ken42 see you there"),
         QStringLiteral("T0ken42")},
        {QStringLiteral("https://example.org/app/join/deep-token"), QStringLiteral("deep-token")},
        {QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")},
        {QStringLiteral("abcdefg"), std::nullopt},
        {QStringLiteral("abcd efgh"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        // Tokens outside the URL-safe alphabet never reach a request path or a route.
        {QStringLiteral("abcdefgh%2F..%2Faccept"), std::nullopt},
        {QStringLiteral("/join/.."), std::nullopt},
        {QStringLiteral("/join/a%3Fb"), std::nullopt},
        {QStringLiteral("tok\u00e9n-unicode"), std::nullopt},
        {QStringLiteral("abc;def,ghi"), std::nullopt},
        // No token longer than the bound, however it arrives.
        {QString(128, u't'), QString(128, u't')},
        {QString(129, u't'), std::nullopt},
        {web + QStringLiteral("/join/") + QString(129, u't'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseInviteTokenInput(c.text), c.token);
    }
}

TEST(InviteLinks, ResolveAndBuildJoinLinks) {
    // A link that is present wins over the token and is only trimmed.
    EXPECT_EQ(resolveTeamInviteLink(QStringLiteral(" quillmere://join/x "), QStringLiteral("tok")),
              QStringLiteral("quillmere://join/x"));
    // A blank link counts as absent, so the link is built from the trimmed token.
    EXPECT_EQ(resolveTeamInviteLink(QStringLiteral("  "), QStringLiteral(" tok123 ")),
              inviteWebBaseUrl() + QStringLiteral("/join/tok123"));
    // Blank and missing values are treated alike; without a link and a token there is nothing to
    // build.
    EXPECT_EQ(resolveTeamInviteLink(std::nullopt, QStringLiteral(" ")), std::nullopt);
    EXPECT_EQ(resolveTeamInviteLink(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_TRUE(inviteWebBaseUrl().startsWith(QStringLiteral("https://")));
    // A token is always one path segment.
    EXPECT_EQ(teamInviteDeepLink(QStringLiteral("a/b?c#d")),
              inviteWebBaseUrl() + QStringLiteral("/join/a%2Fb%3Fc%23d"));
    EXPECT_EQ(inviteTokenPathSegment(QStringLiteral("a b")), QStringLiteral("a%20b"));
}

TEST(InviteSenderLabel, NameAddressOrProduct) {
    EXPECT_EQ(teamInviteSenderLabel(QStringLiteral(" Ada "), QStringLiteral(" ada@example.com ")),
              QStringLiteral("Ada (ada@example.com)"));
    // A name that equals the address except for case is shown once, in the spelling of the name,
    // instead of being repeated in brackets.
    EXPECT_EQ(teamInviteSenderLabel(QStringLiteral("Ada@Example.com"), QStringLiteral("ada@example.com")),
              QStringLiteral("Ada@Example.com"));
    EXPECT_EQ(teamInviteSenderLabel(std::nullopt, QStringLiteral("ada@example.com")),
              QStringLiteral("ada@example.com"));
    // With neither a usable name nor an address, the product name stands in, so the label is not
    // empty.
    EXPECT_EQ(teamInviteSenderLabel(QStringLiteral("  "), std::nullopt), QStringLiteral("Quillmere"));
}

TEST(InviteEmail, ComposesAndEncodesTheMailtoAddress) {
    const linkstest::FakeTeamInviteMessages messages;
    const QString link = QStringLiteral("https://quillmere.app/join/tok");
    EXPECT_EQ(composeTeamInviteEmail(QStringLiteral("Ada"), messages, link, QStringLiteral("Crew")),
              QStringLiteral("Hi,\n\nAda invites you to Crew on Quillmere: https://quillmere.app/join/tok"));
    // An unencoded "&" in the sender or the team would start a new mailto field and cut the text
    // short, so both become %26. Line breaks travel as %0A, and spaces as %20 because a plus sign
    // would be shown literally by mail programs.
    EXPECT_EQ(
        teamInviteMailtoAddress(link, QStringLiteral("Ada (a&b)"), messages, QStringLiteral("R&D")),
        QStringLiteral("mailto:?subject=Join%20Team%20R%26D%20with%20Quillmere%20Shared%20Library"
                       "&body=Hi%2C%0A%0AAda%20(a%26b)%20invites%20you%20to%20R%26D%20on%20Quillmere%3A%20"
                       "https%3A%2F%2Fquillmere.app%2Fjoin%2Ftok"));
}
