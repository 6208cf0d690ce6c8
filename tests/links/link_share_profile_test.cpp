/*
 * Pins the rules that turn a subject into a visual kind, an ordered list of share modes and a
 * suggested download name. The tests are tables of plain values: each row is passed to the
 * functions and compared with its expected result, and a trace names the row that failed. Modes
 * are compared as lists, so their order counts as much as their presence.
 */
#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"

#include <gtest/gtest.h>

using namespace qm;
using Mode = LinkShareOutboundMode;

namespace {
// The url may be absent or present but empty, and the tables use both forms; a local path is
// absent unless given.
LinkShareSubject subject(QString sourceType, std::optional<QString> url, QString title,
                         std::optional<QString> localPath = std::nullopt) {
    LinkShareSubject link;
    link.sourceType = std::move(sourceType);
    link.url = std::move(url);
    link.title = std::move(title);
    link.localMediaPath = std::move(localPath);
    return link;
}
} // namespace

TEST(LinkShareProfile, OffersModesInDisplayOrder) {
    struct Case {
        const char* name;
        LinkShareSubject link;
        LinkDetailVisualKind kind;
        QList<Mode> modes;
    };
    // A url brings linkWithTitle in each row that has one. Without it a title is enough for "title
    // only", but not for "image capture", which has a file to share instead. A website with a png
    // and no url counts as an image, while the same file beside a url stays a link and can only be
    // downloaded. File modes need a local path, so "image with url" has none, and the two exports
    // close every list.
    const Case cases[] = {
        {"web link",
         subject(QStringLiteral("website"), QStringLiteral("https://example.com"), QStringLiteral("Page")),
         LinkDetailVisualKind::link,
         {Mode::linkWithTitle, Mode::exportMarkdown, Mode::exportHtml}},
        {"no url, blank title",
         subject(QStringLiteral("manual"), std::nullopt, QStringLiteral("  ")),
         LinkDetailVisualKind::link,
         {Mode::exportMarkdown, Mode::exportHtml}},
        {"title only",
         subject(QStringLiteral("manual"), QString(), QStringLiteral("Note")),
         LinkDetailVisualKind::link,
         {Mode::linkWithTitle, Mode::exportMarkdown, Mode::exportHtml}},
        {"image capture",
         subject(QStringLiteral("image"), std::nullopt, QStringLiteral("Photo"),
                 QStringLiteral("media/a.jpg")),
         LinkDetailVisualKind::image,
         {Mode::shareLocalImageWithCaption, Mode::downloadLocalFile, Mode::exportMarkdown, Mode::exportHtml}},
        {"image with url",
         subject(QStringLiteral("image"), QStringLiteral("https://example.com/a.jpg"),
                 QStringLiteral("Photo")),
         LinkDetailVisualKind::image,
         {Mode::linkWithTitle, Mode::exportMarkdown, Mode::exportHtml}},
        {"pdf with file and url",
         subject(QStringLiteral("document_pdf"), QStringLiteral("https://example.com/a.pdf"),
                 QStringLiteral("Paper"), QStringLiteral("documents/a.pdf")),
         LinkDetailVisualKind::document,
         {Mode::linkWithTitle, Mode::shareLocalDocumentFile, Mode::downloadLocalFile, Mode::exportMarkdown,
          Mode::exportHtml}},
        {"website with file and no url",
         subject(QStringLiteral("website"), std::nullopt, QStringLiteral("Saved"),
                 QStringLiteral("media/page.png")),
         LinkDetailVisualKind::image,
         {Mode::shareLocalImageWithCaption, Mode::downloadLocalFile, Mode::exportMarkdown, Mode::exportHtml}},
        {"web link with file",
         subject(QStringLiteral("website"), QStringLiteral("https://example.com"), QStringLiteral("Page"),
                 QStringLiteral("media/page.png")),
         LinkDetailVisualKind::link,
         {Mode::linkWithTitle, Mode::downloadLocalFile, Mode::exportMarkdown, Mode::exportHtml}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classifyLinkVisual(c.link), c.kind);
        EXPECT_EQ(orderedShareModes(c.link), c.modes);
    }
}

TEST(LinkShareProfile, EnumerationTextForms) {
    // The text includes the enumeration's name before the dot, so renaming the type or a value
    // changes these strings.
    EXPECT_EQ(toString(Mode::exportHtml), QStringLiteral("LinkShareOutboundMode.exportHtml"));
    EXPECT_EQ(toString(Mode::downloadLocalFile), QStringLiteral("LinkShareOutboundMode.downloadLocalFile"));
    EXPECT_EQ(toString(LinkDetailVisualKind::document), QStringLiteral("LinkDetailVisualKind.document"));
}

TEST(SuggestedDownloadFileName, SanitisesTitleAndKeepsPlainExtensions) {
    struct Case {
        std::optional<QString> path;
        QString title;
        QString name;
    };
    // Forbidden characters become one underscore each and spaces stay, so "Report: 2024/Q1" gives
    // "Report_ 2024_Q1". The extension is the lower-cased part after the last dot of the file
    // name, with backslashes also taken as separators. It is kept up to 8 letters or digits:
    // "abcdefgh" stays, while the 9 characters of "abcdefghi" give "bin". A leading dot, a
    // trailing dot or a dot in a folder name counts as no extension. The title is cut to 80
    // characters before the extension is added.
    const Case cases[] = {
        {QStringLiteral("media/a.pdf"), QStringLiteral("Report: 2024/Q1"),
         QStringLiteral("Report_ 2024_Q1.pdf")},
        {QStringLiteral("media/PHOTO.JPG"), QStringLiteral("Photo"), QStringLiteral("Photo.jpg")},
        {QStringLiteral("media/archive.tar.gz"), QStringLiteral("   "), QStringLiteral("quillmere-file.gz")},
        {QStringLiteral("media/.hidden"), QStringLiteral("x"), QStringLiteral("x.bin")},
        {QStringLiteral("media/noext"), QStringLiteral("x"), QStringLiteral("x.bin")},
        {QStringLiteral("media/file."), QStringLiteral("x"), QStringLiteral("x.bin")},
        {QStringLiteral("media/a.abcdefghi"), QStringLiteral("x"), QStringLiteral("x.bin")},
        {QStringLiteral("media/a.abcdefgh"), QStringLiteral("x"), QStringLiteral("x.abcdefgh")},
        {QStringLiteral("media/a.j-g"), QStringLiteral("x"), QStringLiteral("x.bin")},
        {QStringLiteral("C:\\Users\\me\\scan.PNG"), QStringLiteral("x"), QStringLiteral("x.png")},
        {QStringLiteral("dir.d/file"), QStringLiteral("x"), QStringLiteral("x.bin")},
        {std::nullopt, QStringLiteral("a*b?c\"d<e>f|g\\h"), QStringLiteral("a_b_c_d_e_f_g_h.bin")},
        {QString(), QString(81, QLatin1Char('t')), QString(80, QLatin1Char('t')) + QStringLiteral(".bin")},
    };
    for (const auto& c : cases) {
        // The placeholder tells a missing path from an empty one in the failure output, as the
        // table has both.
        SCOPED_TRACE(c.path.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(suggestedDownloadFileName(c.path, c.title), c.name);
    }
}
