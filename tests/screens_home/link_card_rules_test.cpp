/*
 * Pins down the pure functions behind a link card: age text, file names, domains, tag fitting,
 * content type, icon, initials and processing badge. A shared fixture supplies one fixed UTC time
 * and sets the interface language to English before each test, because many expectations compare
 * English wording. That language lives in a process-wide object, so a test that changes it affects
 * whatever reads texts() afterwards. Most tests feed literal values straight into a function; the
 * larger ones walk a table of cases in which neighbouring rows sit on either side of a boundary or
 * a precedence rule.
 */
#include "presentation/widgets/link/link_card_rules.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace qm::link_card {
namespace {

class LinkCardRulesTest : public ::testing::Test {
protected:
    // Runs before each test, so a language left behind by an earlier test cannot change the
    // strings expected here.
    void SetUp() override { L10n::instance().setLocale(QLocale(QStringLiteral("en"))); }
    // The catalogue of the interface language now.
    static const AppLocalizations& texts() { return L10n::instance().current(); }
    // A fixed instant keeps the ages independent of the machine's clock, and UTC has no
    // daylight-saving jump, so a day is 86400 seconds throughout.
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
};

// Each unit is a whole-number division that drops the remainder. 29 days is 29 / 7 = 4 weeks; from
// 30 days on, months of 30 days are counted, so 364 days gives 364 / 30 = 12 months; from 365 days
// on, years take over, and 800 / 365 gives 2.
TEST_F(LinkCardRulesTest, AgesTruncateTowardZeroInEachUnit) {
    struct Case {
        qint64 secondsAgo;
        const char* text;
    };
    const qint64 minute = 60, hour = 3600, day = 86400;
    const Case cases[] = {
        {59, "now"},
        {60, "1m"},
        {59 * minute + 59, "59m"},
        {hour, "1h"},
        {23 * hour + 59 * minute, "23h"},
        {6 * day + 23 * hour, "6d"},
        {7 * day, "1w"},
        {29 * day, "4w"},
        {30 * day, "1mo"},
        {364 * day, "12mo"},
        {365 * day, "1y"},
        {800 * day, "2y"},
        {-5 * day, "now"}, // a creation time in the future
    };
    for (const Case& c : cases) {
        // Negating the offset moves the creation time into the past; the row with a negative age
        // therefore lands five days after now and must read as the present, not as a negative
        // count.
        const QDateTime created = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(relativeAgeText(created, now, texts()), QString::fromUtf8(c.text)) << c.secondsAgo;
    }
    // Checks the unit and count without any wording. The parentheses are needed because the macro
    // would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(relativeAge(now.addSecs(-7 * day), now), (RelativeAge{AgeUnit::weeks, 1}));
}

TEST_F(LinkCardRulesTest, AgesFollowTheInterfaceLanguage) {
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    // The catalogue is looked up at the moment of the call, so this has to run between the two
    // language switches. The result is held as a string of its own and outlives the switch back.
    const QString german = relativeAgeText(now.addSecs(-3 * 86400), now, texts());
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(relativeAgeText(now.addSecs(-3 * 86400), now, texts()), QStringLiteral("3d"));
    EXPECT_FALSE(german.isEmpty());
    // Only the count is checked, so the translators can reword the German unit without breaking
    // the test.
    EXPECT_TRUE(german.contains(QLatin1Char('3')));
}

TEST_F(LinkCardRulesTest, InvalidTagIsTrimmedAndCaseBlind) {
    // The match sits in second place, so the search has to go past the first tag; case and the
    // trailing space are ignored.
    EXPECT_TRUE(hasInvalidLinkTag({QStringLiteral("news"), QStringLiteral("InVaLiD-Link ")}));
    // The comparison is against the whole tag: a longer tag that merely begins with the same text
    // does not count.
    EXPECT_FALSE(hasInvalidLinkTag({QStringLiteral("invalid-links")}));
    EXPECT_FALSE(hasInvalidLinkTag({}));
}

TEST_F(LinkCardRulesTest, FileNamesComeFromTheFirstPresentPath) {
    // A backslash separates folders just as a slash does, whatever platform the test runs on.
    EXPECT_EQ(fileRowFilename(QStringLiteral("C:\\docs\\report.pdf"), {}, QStringLiteral("T")),
              QStringLiteral("report.pdf"));
    // A path ending in a separator has no last segment, so the title stands in for the name.
    EXPECT_EQ(fileRowFilename(QStringLiteral("media/dir/"), {}, QStringLiteral("Title")), QStringLiteral("Title"));
    EXPECT_EQ(fileRowFilename({}, QStringLiteral("user/a/b/photo.jpg"), QStringLiteral("T")),
              QStringLiteral("photo.jpg"));
    EXPECT_EQ(fileRowFilename({}, {}, QStringLiteral("Only title")), QStringLiteral("Only title"));
}

// The order of choice is the trimmed original name, then the stored name, unless that is a UUID. A
// UUID is replaced by the title plus the stored extension, so "Minutes" becomes "Minutes.pdf".
TEST_F(LinkCardRulesTest, AFileIsNamedByItsOwnNameElseAGeneratedNameReadsAsTheTitle) {
    // Upper and lower case hex digits are mixed on purpose: recognising a generated name must not
    // depend on letter case.
    const QString generated = QStringLiteral("documents/00091AB5-6c1e-4b53-9a27-0e6f5d3c2b11.pdf");
    struct Case {
        const char* name;
        QString local;
        QString remote;
        QString title;
        QString original;
        QString shown;
    };
    // The extension is not added twice: "scan.PDF" already ends in ".pdf" when case is ignored. A
    // title of blanks counts as missing, and then even a generated name is better than an empty
    // row.
    const QList<Case> cases{
        {"own name first", generated, {}, QStringLiteral("T"), QStringLiteral(" Report Q1.pdf "),
         QStringLiteral("Report Q1.pdf")},
        {"generated local name", generated, {}, QStringLiteral("Minutes"), {}, QStringLiteral("Minutes.pdf")},
        {"generated remote name", {}, QStringLiteral("u/l/6f1d2e3c-1a2b-4c3d-8e9f-0a1b2c3d4e5f.jpg"),
         QStringLiteral("Beach"), {}, QStringLiteral("Beach.jpg")},
        {"title ends with the extension", generated, {}, QStringLiteral("scan.PDF"), {}, QStringLiteral("scan.PDF")},
        {"generated without extension", QStringLiteral("documents/00091ab5-6c1e-4b53-9a27-0e6f5d3c2b11"), {},
         QStringLiteral("Notes"), {}, QStringLiteral("Notes")},
        {"no title keeps the stored name", generated, {}, QStringLiteral("  "), {},
         QStringLiteral("00091AB5-6c1e-4b53-9a27-0e6f5d3c2b11.pdf")},
        {"a name that is no UUID stays", QStringLiteral("documents/report-2026.pdf"), {}, QStringLiteral("T"), {},
         QStringLiteral("report-2026.pdf")},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since the assertion line is the same for all
        // rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileRowFilename(c.local, c.remote, c.title, c.original), c.shown);
    }
}

TEST_F(LinkCardRulesTest, DomainDropsTheWwwPrefixOnly) {
    EXPECT_EQ(extractDomain(QStringLiteral("https://www.example.org/a?b=c")), QStringLiteral("example.org"));
    // The dot belongs to the prefix: a host that just starts with the letters www keeps its full
    // name.
    EXPECT_EQ(extractDomain(QStringLiteral("https://wwwx.example.org")), QStringLiteral("wwwx.example.org"));
    // Text that yields no host gives an empty string, which compares equal to a null one here.
    EXPECT_EQ(extractDomain(QStringLiteral("not a url")), QString());
    EXPECT_EQ(extractDomain({}), QString());
}

TEST_F(LinkCardRulesTest, CompactMetaJoinsUpToThreeParts) {
    EXPECT_EQ(compactMetaText(QStringLiteral("web"), QStringLiteral("https://www.a.com/x"), {}, {}, QStringLiteral("T"),
                              {}, {}),
              QStringLiteral("a.com"));
    // The order is domain, category, first tag; the second tag is dropped.
    EXPECT_EQ(compactMetaText(QStringLiteral("web"), QStringLiteral("https://a.com"), {}, {}, QStringLiteral("T"),
                              QStringLiteral("Work"), {QStringLiteral("first"), QStringLiteral("second")}),
              QStringLiteral("a.com · Work · first"));
    // For a document the file name takes the place of the domain, even though a URL is present.
    EXPECT_EQ(compactMetaText(QStringLiteral("document_pdf"), QStringLiteral("https://a.com"),
                              QStringLiteral("documents/r.pdf"), {}, QStringLiteral("T"), {}, {}),
              QStringLiteral("r.pdf"));
    // No URL, no category, no tags: nothing (the age stands alone).
    EXPECT_EQ(compactMetaText(QStringLiteral("text"), {}, {}, {}, QStringLiteral("T"), {}, {}), QString());
}

// The limit is ten characters including the ellipsis: eleven letters become nine plus "…". With
// the count switched on the name stays whole and the number follows, but a count of zero is left
// out.
TEST_F(LinkCardRulesTest, TagLabelsAreCutOrCounted) {
    EXPECT_EQ(tagLabel(QStringLiteral("abcdefghij"), 3, false), QStringLiteral("abcdefghij"));
    EXPECT_EQ(tagLabel(QStringLiteral("abcdefghijk"), 3, false), QStringLiteral("abcdefghi…"));
    EXPECT_EQ(tagLabel(QStringLiteral("abcdefghijk"), 3, true), QStringLiteral("abcdefghijk (3)"));
    EXPECT_EQ(tagLabel(QStringLiteral("x"), 0, true), QStringLiteral("x"));
}

// A result holds the number of badges shown and the number left over, which together equal the
// candidates. A badge is estimated at 12 plus 6.8 per character for the first tag and 6.2 for
// later ones, with gaps of 4. While candidates remain after a badge, room for the overflow counter
// is reserved too.
TEST_F(LinkCardRulesTest, SingleLineRowFitsByEstimatedWidths) {
    // The labels are cut before fitting, so the twelve letters are measured as ten characters: 6.2
    // × 10 + 12 = 74.
    const QStringList three{tagLabel(QStringLiteral("a"), 0, false), tagLabel(QStringLiteral("abcdefghijkl"), 0, false),
                            tagLabel(QStringLiteral("b"), 0, false)};
    // 18.8 + reserve fits in 100; the cut second label (74 wide) does not.
    EXPECT_EQ(fitSingleLine({}, three, 100), (TagFit{1, 2}));
    // A single badge too wide for the row is shown anyway, without overflow.
    EXPECT_EQ(fitSingleLine({}, {QStringLiteral("abcdefghi…")}, 20), (TagFit{1, 0}));
    // The category counts as a candidate.
    EXPECT_EQ(fitSingleLine(QStringLiteral("Reading"), {QStringLiteral("a")}, 50), (TagFit{1, 1}));
    EXPECT_EQ(fitSingleLine(QStringLiteral("Reading"), {QStringLiteral("a")}, 500), (TagFit{2, 0}));
    EXPECT_EQ(fitSingleLine({}, {}, 500), (TagFit{0, 0}));
    // The first of two needs the reserve (55.2); the last needs none (18.8 + 4 + 18.2 = 41).
    EXPECT_EQ(fitSingleLine({}, {QStringLiteral("a"), QStringLiteral("b")}, 56), (TagFit{2, 0}));
    // At 55 the first badge misses its 55.2 and is shown only as the guaranteed one. The second is
    // then counted as left over, although both together would take just 41.
    EXPECT_EQ(fitSingleLine({}, {QStringLiteral("a"), QStringLiteral("b")}, 55), (TagFit{1, 1}));
}

TEST_F(LinkCardRulesTest, TagNamesStayWholeWhileTheRowHasRoom) {
    const QStringList names{QStringLiteral("programming"), QStringLiteral("c")};
    // 6.8 × 11 + 12 + 4 + 6.2 + 12 = 109
    EXPECT_EQ(singleLineTagLabels({}, names, 400), names);
    EXPECT_EQ(singleLineTagLabels({}, names, 109), names);
    // One unit less than the full names need and the labels fall back to the ten-character cut;
    // "c" is short enough to stay as it is.
    EXPECT_EQ(singleLineTagLabels({}, names, 108), (QStringList{QStringLiteral("programmi…"), QStringLiteral("c")}));
    // The category takes its share of the room.
    EXPECT_EQ(singleLineTagLabels(QStringLiteral("Work"), names, 109).constFirst(), QStringLiteral("programmi…"));
}

// Two functions are tested as a chain: the first picks the text to use, the second turns it into
// initials. A blank name is treated like a missing one, and the dot or underscore in an address
// separates words, so "bo.lind" gives BL. With neither present the result is a question mark.
TEST_F(LinkCardRulesTest, MemberInitialsComeFromTheNameElseTheEMail) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> email;
        QString initials;
    };
    const QList<Case> cases{
        {QStringLiteral("Jane Doe"), QStringLiteral("x@example.org"), QStringLiteral("JD")},
        {QStringLiteral("  "), QStringLiteral("bo.lind@example.org"), QStringLiteral("BL")},
        {std::nullopt, QStringLiteral("kim_park+news@example.org"), QStringLiteral("KP")},
        {std::nullopt, QStringLiteral("quinn@example.org"), QStringLiteral("QU")},
        {std::nullopt, std::nullopt, QStringLiteral("?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(avatarInitialsFromName(memberInitialsName(c.name, c.email)), c.initials)
            << c.email.value_or(QString()).toStdString();
}

TEST_F(LinkCardRulesTest, ContentTypeTable) {
    struct Case {
        const char* sourceType;
        const char* url;
        const char* localPath;
        ContentType expected;
    };
    // Row order shows precedence: a document type wins over a YouTube address, but that address
    // wins over an image type. Without a URL, a local path makes even a "web" entry a picture,
    // whatever its extension.
    const Case cases[] = {
        {"document_pdf", "https://www.youtube.com/watch?v=1", "", ContentType::pdf},
        {"document_text", "", "", ContentType::docText},
        {"document_markdown", "", "", ContentType::markdown},
        {"image", "https://youtu.be/abc", "", ContentType::youtube},
        {"web", "https://m.youtube.com/watch", "", ContentType::youtube},
        {"web", "https://vm.tiktok.com/xyz", "", ContentType::tiktok},
        {"video", "https://example.org", "", ContentType::video},
        {"web", "https://vimeo.com/123", "", ContentType::video},
        {"image", "", "media/x.png", ContentType::image},
        {"web", "", "media/x.bin", ContentType::image},
        {"web", "https://example.org", "", ContentType::link},
        {"text", "", "", ContentType::text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveContentType(QString::fromUtf8(c.sourceType), QString::fromUtf8(c.url),
                                     QString::fromUtf8(c.localPath)),
                  c.expected)
            << c.sourceType << " " << c.url;
    EXPECT_EQ(contentTypeLabel(ContentType::image, texts()), QStringLiteral("Picture"));
    EXPECT_EQ(contentTypeLabel(ContentType::docText, texts()), QStringLiteral("Text"));
}

TEST_F(LinkCardRulesTest, IconChoiceTable) {
    struct Case {
        const char* sourceType;
        const char* localPath;
        const char* url;
        IconKind expected;
    };
    // Unlike the content type, the icon lets a local picture win over a YouTube address. This
    // depends on the extension, compared without case: a ".tiff" does not qualify, so the choice
    // moves on to the URL and, if there is none, to the letter.
    const Case cases[] = {
        {"document_pdf", "", "https://youtube.com/watch", IconKind::document},
        {"image", "media/PHOTO.PNG", "https://youtube.com", IconKind::image},
        {"image", "media/scan.tiff", "https://youtube.com", IconKind::youtube},
        {"image", "media/scan.tiff", "", IconKind::letter},
        {"web", "", "https://m.youtube.com/watch?v=1", IconKind::youtube},
        {"web", "", "https://www.tiktok.com/@a", IconKind::tiktok},
        {"web", "", "https://www.example.org/x", IconKind::favicon},
        {"text", "", "", IconKind::letter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iconKind(QString::fromUtf8(c.sourceType), QString::fromUtf8(c.localPath), QString::fromUtf8(c.url)),
                  c.expected)
            << c.localPath << " " << c.url;
}

TEST_F(LinkCardRulesTest, LetterCircle) {
    EXPECT_EQ(initialLetter(QStringLiteral("https://www.example.org"), QStringLiteral("Zed")), QStringLiteral("E"));
    EXPECT_EQ(initialLetter({}, QStringLiteral("zed")), QStringLiteral("Z"));
    EXPECT_EQ(initialLetter({}, {}), QStringLiteral("?"));
    EXPECT_EQ(domainOrTitle(QStringLiteral("https://www.example.org/a"), QStringLiteral("T")),
              QStringLiteral("example.org"));
    // The colour follows the domain, not the path.
    EXPECT_EQ(paletteIndex(domainOrTitle(QStringLiteral("https://a.org/1"), {})),
              paletteIndex(domainOrTitle(QStringLiteral("https://a.org/2/3"), {})));
    // h = 'a' = 97 → 7; "ab" = 97 × 31 + 98 = 3105 → 5.
    EXPECT_EQ(paletteIndex(QStringLiteral("a")), 7);
    EXPECT_EQ(paletteIndex(QStringLiteral("ab")), 5);
    EXPECT_EQ(paletteIndex(QString()), 0);
    // Long texts wrap in 64 bits and still give an index in range.
    const int index = paletteIndex(QString(500, QLatin1Char('z')));
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 10);
    EXPECT_EQ(paletteColor(0), QColor(0x5C, 0x6B, 0xC0));
    EXPECT_TRUE(letterOnSurfaceColour(QColor(Qt::white)));
    EXPECT_FALSE(letterOnSurfaceColour(paletteColor(0)));
}

// Words are split at any run of whitespace, tabs and line breaks included. Two or more words give
// the first letter of the first two; a single word gives its first two letters, or one if it has
// no more.
TEST_F(LinkCardRulesTest, Initials) {
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("  ada   lovelace  ")), QStringLiteral("AL"));
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("grace")), QStringLiteral("GR"));
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("x")), QStringLiteral("X"));
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("a b c")), QStringLiteral("AB"));
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("   ")), QStringLiteral("?"));
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("\tjohn\ndoe")), QStringLiteral("JD"));
    // A Thai vowel written before its consonant is not the name's first sound: the consonant is.
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("สมชาย ใจดี")), QStringLiteral("สจ"));
    // A single word, so two letters are taken after the leading vowel has been skipped.
    EXPECT_EQ(avatarInitialsFromName(QStringLiteral("เอก")), QStringLiteral("อก"));
}

// The size is multiplied by the screen's pixel ratio, truncated and kept within 16 to 256: 32 × 10
// = 320 becomes 256, 4 becomes 16, and 33 × 1.5 = 49.5 becomes 49.
TEST_F(LinkCardRulesTest, FaviconPixelSizes) {
    EXPECT_EQ(faviconPixelSize(32, 2), 64);
    EXPECT_EQ(faviconPixelSize(32, 10), 256);
    EXPECT_EQ(faviconPixelSize(4, 1), 16);
    EXPECT_EQ(faviconPixelSize(33, 1.5), 49);
}

TEST_F(LinkCardRulesTest, ProcessingBadgeRules) {
    // An unknown status is treated like a finished one and shows no badge.
    for (const char* hidden : {"none", "completed", "", "weird"})
        EXPECT_FALSE(isProcessingBadgeShown(QString::fromUtf8(hidden))) << hidden;
    for (const char* shown : {"pending", "pending_reprocess", "processing", "failed", "partial"})
        EXPECT_TRUE(isProcessingBadgeShown(QString::fromUtf8(shown))) << shown;
    EXPECT_EQ(badgeState(QStringLiteral("pending_reprocess")), QStringLiteral("processing"));

    const QString pending = QStringLiteral("pending");
    // Consent is tested first.
    EXPECT_EQ(pendingReason(pending, false, true), PendingReason::needsConsent);
    EXPECT_EQ(pendingReason(pending, true, true), PendingReason::offline);
    EXPECT_EQ(pendingReason(pending, true, false), PendingReason::none);
    // Both reasons would apply here, but a reason is given only while the status is pending.
    EXPECT_EQ(pendingReason(QStringLiteral("failed"), false, true), PendingReason::none);

    // Pending while offline with consent: the reason is the tooltip; the dot's label and the reason.
    EXPECT_EQ(processingTooltip(pending, {}, PendingReason::offline, texts()),
              QStringLiteral("Needs a connection"));
    EXPECT_EQ(processingSemanticLabel(pending, false, PendingReason::offline, texts()),
              QStringLiteral("Pending backend processing. Needs a connection"));
    EXPECT_EQ(processingSemanticLabel(pending, true, PendingReason::none, texts()),
              QStringLiteral("Pending processing"));
    EXPECT_EQ(processingTooltip(QStringLiteral("failed"), {}, PendingReason::none, texts()), QString());
    // The error text only decides whether a tooltip appears; its wording is not shown, and the
    // user gets a fixed sentence instead.
    EXPECT_EQ(processingTooltip(QStringLiteral("failed"), QStringLiteral("boom"), PendingReason::none,
                                texts()),
              QStringLiteral("Processing issue — open the link for full details and re-process"));
    EXPECT_EQ(processingTooltip(QStringLiteral("partial"), {}, PendingReason::none, texts()),
              QStringLiteral("Processed with limited content"));
    EXPECT_EQ(processingSemanticLabel(QStringLiteral("partial"), true, PendingReason::none, texts()),
              QStringLiteral("Processed with limited content"));
    EXPECT_EQ(processingStateLabel(QStringLiteral("processing"), texts()), QStringLiteral("Processing…"));
}

// The notice needs both the private flag and a file type such as an image; a private web page is
// announced by its title alone.
TEST_F(LinkCardRulesTest, PrivateFileCaptureAnnouncesItIsNotSentToAi) {
    EXPECT_EQ(cardAccessibleLabel(QStringLiteral("Scan"), true, QStringLiteral("image"), texts()),
              QStringLiteral("Scan. Private · not sent to AI"));
    EXPECT_EQ(cardAccessibleLabel(QStringLiteral("Page"), true, QStringLiteral("web"), texts()),
              QStringLiteral("Page"));
    EXPECT_EQ(cardAccessibleLabel(QStringLiteral("Scan"), false, QStringLiteral("image"), texts()),
              QStringLiteral("Scan"));
}

} // namespace
} // namespace qm::link_card
