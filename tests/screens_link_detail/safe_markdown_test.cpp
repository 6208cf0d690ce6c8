// Markdown from servers and pages is shown inert: no raw HTML, nothing fetched, only web links stay links.
#include "loopback_http.h"
#include "support/hostile_markdown.h"
#include "support/wait_for.h"

#include "presentation/helpers/markdown_splitter.h"
#include "presentation/helpers/safe_markdown.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <ctime>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::SafeMarkdown;

// The sources of the pieces a text is cut into.
QStringList splitBlocks(const QString& text) {
    QStringList pieces;
    for (const qm::MarkdownPiece& piece : qm::MarkdownSplitter::split(text))
        pieces.append(piece.text);
    return pieces;
}

// Processor time of the calling thread in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Shows rich text in a window the way the detail page does and lets it settle.
int requestsWhileShowing(LoopbackHttp& server, const QString& richText) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 600; height: 400; visible: true\n"
                      " property alias text: edit.text\n"
                      " TextEdit { id: edit; anchors.fill: parent; textFormat: TextEdit.RichText }\n"
                      " Text { anchors.fill: parent; textFormat: Text.RichText; text: edit.text } }",
                      QUrl(QStringLiteral("qrc:/markdown_test.qml")));
    std::unique_ptr<QObject> window(component.create());
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window)
        return -1;
    window->setProperty("text", richText);
    // Long enough for a fetch to reach a server on the same machine.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return server.connections;
}

TEST(SafeMarkdown, ScriptsImagesAndForeignLinksRenderInertAndFetchNothing) {
    LoopbackHttp server;
    const QString remote = server.url(QStringLiteral("/pixel.png"));
    const QString markdown = QStringLiteral("<script>alert(1)</script>\n\n<img src=%1>\n\n![x](%1)\n\n"
                                            "[js](javascript:alert(1)) [file](file:///etc/passwd) "
                                            "[web](https://example.org/page)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")
                                 .arg(remote);
    const QString html = SafeMarkdown::toHtml(markdown);
    EXPECT_FALSE(html.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;"))) << "raw HTML shows as the characters it is";
    EXPECT_FALSE(html.contains(QStringLiteral("href=\"javascript")));
    EXPECT_FALSE(html.contains(QStringLiteral("href=\"file:")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.org/page\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table")));
    EXPECT_EQ(requestsWhileShowing(server, html), 0);
}

TEST(SafeMarkdown, TheLoopbackCheckSeesAFetchOfUnsanitisedRichText) {
    // The harness itself works: rich text with an image of the server does reach it.
    LoopbackHttp server;
    server.answers.insert(QStringLiteral("/pixel.png"), {200, QByteArray("x"), false});
    const int seen =
        requestsWhileShowing(server, QStringLiteral("<img src=\"%1\">").arg(server.url(QStringLiteral("/pixel.png"))));
    if (seen == 0)
        GTEST_SKIP() << "this platform does not load remote images in rich text at all";
    EXPECT_GT(seen, 0);
}

TEST(SafeMarkdown, LongTextIsCutAtBlankLinesOutsideCodeFences) {
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Paragraph %1 with some words in it.\n\n").arg(i);
    text += QStringLiteral("```\nline\n\nstill code\n```\n");
    const QStringList pieces = splitBlocks(text);
    EXPECT_GT(pieces.size(), 3);
    EXPECT_TRUE(pieces.last().contains(QStringLiteral("```\nline\n\nstill code\n```")));
    EXPECT_EQ(pieces.join(QString()).remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));
    EXPECT_TRUE(splitBlocks(QString()).isEmpty());
}

TEST(SafeMarkdown, AMegabyteOfTablesAndCodeIsRenderedPieceByPiece) {
    QString text;
    while (text.size() < 1'000'000) {
        text += QStringLiteral("## Heading\n\n| col | val |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n");
        text += QStringLiteral("```cpp\nint main() { return 0; }\n```\n\nSome *text* with `code`.\n\n");
    }
    qm::MarkdownBlocksModel model;
    // The work of this thread is measured by its own processor time, so that a busy machine does not count.
    double spent = threadCpuMs();
    model.setText(text, true);
    spent = threadCpuMs() - spent;
    // A megabyte is cut into pieces away from the window's thread; the pieces arrive a moment later.
    EXPECT_EQ(model.count(), 0);
    EXPECT_FALSE(model.isComplete());
    ASSERT_TRUE(waitFor([&] { return model.count() > 0; }, 60000));
    EXPECT_GT(model.count(), 100);
    // The workers convert the whole text in the background. The pieces shown and the yardstick are measured
    // once they are done, so that neither measure pays for contention with them and the two compare alike.
    ASSERT_TRUE(waitFor([&] { return model.isComplete(); }, 120000));
    // Only what is shown is rendered: the first screenful costs a few pieces, not the whole text.
    const double shown = threadCpuMs();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(model.pieceText(i).contains(QStringLiteral("<table")));
    spent += threadCpuMs() - shown;
    // The yardstick, measured on this thread in this run: ten pieces converted outright.
    const double yardstick = threadCpuMs();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(SafeMarkdown::toHtml(model.sourcePiece(i)).isEmpty());
    const double tenPieces = threadCpuMs() - yardstick;
    EXPECT_LT(spent, tenPieces) << "setting a megabyte and showing three pieces cost " << spent
                                << " ms of this thread; converting ten pieces costs " << tenPieces << " ms";
}

// The shapes that cost Qt's Markdown import more than linear time, each far longer than one piece.
struct HostileShape {
    const char* name;
    QString text;
    QString inEveryPiece; // a pattern in the rich text every piece of it renders to (empty: no check)
};

QList<HostileShape> hostileShapes() {
    using namespace hostile_markdown;
    return {
        {"table", table(200'000), QStringLiteral("<table")},
        // A list from its middle shows the numbers its items were written with, set out into the margin.
        {"list", list(200'000), QStringLiteral("text-indent:-[0-9.]+px;\">[0-9]+\\. item")},
        {"lines without a blank", paragraph(200'000), QStringLiteral("Sentence")},
        {"one line", paragraph(200'000, QStringLiteral(" ")), QStringLiteral("Sentence")},
        {"mixed with an unclosed fence", mixedWithUnclosedFence(1'000'000), QString()},
    };
}

TEST(SafeMarkdown, NoPieceIsLongWhateverTheShapeAndNothingIsLost) {
    for (const HostileShape& shape : hostileShapes()) {
        SCOPED_TRACE(shape.name);
        const QStringList pieces = splitBlocks(shape.text);
        ASSERT_GT(pieces.size(), 30);
        for (const QString& piece : pieces)
            ASSERT_LE(piece.size(), 6200);
        if (!shape.inEveryPiece.isEmpty()) {
            // A piece from the middle still renders as its shape (a table keeps its header).
            for (int i : {1, int(pieces.size()) / 2, int(pieces.size()) - 1})
                EXPECT_TRUE(SafeMarkdown::toHtml(pieces.at(i)).contains(QRegularExpression(shape.inEveryPiece))) << i;
        }
    }
    // Every row of the table is in exactly one piece, under a repeated header.
    const QString table = hostile_markdown::table(200'000);
    const QStringList tablePieces = splitBlocks(table);
    const QString joined = tablePieces.join(QString());
    EXPECT_EQ(joined.count(QStringLiteral("| r")), table.count(QStringLiteral("| r")));
    for (const QString& piece : tablePieces) {
        EXPECT_TRUE(piece.startsWith(QStringLiteral("| Key | Value | Note |\n|---|:---:|---|\n")));
        // Laying a table out costs by the cell: a piece of three columns holds about a hundred cells.
        EXPECT_LE(piece.count(QLatin1Char('\n')), 2 + 34) << piece.size();
    }
    // Short lines end a piece by their number long before it reaches its length in characters.
    QString tiny;
    for (int i = 0; i < 5000; ++i)
        tiny += QStringLiteral("- a\n");
    const QStringList tinyPieces = splitBlocks(tiny);
    EXPECT_EQ(tinyPieces.join(QString()), tiny);
    for (const QString& piece : tinyPieces)
        EXPECT_LE(piece.count(QLatin1Char('\n')), 150);
    // Text keeps every word; only line breaks move.
    const QString line = hostile_markdown::paragraph(200'000, QStringLiteral(" "));
    EXPECT_EQ(splitBlocks(line).join(QString()).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(line).remove(QLatin1Char(' ')));
    // The never-closed fence stays code in every piece of it.
    const QStringList mixed = splitBlocks(hostileShapes().last().text);
    EXPECT_TRUE(SafeMarkdown::toHtml(mixed.last()).contains(QStringLiteral("value")));
    EXPECT_TRUE(mixed.last().startsWith(QStringLiteral("```cpp\n"))) << mixed.last().left(200).toStdString();
    EXPECT_TRUE(mixed.at(mixed.size() - 2).endsWith(QStringLiteral("```\n")));
}

TEST(SafeMarkdownLook, BodyTextListsTablesAndHeadingsFollowTheFaceAndTextSize) {
    const QString markdown = QStringLiteral("# Title\n\nBody words.\n\n- listed\n\n| a |\n|---|\n| celled |\n");
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        qm::SafeMarkdownStyle style;
        style.bodyFamily = QStringLiteral("Theme Face");
        style.bodyPixelSize = 13;
        style.scale = scale;
        // As a rich text view reads it, whatever its own font.
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Other Face"), 9));
        doc.setHtml(SafeMarkdown::toHtml(markdown, style));
        int seen = 0;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty())
                continue;
            const QFont font = block.begin().fragment().charFormat().font();
            const QFont resolved = font.resolve(doc.defaultFont());
            SCOPED_TRACE(block.text().toStdString());
            EXPECT_TRUE(resolved.families().contains(QStringLiteral("Theme Face")) ||
                        resolved.family() == QStringLiteral("Theme Face"));
            const int expected = block.text() == QStringLiteral("Title") ? qRound(18 * scale) : qRound(13 * scale);
            EXPECT_EQ(resolved.pixelSize(), expected);
            ++seen;
        }
        EXPECT_EQ(seen, 5);
    }
}

TEST(SafeMarkdownLook, TextBlocksKeepTheSectionLineHeightAndQuotesAreItalic) {
    qm::SafeMarkdownStyle style;
    style.lineHeight = 1.5;
    QTextDocument doc;
    doc.setHtml(SafeMarkdown::toHtml(QStringLiteral("Plain words.\n\n> Quoted words.\n\n```\ncode\n```\n"), style));
    bool sawQuote = false;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.contains(QStringLiteral("code"))) {
            EXPECT_NE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight))
                << "code keeps its own spacing";
            continue;
        }
        EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight)) << text.toStdString();
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 150.0) << text.toStdString();
        if (text.contains(QStringLiteral("Quoted"))) {
            sawQuote = true;
            EXPECT_TRUE(block.begin().fragment().charFormat().fontItalic());
        }
    }
    EXPECT_TRUE(sawQuote);
}

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

TEST(SafeMarkdownLook, ATableAfterAQuoteHasABoldHeaderAndNoEmptyLineInItsFirstCell) {
    const auto doc = SafeMarkdown::toDocument(
        QStringLiteral("> The best interface is the one you forget.\n\n| Habit | Effect |\n|---|---|\n| a | b |\n"));
    QTextTable* table = nullptr;
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(frame);
    ASSERT_TRUE(table);
    for (int column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        const QTextBlock first = table->cellAt(0, column).firstCursorPosition().block();
        EXPECT_FALSE(first.text().isEmpty());
        EXPECT_GE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    }
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("Habit"));
    EXPECT_LT(table->cellAt(1, 0).firstCursorPosition().block().begin().fragment().charFormat().fontWeight(),
              int(QFont::Bold));
}

} // namespace
} // namespace qmtest
