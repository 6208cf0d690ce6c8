/*
 * Pins the text that the HTML and Markdown export builders, the tag stripper and the
 * title-and-link builder return for small hand-made subjects. withUrl makes a subject, a test sets
 * further fields on it, and kTitles supplies the section headings, so the expected strings depend
 * on no translation. Some checks compare a whole document, where one changed newline fails, and
 * others look for a single fragment. The tests share only the constant kTitles, so they can run in
 * any order.
 */
#include "core/utils/link_export_builder.h"
#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
// The headings are matched by position and are plain strings, so swapping members in the struct
// would still compile and put the wrong heading over a section.
const LinkShareExportSectionTitles kTitles{QStringLiteral("Link"), QStringLiteral("Summary"),
                                           QStringLiteral("Content"), QStringLiteral("Related links")};

// The optional url ends up holding a value even when a null QString is passed. A test that needs a
// subject with no url at all has to build it without this helper.
LinkShareSubject withUrl(QString url, QString title = {}) {
    LinkShareSubject link;
    link.url = std::move(url);
    link.title = std::move(title);
    return link;
}
} // namespace

TEST(HtmlExport, FullDocument) {
    LinkShareSubject link =
        withUrl(QStringLiteral("https://example.com/a?b=1&c=\"2\""), QStringLiteral(" Tom & <Jerry> "));
    link.contentSummary = QStringLiteral("  A summary  ");
    // The body is stripped to plain text and then escaped again. The entity is decoded to a bare
    // ampersand first; escaping it undecoded would give "&amp;amp;" in the output.
    link.description = QStringLiteral("<p>One</p><p>Two &amp; more</p>");
    // The first label is trimmed and follows a dash; the second is blank after trimming, so its
    // item has neither dash nor label.
    link.extractedUrls = {{QStringLiteral("https://example.org"), QStringLiteral(" Related ")},
                          {QStringLiteral("https://example.net"), QStringLiteral("   ")}};
    // An HTML parser drops the newline directly after the opening pre tag, so the shown text still
    // begins with "One". The space before "Two" is part of the stripper's result.
    EXPECT_EQ(
        buildHtmlExport(link, kTitles),
        QStringLiteral("<!DOCTYPE html>\n"
                       "<html lang=\"en\">\n"
                       "<head>\n"
                       "<meta charset=\"utf-8\"/>\n"
                       "<title>Tom &amp; &lt;Jerry&gt;</title>\n"
                       "</head>\n"
                       "<body>\n"
                       "<h1>Tom &amp; &lt;Jerry&gt;</h1>\n"
                       "<h2>Link</h2>\n"
                       "<p><a href=\"https://example.com/a?b=1&amp;c=&quot;2&quot;\">"
                       "https://example.com/a?b=1&amp;c=&quot;2&quot;</a></p>\n"
                       "<h2>Summary</h2>\n"
                       "<p>A summary</p>\n"
                       "<h2>Content</h2>\n"
                       "<pre style=\"white-space:pre-wrap;font-family:system-ui,sans-serif\">\n"
                       "One\n Two &amp; more\n"
                       "</pre>\n"
                       "<h2>Related links</h2><ul>\n"
                       "<li><a href=\"https://example.org\">https://example.org</a> \u2014 Related</li>\n"
                       "<li><a href=\"https://example.net\">https://example.net</a></li>\n"
                       "</ul>\n"
                       "</body>\n"
                       "</html>"));
}

TEST(HtmlExport, TitleFallsBackToUrlThenProductName) {
    EXPECT_TRUE(buildHtmlExport(withUrl(QStringLiteral("https://example.com")), kTitles)
                    .contains(QStringLiteral("<title>https://example.com</title>")));
    // Neither title nor url is set here, so the heading falls through to the product name and no
    // section stands between it and the end of the body.
    LinkShareSubject empty;
    const QString html = buildHtmlExport(empty, kTitles);
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Quillmere</h1>\n\n</body>"))) << html.toStdString();
    // The fallback goes by whether the url is present, not by whether it has text: a present but
    // empty url gives an empty title instead of the product name.
    EXPECT_TRUE(buildHtmlExport(withUrl(QString()), kTitles).contains(QStringLiteral("<title></title>")));
}

TEST(HtmlExport, OnlyWebUrlsBecomeLinks) {
    LinkShareSubject link = withUrl(QStringLiteral("javascript:alert(\"x\")"), QStringLiteral("Trap"));
    // The upper-case scheme checks that the comparison ignores case while the address itself is
    // printed as written.
    link.extractedUrls = {{QStringLiteral("data:text/html,<script>1</script>"), std::nullopt},
                          {QStringLiteral("HTTP://example.org/ok"), std::nullopt}};
    const QString html = buildHtmlExport(link, kTitles);
    EXPECT_TRUE(html.contains(QStringLiteral("<p>javascript:alert(&quot;x&quot;)</p>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<li>data:text/html,&lt;script&gt;1&lt;/script&gt;</li>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<li><a href=\"HTTP://example.org/ok\">HTTP://example.org/ok</a></li>")));
    // Counting the anchors shows that neither the main url nor the data entry became a link
    // anywhere in the document.
    EXPECT_EQ(html.count(QStringLiteral("<a href=")), 1);
}

TEST(MarkdownExport, SectionsWithoutEscaping) {
    // With only a url, it serves as title and as link section; absent sections leave no heading
    // and no trailing newline.
    EXPECT_EQ(buildMarkdownExport(withUrl(QStringLiteral("https://example.com")), kTitles),
              QStringLiteral("# https://example.com\n\n## Link\nhttps://example.com"));
    LinkShareSubject link = withUrl(QStringLiteral("https://example.com"), QStringLiteral("Tom & <Jerry>"));
    link.contentSummary = QStringLiteral(" Short ");
    // A blank description counts as missing, so the body comes from rawInfo, whose tags are
    // stripped for Markdown too.
    link.description = QStringLiteral("   ");
    link.rawInfo = QStringLiteral("Raw <b>text</b>");
    link.extractedUrls = {{QStringLiteral("https://example.org"), QStringLiteral("About")},
                          {QStringLiteral("https://example.net"), QStringLiteral("  ")}};
    // Title characters stay unescaped, and the related links heading is a plain line without the
    // "##" that the other sections have.
    EXPECT_EQ(buildMarkdownExport(link, kTitles), QStringLiteral("# Tom & <Jerry>\n\n"
                                                                 "## Link\nhttps://example.com\n\n"
                                                                 "## Summary\nShort\n\n"
                                                                 "## Content\nRaw text\n\n"
                                                                 "Related links\n"
                                                                 "- https://example.org \u2014 About\n"
                                                                 "- https://example.net"));
}

TEST(ExportBody, BlankSourcesGiveNoContentSection) {
    LinkShareSubject link = withUrl(QStringLiteral("https://example.com"), QStringLiteral("T"));
    link.description = QStringLiteral("  ");
    // This is not blank as raw text but is once the tag is stripped, so emptiness has to be judged
    // on the stripped text.
    link.rawInfo = QStringLiteral(" <br> ");
    EXPECT_FALSE(buildMarkdownExport(link, kTitles).contains(QStringLiteral("## Content")));
    EXPECT_FALSE(buildHtmlExport(link, kTitles).contains(QStringLiteral("<h2>Content</h2>")));
}

TEST(ExportBody, LongBodyIsCappedAt120000Characters) {
    LinkShareSubject link;
    link.title = QStringLiteral("T");
    link.description = QString(200000, QLatin1Char('a'));
    const QString markdown = buildMarkdownExport(link, kTitles);
    // The cap includes the marker: two newlines, two brackets and the ellipsis make 5 characters,
    // and 119995 + 5 = 120000.
    const QString expectedBody = QString(119995, QLatin1Char('a')) + QStringLiteral("\n\n[\u2026]");
    EXPECT_TRUE(markdown.endsWith(QStringLiteral("## Content\n") + expectedBody));
    // A body of exactly 120000 characters is at the limit, not over it, so it must end in its own
    // text with no marker.
    link.description = QString(120000, QLatin1Char('a'));
    EXPECT_TRUE(buildMarkdownExport(link, kTitles).endsWith(QString(120000, QLatin1Char('a'))));
}

TEST(StripHtmlToPlainText, Rules) {
    struct Case {
        QString html;
        QString text;
    };
    // The rows also fix the order of steps. Tags go before entities are decoded, or the decoded
    // "<b>" would be removed as a tag. Each entity is decoded once, so "&amp;nbsp;" ends as the
    // text "&nbsp;" and not as a space. Runs of line breaks shrink to two at most, as four br tags
    // show.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("<p>One</p><p>Two</p>"), QStringLiteral("One\n Two")},
        {QStringLiteral("a<BR/>b<br >c</DIV>d</li >e"), QStringLiteral("a\nb\nc\nd\ne")},
        {QStringLiteral("<b>bold</b>\t\t and\x0B  spaced"), QStringLiteral("bold and spaced")},
        {QStringLiteral("a<br><br><br><br>b"), QStringLiteral("a\n\nb")},
        {QStringLiteral("&lt;b&gt;kept&lt;/b&gt; &amp;nbsp; &quot;q&quot; &#39;s&apos;"),
         QStringLiteral("<b>kept</b> &nbsp; \"q\" 's'")},
        {QStringLiteral("  <span>x</span>  "), QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(stripHtmlToPlainText(c.html), c.text);
    }
}

TEST(LinkWithTitlePlainText, TitleAndUrlLines) {
    EXPECT_EQ(
        buildLinkWithTitlePlainText(withUrl(QStringLiteral(" https://a.example "), QStringLiteral(" T "))),
        QStringLiteral("T\nhttps://a.example"));
    EXPECT_EQ(buildLinkWithTitlePlainText(withUrl(QStringLiteral("https://a.example"), QStringLiteral("  "))),
              QStringLiteral("https://a.example"));
    LinkShareSubject titleOnly;
    titleOnly.title = QStringLiteral("T");
    EXPECT_EQ(buildLinkWithTitlePlainText(titleOnly), QStringLiteral("T"));
    // Both parts are blank after trimming. QString() compares equal to any empty string, so the
    // check accepts a null or an empty result.
    EXPECT_EQ(buildLinkWithTitlePlainText(withUrl(QStringLiteral(" "), QStringLiteral(" "))), QString());
}
