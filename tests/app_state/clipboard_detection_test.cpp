/*
 * Checks how clipboard text is sorted into links, documents and images, and when such content is
 * offered to the user. The tests go from the plain classification and hash functions to the
 * service, which reads the clipboard and applies the size limit, and on to the detection object,
 * which holds the current offer. What was offered before is remembered between checks, so the
 * order of checkOnResume(), dismiss() and accept() decides the outcome. Links that are already
 * open or listed are held back by comparing normalised addresses.
 */
#include "presentation/state/clipboard_detection.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The reader captures this object and looks at its fields on every call, so tests can change the
// text between checks. The fake has to outlive the service that holds the reader, hence it is
// declared first in each test.
struct FakeClipboard {
    std::optional<QString> text;
    bool fail = false;
    ClipboardDetectionService::Reader reader() {
        return [this]() -> std::optional<QString> {
            if (fail)
                throw std::runtime_error("clipboard busy");
            return text;
        };
    }
};

std::optional<ClipboardContent> check(ClipboardDetectionService& service) {
    return qmtest::runTask(service.checkClipboard());
}

} // namespace

TEST(ClipboardClassify, Table) {
    struct Case {
        QString text;
        std::optional<ClipboardContentType> type;
        QString url;
    } cases[] = {
        {QStringLiteral("read this https://example.com/a?b=1 today"), ClipboardContentType::url,
         QStringLiteral("https://example.com/a?b=1")},
        {QStringLiteral("HTTPS://EXAMPLE.COM/X"), ClipboardContentType::url,
         QStringLiteral("HTTPS://EXAMPLE.COM/X")},
        {QStringLiteral("see <http://example.org/p>"), ClipboardContentType::url,
         QStringLiteral("http://example.org/p")},
        {QStringLiteral("http://"), std::nullopt, {}},
        {QStringLiteral("javascript:alert(1)"), std::nullopt, {}},
        {QStringLiteral("/home/me/Report.PDF"), ClipboardContentType::document, {}},
        {QStringLiteral("notes.md.txt"), ClipboardContentType::document, {}},
        {QStringLiteral("photo.jpeg"), ClipboardContentType::image, {}},
        {QStringLiteral("photo.WEBP"), ClipboardContentType::image, {}},
        {QStringLiteral("word"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto content = ClipboardDetectionService::classify(c.text);
        // Stops the test on a mismatch, because the type is dereferenced further down.
        ASSERT_EQ(content.has_value(), c.type.has_value()) << c.text.toStdString();
        if (!content)
            continue;
        EXPECT_EQ(content->type, *c.type) << c.text.toStdString();
        EXPECT_EQ(content->rawText, c.text);
        // Documents and images carry no address; value_or() turns that into the empty string their
        // rows hold.
        EXPECT_EQ(content->url.value_or(QString()), c.url) << c.text.toStdString();
    }
}

TEST(ClipboardClassify, HashAndTextForms) {
    // Each step multiplies by 31 and adds the character code: 97, then 97 * 31 + 98 = 3105, then
    // 3105 * 31 + 99 = 96354, which is 17862 in hexadecimal.
    EXPECT_EQ(ClipboardDetectionService::computeHash(QStringLiteral("abc")), QStringLiteral("17862"));
    EXPECT_EQ(ClipboardDetectionService::computeHash(QString()), QStringLiteral("0"));
    // Long texts wrap to 31 bits instead of overflowing.
    const QString hash = ClipboardDetectionService::computeHash(QString(5000, QChar(u'é')));
    // The hash is hexadecimal text, so it is parsed with base 16 before the comparison.
    EXPECT_LE(hash.toULongLong(nullptr, 16), 0x7fffffffull);
    const ClipboardContent content{ClipboardContentType::image, QStringLiteral("a.png"), std::nullopt};
    EXPECT_EQ(content.toString(),
              QStringLiteral("ClipboardContent(type: ClipboardContentType.image, rawText: a.png)"));
}

TEST(ClipboardDetectionServiceTest, SizeLimitIsInclusiveAndChecksStayBounded) {
    FakeClipboard clipboard;
    ClipboardDetectionService service(clipboard.reader());
    const QString url = QStringLiteral("https://example.com/");
    // The address has 20 characters, so 32748 letters are added to land exactly on the limit of
    // 32768. This length is still accepted, and one character more is refused.
    clipboard.text = url + QString(ClipboardDetectionService::kMaxTextLength - url.size(), QChar(u'a'));
    ASSERT_EQ(clipboard.text->size(), 32768);
    EXPECT_TRUE(check(service).has_value());
    clipboard.text = *clipboard.text + QStringLiteral("b");
    EXPECT_FALSE(check(service).has_value());
    // A maximal text without any address is classified in bounded time and never remembered.
    clipboard.text = QString(ClipboardDetectionService::kMaxTextLength, QChar(u'h'));
    EXPECT_FALSE(check(service).has_value());
}

TEST(ClipboardDetectionServiceTest, EmptyBlankOrFailingReadsOfferNothing) {
    FakeClipboard clipboard;
    ClipboardDetectionService service(clipboard.reader());
    // No text has been set yet, so the reader answers with an empty optional.
    EXPECT_FALSE(check(service));
    clipboard.text = QStringLiteral("   \n");
    EXPECT_FALSE(check(service));
    // An exception from the reader is absorbed and counts as nothing found.
    clipboard.fail = true;
    EXPECT_FALSE(check(service));
}

TEST(ClipboardDetectionTest, SameTextOfferedOnceUntilAccepted) {
    FakeClipboard clipboard;
    clipboard.text = QStringLiteral(" https://example.com/a ");
    // With an empty presence there are no lookups, so no link is held back as already known.
    ClipboardDetection detection(clipboard.reader(), {});
    qmtest::runTask(detection.checkOnResume());
    ASSERT_TRUE(detection.offered());
    EXPECT_EQ(detection.url(), QStringLiteral("https://example.com/a"));
    // The raw text comes back without the blanks that surround it on the clipboard.
    EXPECT_EQ(detection.rawText(), QStringLiteral("https://example.com/a"));

    // A later check that finds nothing new withdraws the offer.
    qmtest::runTask(detection.checkOnResume());
    EXPECT_FALSE(detection.offered());

    // Dismissed: the same text stays quiet.
    clipboard.text = QStringLiteral("https://example.com/b");
    qmtest::runTask(detection.checkOnResume());
    ASSERT_TRUE(detection.offered());
    detection.dismiss();
    qmtest::runTask(detection.checkOnResume());
    EXPECT_FALSE(detection.offered());

    // Accepted: offered again at the next check.
    clipboard.text = QStringLiteral("https://example.com/c");
    qmtest::runTask(detection.checkOnResume());
    // Accepting hands the content over and clears the offer, but also forgets the text, which is
    // where it differs from dismissing.
    const auto accepted = detection.accept();
    ASSERT_TRUE(accepted && accepted->url);
    EXPECT_EQ(*accepted->url, QStringLiteral("https://example.com/c"));
    EXPECT_FALSE(detection.offered());
    qmtest::runTask(detection.checkOnResume());
    EXPECT_TRUE(detection.offered());
}

TEST(ClipboardDetectionTest, PlainTextIsExaminedAgainEveryTime) {
    FakeClipboard clipboard;
    // A lone word gives no offer, and it does not get in the way of the next check, where the .png
    // ending makes the text an image.
    clipboard.text = QStringLiteral("hello");
    ClipboardDetection detection(clipboard.reader(), {});
    qmtest::runTask(detection.checkOnResume());
    EXPECT_FALSE(detection.offered());
    clipboard.text = QStringLiteral("hello.png");
    qmtest::runTask(detection.checkOnResume());
    EXPECT_EQ(detection.type(), QStringLiteral("image"));
}

TEST(ClipboardDetectionTest, LinksAlreadyPresentAreNotOfferedAndLookedAtAfresh) {
    FakeClipboard clipboard;
    // Entries without an address or with a blank one must be tolerated. The third matches the
    // clipboard text although its host is in capitals.
    QList<std::optional<QString>> listed{std::nullopt, QStringLiteral(" "),
                                         QStringLiteral("https://EXAMPLE.com/article")};
    std::optional<QString> openUrl;
    bool lookupFails = false;
    ClipboardDetection::Presence presence;
    // Both lookups capture the locals by reference, so the changes made below are seen by the
    // detection object, even through a copy of the presence.
    presence.openLinkUrl = [&] { return openUrl; };
    presence.listedUrls = [&]() -> QCoro::Task<QList<std::optional<QString>>> {
        if (lookupFails)
            throw std::runtime_error("database closed");
        co_return listed;
    };
    ClipboardDetection detection(clipboard.reader(), presence);

    clipboard.text = QStringLiteral("https://example.com/article");
    qmtest::runTask(detection.checkOnResume());
    EXPECT_FALSE(detection.offered());

    // Suppression forgets the text, so once it is gone from the list it is offered.
    listed.clear();
    qmtest::runTask(detection.checkOnResume());
    EXPECT_TRUE(detection.offered());
    detection.dismiss();

    // The link open on the detail page counts even when the lookup of the list fails.
    clipboard.text = QStringLiteral("https://example.com/open");
    openUrl = QStringLiteral("https://example.com/open");
    lookupFails = true;
    qmtest::runTask(detection.checkOnResume());
    EXPECT_FALSE(detection.offered());
    // The list lookup still fails here, but no open link matches any more. A failed lookup counts
    // as no match and does not block the offer.
    openUrl.reset();
    qmtest::runTask(detection.checkOnResume());
    EXPECT_TRUE(detection.offered());
}

TEST(ClipboardPresence, ComparesNormalisedForms) {
    EXPECT_TRUE(clipboardUrlAlreadyPresent(QStringLiteral("https://Example.com/a"),
                                           {QStringLiteral("https://example.com/a")}, std::nullopt));
    EXPECT_FALSE(clipboardUrlAlreadyPresent(QStringLiteral("https://example.com/a"),
                                            {QStringLiteral("https://example.com/b")}, QStringLiteral("  ")));
    // Text that is not an address never counts as present, even when the very same string is in
    // the list.
    EXPECT_FALSE(
        clipboardUrlAlreadyPresent(QStringLiteral("not a url"), {QStringLiteral("not a url")}, std::nullopt));
}
