// A long text is shown as pieces one under the other: the pieces must read as the whole text rendered at once
// would, whatever its shape.
#include "support/hostile_markdown.h"

#include "presentation/helpers/markdown_splitter.h"
#include "presentation/helpers/safe_markdown.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_copy_job.h"
#include "presentation/view_models/link_detail/markdown_render_job.h"
#include "support/wait_for.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextList>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::MarkdownPiece;
using qm::MarkdownSplitter;
using qm::SafeMarkdown;

// What a reader sees of a document, in reading order: every block with the number or bullet the layout draws
// before it (table cells and code lines included), runs of blanks as one space.
QString renderedText(const QTextDocument& doc) {
    QString text;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (QTextList* list = block.textList())
            text += (list->format().style() == QTextListFormat::ListDecimal ? list->itemText(block)
                                                                             : QStringLiteral("•")) +
                    QLatin1Char(' ');
        text += block.text() + QLatin1Char(' ');
    }
    return text.simplified();
}

QString renderedWhole(const QString& markdown) {
    return renderedText(*SafeMarkdown::toDocument(markdown));
}

QString renderedPieces(const QList<MarkdownPiece>& pieces) {
    QString text;
    for (const MarkdownPiece& piece : pieces)
        text += renderedText(*SafeMarkdown::toDocument(piece.text, {}, piece.continuation)) + QLatin1Char(' ');
    return text.simplified();
}

// The first place two texts part, with some of each from there.
std::string firstDifference(const QString& a, const QString& b) {
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
        ++at;
    return QStringLiteral("at %1: whole \"%2\" / pieces \"%3\"")
        .arg(at)
        .arg(a.mid(std::max<qsizetype>(0, at - 60), 160), b.mid(std::max<qsizetype>(0, at - 60), 160))
        .toStdString();
}

// Long sentences inside strong emphasis, links and code, on one line of a paragraph: a cut after any of their
// sentences would fall inside a span.
QString spansOnOneLongLine(int size) {
    QString line;
    for (int n = 0; line.size() < size; ++n)
        line += QStringLiteral("Plain words %1. **Strong words run on here. They go on for a while. And on.** Then "
                               "[a link whose text is a sentence. And another one.](https://example.org/%1 \"A "
                               "title. With a stop.\") and `code with. stops. inside` and *emphasis that. stops "
                               "twice.* and ~~struck out. text~~. ")
                    .arg(n);
    return QStringLiteral("# Spans\n\n") + line + QStringLiteral("\n\nThe end.\n");
}

// A Chinese paragraph on one line, without a blank: links, strong emphasis and code whose text runs long, so
// that a cut at a fixed length falls inside them.
QString chineseWithSpans(int size) {
    QString line;
    for (int n = 0; line.size() < size; ++n)
        line += QStringLiteral("这份关于城市交通的报告指出**公共交通的使用率在过去十年里稳步上升，而私家车的数量却在减少**而且"
                               "[这份关于城市规划和公共交通的长期研究显示了许多有趣的结果](https://example.org/r%1)和"
                               "`代码片段里的文字也说明了这一点`以及*这也是许多城市的经验*。")
                    .arg(n);
    return line + QLatin1Char('\n');
}

// One Japanese line of sentences without a blank, each of them 30 characters long and ended by "。", so that a
// cut at a piece's length falls right before a full stop, where no line may break.
QString japaneseLine(int size) {
    QString line;
    while (line.size() < size)
        line += QStringLiteral("今日は朝から雨が降っていて、駅まで歩くのに少し時間がかかる。");
    return line + QLatin1Char('\n');
}

// A numbered list in Hebrew, each item a long line, so that it runs over several pieces.
QString hebrewSteps(int steps) {
    QString text;
    for (int step = 1; step <= steps; ++step)
        text += QStringLiteral("%1. שלב %1: בודקים את ההגדרות, רושמים מה השתנה ולמה, ושומרים את ההערות עם הפרויקט "
                               "בשביל מי שיקרא אותן אחר כך.\n")
                    .arg(step);
    return text;
}

// Numbered steps that begin with `first`, each a long line.
QString stepsFrom(int first, int last) {
    QString text = QStringLiteral("The steps go on:\n\n");
    for (int step = first; step <= last; ++step)
        text += QStringLiteral("%1. Step %1: check the settings, write down what changed and why, and keep the "
                               "notes with the project for the next person who reads them.\n")
                    .arg(step);
    return text;
}

// A how-to: numbered steps with a block of code between some of them, not indented under the step, so that
// each stretch of steps is a list of its own that begins with the number written.
QString howTo(int steps) {
    QString text = QStringLiteral("# How to\n\n");
    for (int step = 1; step <= steps; ++step) {
        text += QStringLiteral("%1. Step %1: open the settings, change what the note says and save the file.\n").arg(step);
        if (step % 3 == 1)
            text += QStringLiteral("\n```sh\nrun --step %1\n```\n\n").arg(step);
    }
    return text;
}

// Rows longer than a piece, in a table that goes on over several pieces.
QString tableWithLongRows(int rows) {
    QString text = QStringLiteral("| Name | Long text | Note |\n|---|---|---|\n");
    for (int row = 0; row < rows; ++row) {
        QString cell;
        while (cell.size() < 3500)
            cell += QStringLiteral("row %1 words ").arg(row);
        text += QStringLiteral("| r%1 | %2 | end %1 |\n").arg(row).arg(cell);
    }
    return text;
}

// A shape of text long enough for several pieces (a piece takes about 3,000 characters, 150 lines or 100 table
// cells): what holds for a few pieces holds for a hundred, so no shape is longer than it needs.
struct Shape {
    const char* name; // the case's name
    QString (*text)();
    // Written without blanks: a cut shows as the break of a line, which the text has no character for.
    bool blankless = false;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

using namespace hostile_markdown;
const Shape kShapes[] = {
    {"NumberedListOf60Steps", [] { return steps(60); }},
    {"NumberedListWithLinesOfItsItems", [] { return list(40'000); }},
    {"LooseNumberedList", [] { return QString(steps(80)).replace(QStringLiteral(".\n"), QStringLiteral(".\n\n")); }},
    {"ReferenceLinksDefinedAtTheEnd", [] { return references(20'000); }},
    {"SpansOnOneLongLine", [] { return spansOnOneLongLine(20'000); }},
    {"SpansOverTheLinesOfALongParagraph",
     [] { return QString(spansOnOneLongLine(20'000)).replace(QStringLiteral(". "), QStringLiteral(".\n")); }},
    {"TableWithRowsLongerThanAPiece", [] { return tableWithLongRows(12); }},
    {"LongTable", [] { return table(20'000); }},
    {"LongArticle", [] { return article(60'000); }},
    {"LinesWithoutABlank", [] { return paragraph(20'000); }},
    {"OneLine", [] { return paragraph(60'000, QStringLiteral(" ")); }},
    {"LongUnclosedFence", [] { return unclosedFence(100'000); }},
    {"ParagraphWithoutBlanksWithLinks", [] { return chineseWithSpans(20'000); }, true},
    {"LineWithoutBlanks", [] { return japaneseLine(20'000); }, true},
    {"RightToLeftNumberedList", [] { return hebrewSteps(60); }},
    {"NumberedListBeginningAt3", [] { return stepsFrom(3, 62); }},
    {"HowToWithCodeBetweenItsSteps", [] { return howTo(90); }},
};

class MarkdownSplitterShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(MarkdownSplitterShapes, ThePiecesReadAsTheWholeTextRenderedAtOnce) {
    const QString text = GetParam().text();
    const QList<MarkdownPiece> pieces = MarkdownSplitter::split(text);
    ASSERT_GT(pieces.size(), 2) << "the shape must run over several pieces";
    QString whole = renderedWhole(text);
    QString cut = renderedPieces(pieces);
    if (GetParam().blankless) {
        whole.remove(QLatin1Char(' '));
        cut.remove(QLatin1Char(' '));
    }
    EXPECT_TRUE(whole == cut) << firstDifference(whole, cut);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MarkdownSplitterShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(MarkdownSplitter, TextWithoutBlanksIsCutWhereALineMayBreakAndOutsideItsSpans) {
    for (const QString& text : {japaneseLine(60'000), chineseWithSpans(20'000)}) {
        SCOPED_TRACE(text.left(20).toStdString());
        const QString line = text.chopped(1);
        const QList<MarkdownPiece> pieces = MarkdownSplitter::split(text);
        ASSERT_GT(pieces.size(), 5);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
        QString joined;
        for (const MarkdownPiece& piece : pieces) {
            EXPECT_LE(piece.text.size(), 3100);
            if (!joined.isEmpty()) {
                // Nothing is dropped or added where a piece ends, and it ends where the line could break.
                breaks.setPosition(joined.size());
                EXPECT_TRUE(breaks.isAtBoundary()) << "cut at " << joined.size() << " before \""
                                                   << piece.text.left(4).toStdString() << "\"";
            }
            joined += QString(piece.text).remove(QLatin1Char('\n'));
            // No piece shows a mark of a span cut in two.
            const QString shown = renderedText(*SafeMarkdown::toDocument(piece.text));
            for (const QString mark : {QStringLiteral("["), QStringLiteral("]"), QStringLiteral("**"),
                                       QStringLiteral("`"), QStringLiteral("*")})
                EXPECT_FALSE(shown.contains(mark)) << shown.toStdString();
        }
        EXPECT_EQ(joined, line);
    }
}

// What a list shows of its items, in order: the number the layout draws, or the number written before the item.
TEST(MarkdownSplitter, ListsShowTheNumberTheirFirstItemWasWrittenWith) {
    struct Case {
        const char* name;
        QString markdown;
        QString shown;
    };
    const QList<Case> cases{
        {"list beginning at 3", QStringLiteral("3. Third\n4. Fourth\n"), QStringLiteral("3. Third 4. Fourth")},
        {"how-to with code between its steps",
         QStringLiteral("1. One\n\n```\ncode\n```\n\n2. Two\n3. Three\n\n```\nmore\n```\n\n4. Four\n"),
         QStringLiteral("1. One code 2. Two 3. Three more 4. Four")},
        {"every item written 1", QStringLiteral("1. a\n1. b\n1. c\n"), QStringLiteral("1. a 2. b 3. c")},
        {"parenthesis", QStringLiteral("7) seven\n8) eight\n"), QStringLiteral("7) seven 8) eight")},
        {"in a quote", QStringLiteral("> Quoted:\n>\n> 5. five\n> 6. six\n"), QStringLiteral("Quoted: 5. five 6. six")},
        {"after a bullet list", QStringLiteral("- x\n\n10. ten\n11. eleven\n"), QStringLiteral("• x 10. ten 11. eleven")},
        {"nested in an item", QStringLiteral("2. outer\n   1. inner\n"), QStringLiteral("2. outer 1. inner")},
        {"a number inside a paragraph", QStringLiteral("Text\n2. goes on\n\n4. four\n"),
         QStringLiteral("Text 2. goes on 4. four")},
        // A right-to-left item's number is written suffix first, as the layout writes it, and shows as "3." on
        // the item's right.
        {"right to left", QStringLiteral("3. שלום\n4. עולם\n"), QStringLiteral(".3 שלום .4 עולם")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderedWhole(c.markdown), c.shown);
    }
}

TEST(MarkdownSplitter, PiecesStayBoundedWhileKeepingRowsItemsAndSpansWhole) {
    using namespace hostile_markdown;
    // A list item and a table row are kept whole, however long; everything else ends a piece near its bound.
    const QString longRows = tableWithLongRows(12);
    static const QRegularExpression rowStart(QStringLiteral("^\\| r\\d+ \\|"), QRegularExpression::MultilineOption);
    static const QRegularExpression rowEnd(QStringLiteral("\\| end \\d+ \\|$"), QRegularExpression::MultilineOption);
    for (const MarkdownPiece& piece : MarkdownSplitter::split(longRows)) {
        EXPECT_EQ(piece.text.count(rowStart), 1) << "one long row a piece, and never half of one";
        EXPECT_EQ(piece.text.count(rowEnd), 1);
    }
    for (const QString& text : {steps(60), article(60'000), paragraph(60'000, QStringLiteral(" ")), table(200'000)}) {
        for (const MarkdownPiece& piece : MarkdownSplitter::split(text))
            EXPECT_LE(piece.text.size(), 3100) << piece.text.left(80).toStdString();
    }
    // A continued list goes on with the number of its first item there, a continued table under its header.
    const QList<MarkdownPiece> stepPieces = MarkdownSplitter::split(steps(60));
    ASSERT_GT(stepPieces.size(), 1);
    EXPECT_EQ(stepPieces.first().continuation.firstNumber, 0);
    const QString second = stepPieces.at(1).text;
    EXPECT_EQ(stepPieces.at(1).continuation.firstNumber, second.section(QLatin1Char('.'), 0, 0).toInt());
    const QList<MarkdownPiece> tablePieces = MarkdownSplitter::split(table(20'000));
    ASSERT_GT(tablePieces.size(), 1);
    EXPECT_FALSE(tablePieces.first().continuation.tableGoesOn);
    EXPECT_TRUE(tablePieces.last().continuation.tableGoesOn);
    EXPECT_TRUE(tablePieces.last().text.startsWith(QStringLiteral("| Key | Value | Note |\n|---|:---:|---|\n")));
    // A piece carries the definitions of the references it uses, and only those.
    const QList<MarkdownPiece> cited = MarkdownSplitter::split(references(20'000));
    EXPECT_TRUE(cited.first().text.startsWith(QStringLiteral("[survey]: https://example.org/survey\n")));
    EXPECT_FALSE(MarkdownSplitter::split(steps(60)).first().text.contains(QStringLiteral("]:")));
    // Empty text gives no piece, short text one piece as it is.
    EXPECT_TRUE(MarkdownSplitter::split(QString()).isEmpty());
    const QString shortText = QStringLiteral("Short *text* with [a link][l].\n\n[l]: https://example.org\n");
    ASSERT_EQ(MarkdownSplitter::split(shortText).size(), 1);
    EXPECT_EQ(MarkdownSplitter::split(shortText).first().text, shortText);
}

// A table whose widest cells, longest words and wide characters sit in different pieces, with a column of
// text that wraps and keys as long as each other of which one is wider: the widths of its columns depend on
// rows far from each other.
QString tableOfUnevenRows(int rows) {
    QString text = QStringLiteral("| Key | Value | Note |\n|---|:---:|---|\n");
    for (int row = 0; row < rows; ++row) {
        const QString key = row == 100 ? QStringLiteral("kmmmm") : QStringLiteral("kiiii");
        QString note = QStringLiteral("note %1").arg(row);
        if (row % 37 == 20)
            note = QStringLiteral("a **long** note about row %1 that runs on and on, with [a link](https://example.org/"
                                  "a/very/long/address/%1) and enough words to wrap in its column")
                       .arg(row);
        QString value = QString::number(row);
        if (row == 70)
            value = QStringLiteral("unbreakable-value-of-row-seventy");
        if (row == 45)
            value = QStringLiteral("表の値です");
        text += QStringLiteral("| %1 | %2 | %3 |\n").arg(key, value, note);
    }
    return text;
}

// The pieces rendered in reading order, as the page renders them: each piece that goes on with a paragraph
// begins with the line the piece before handed on.
QList<qm::MarkdownRenderResult> renderedInTurn(const QList<MarkdownPiece>& pieces,
                                               const qm::MarkdownRenderSettings& settings, bool paint) {
    QList<qm::MarkdownRenderResult> results;
    for (MarkdownPiece piece : pieces) {
        if (!results.isEmpty() && !piece.continuation.paragraphBefore.isEmpty())
            piece.continuation.lineFromBefore = results.last().piece.continuation.lineToNext.value_or(0);
        results.append(qm::renderMarkdownPiece(piece, settings, paint));
    }
    return results;
}

// The pictures of the pieces, one under the other where the page puts them, in one image.
QImage stackedPictures(const QList<MarkdownPiece>& pieces, const qm::MarkdownRenderSettings& settings,
                       QList<qreal>& heights) {
    const QList<qm::MarkdownRenderResult> results = renderedInTurn(pieces, settings, true);
    qreal total = 0;
    for (const qm::MarkdownRenderResult& result : results) {
        heights.append(result.height);
        total += result.height;
    }
    QImage image(int(settings.width), int(std::ceil(total)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    qreal y = 0;
    for (const qm::MarkdownRenderResult& result : results) {
        qreal top = y;
        for (const QImage& strip : result.picture) {
            painter.drawImage(QPointF(0, top), strip);
            top += strip.height();
        }
        y += result.height;
    }
    return image;
}

// The pixels two pictures of the same size and format differ in, and the first row where they do (-1 for
// none); rows that are the same are compared as a whole.
std::pair<int, int> differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    int firstRow = -1;
    const size_t rowBytes = size_t(a.width()) * sizeof(QRgb);
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        if (std::memcmp(p, q, rowBytes) == 0)
            continue;
        if (firstRow < 0)
            firstRow = y;
        for (int x = 0; x < a.width(); ++x)
            differing += p[x] != q[x] ? 1 : 0;
    }
    return {differing, firstRow};
}

TEST(MarkdownSplitter, ALongTableShowsItsPiecesAsTheWholeTable) {
    // Across its pieces a table keeps the columns the whole table has, and its rows meet on one rule.
    const QString text = tableOfUnevenRows(120);
    const QList<MarkdownPiece> pieces = MarkdownSplitter::split(text);
    ASSERT_GE(pieces.size(), 3);
    for (const qreal width : {640.0, 380.0}) {
        SCOPED_TRACE(width);
        qm::MarkdownRenderSettings settings;
        settings.width = width;
        const auto whole = SafeMarkdown::toDocument(text, settings.style, {}, width);
        whole->setTextWidth(width);
        QImage wholeImage(int(width), int(std::ceil(whole->size().height())), QImage::Format_RGB32);
        wholeImage.fill(Qt::white);
        {
            QPainter painter(&wholeImage);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            whole->drawContents(&painter);
        }
        QList<qreal> heights;
        const QImage cut = stackedPictures(pieces, settings, heights);
        qreal total = 0;
        for (const qreal height : heights)
            total += height;
        EXPECT_NEAR(total, whole->size().height(), 0.5) << "the pieces are as tall as the whole table";
        ASSERT_EQ(cut.height(), wholeImage.height());
        const auto [differing, firstRow] = differingPixels(cut, wholeImage);
        EXPECT_EQ(differing, 0) << "first at row " << firstRow;
    }
}

// One whole rendering of a text at a width, painted as the pieces' pictures are.
QImage wholePicture(const QString& text, const qm::MarkdownRenderSettings& settings, qreal& height) {
    const auto whole = SafeMarkdown::toDocument(text, settings.style, {}, settings.width);
    whole->setTextWidth(settings.width);
    height = whole->size().height();
    QImage image(int(settings.width), int(std::ceil(height)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    whole->drawContents(&painter);
    return image;
}

// A quote of one long paragraph over many lines.
QString longQuote(int size) {
    QString text = QStringLiteral("Before the quote.\n\n");
    for (int n = 0; text.size() < size; ++n)
        text += QStringLiteral("> Quoted sentence %1 goes on over the line's end, and on.\n").arg(n);
    return text + QStringLiteral("\nAfter the quote.\n");
}

// A paragraph cut between pieces ends no piece with a short line: stacked, the pictures are the whole one.
const Shape kLongLines[] = {
    {"LineWithBlanks", [] { return hostile_markdown::paragraph(20'000, QStringLiteral(" ")); }},
    {"LineWithoutBlanks", [] { return japaneseLine(20'000); }},
    {"SpansOnOneLongLine", [] { return spansOnOneLongLine(20'000).section(QStringLiteral("\n\n"), 1, 1); }},
    {"ParagraphWithoutBlanksWithLinks", [] { return chineseWithSpans(20'000); }},
    {"LongQuote", [] { return longQuote(20'000); }},
};

// A width of the column and the line height of the text.
struct Layout {
    qreal width;
    qreal lineHeight;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.width << " wide, lines " << layout.lineHeight; }

std::string layoutName(const Layout& layout) {
    return "Width" + std::to_string(int(layout.width)) + "Line" + std::to_string(int(layout.lineHeight * 10));
}

class MarkdownSplitterLongLines : public ::testing::TestWithParam<std::tuple<Shape, Layout>> {};

TEST_P(MarkdownSplitterLongLines, ShowItsPiecesAsTheWholeParagraph) {
    const QString text = std::get<0>(GetParam()).text();
    const Layout layout = std::get<1>(GetParam());
    const QList<MarkdownPiece> pieces = MarkdownSplitter::split(text);
    ASSERT_GT(pieces.size(), 5);
    qm::MarkdownRenderSettings settings;
    settings.width = layout.width;
    settings.style.lineHeight = layout.lineHeight;
    qreal wholeHeight = 0;
    const QImage whole = wholePicture(text, settings, wholeHeight);
    QList<qreal> heights;
    const QImage cut = stackedPictures(pieces, settings, heights);
    qreal total = 0;
    for (const qreal height : heights)
        total += height;
    EXPECT_NEAR(total, wholeHeight, 0.5) << "the pieces have as many lines as the whole paragraph";
    if (cut.size() != whole.size())
        return;
    const auto [differing, firstRow] = differingPixels(cut, whole);
    EXPECT_EQ(differing, 0) << "first at row " << firstRow;
}

// Two widths, and the line height the page gives its content.
INSTANTIATE_TEST_SUITE_P(Shapes, MarkdownSplitterLongLines,
                         ::testing::Combine(::testing::ValuesIn(kLongLines),
                                            ::testing::Values(Layout{600, 1.0}, Layout{347, 1.0}, Layout{480, 1.5})),
                         [](const ::testing::TestParamInfo<std::tuple<Shape, Layout>>& info) {
                             return std::string(std::get<0>(info.param).name) + layoutName(std::get<1>(info.param));
                         });

// The text the pieces show, one after the other: a paragraph that runs on into the next piece goes on there,
// any other piece ends a block.
QString shownPieces(const QList<MarkdownPiece>& pieces, const qm::MarkdownRenderSettings& settings) {
    QString text;
    for (const qm::MarkdownRenderResult& result : renderedInTurn(pieces, settings, false)) {
        text += result.plainText;
        if (!result.piece.continuation.paragraphGoesOn)
            text += QLatin1Char('\n');
    }
    text.chop(1);
    return text;
}

// One long paragraph of reference links, their definitions after it.
QString referencesInOneParagraph(int size) {
    const QString text = hostile_markdown::references(size);
    const qsizetype definitions = text.indexOf(QStringLiteral("[survey]:"));
    return QString(text.left(definitions)).replace(QStringLiteral("\n\n"), QStringLiteral(" ")) +
           QStringLiteral("\n\n") + text.mid(definitions);
}

const Shape kCutParagraphs[] = {
    {"OneLine", [] { return hostile_markdown::paragraph(20'000, QStringLiteral(" ")); }},
    {"SentencesTwoBlanksApart", [] { return hostile_markdown::paragraph(20'000, QStringLiteral("  ")); }},
    {"LinesWithoutABlank", [] { return hostile_markdown::paragraph(20'000); }},
    {"LinesBrokenWhereTheTextSays", [] { return hostile_markdown::paragraph(20'000, QStringLiteral("  \n")); }},
    {"SpansOnOneLongLine", [] { return spansOnOneLongLine(20'000); }},
    {"LineWithoutBlanks", [] { return japaneseLine(20'000); }},
    {"ParagraphWithoutBlanksWithLinks", [] { return chineseWithSpans(20'000); }},
    {"LongQuote", [] { return longQuote(20'000); }},
    {"ReferenceLinksDefinedAfterTheParagraph", [] { return referencesInOneParagraph(20'000); }},
};

class MarkdownSplitterCutParagraphs : public ::testing::TestWithParam<std::tuple<Shape, qreal>> {};

TEST_P(MarkdownSplitterCutParagraphs, EveryCharacterShowsOnceAtAnyWidth) {
    const Shape& shape = std::get<0>(GetParam());
    const QString text = shape.text();
    const QList<MarkdownPiece> pieces = MarkdownSplitter::split(text);
    ASSERT_GT(pieces.size(), 3);
    // The whole text converted once for all the widths of its shape (a paragraph of reference links costs
    // seconds to convert).
    static QHash<QString, QString> wholes;
    QString& whole = wholes[QString::fromLatin1(shape.name)];
    if (whole.isEmpty())
        whole = SafeMarkdown::toDocument(text)->toPlainText();
    qm::MarkdownRenderSettings settings;
    settings.width = std::get<1>(GetParam());
    const QString shown = shownPieces(pieces, settings);
    EXPECT_TRUE(shown == whole) << firstDifference(whole, shown);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MarkdownSplitterCutParagraphs,
                         ::testing::Combine(::testing::ValuesIn(kCutParagraphs),
                                            ::testing::Values(0.0, 90.0, 263.0, 600.0, 1500.0, 20000.0)),
                         [](const ::testing::TestParamInfo<std::tuple<Shape, qreal>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Width" +
                                    std::to_string(int(std::get<1>(info.param)));
                         });

// What a copy of the model's selection puts on the clipboard as plain text, once it is there; its rich text
// says the same.
QString copied(qm::MarkdownBlocksModel& model) {
    QGuiApplication::clipboard()->clear();
    model.copySelection();
    if (!waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 30000))
        return {};
    QTextDocument pasted;
    pasted.setHtml(QGuiApplication::clipboard()->mimeData()->html());
    EXPECT_EQ(pasted.toPlainText(), QGuiApplication::clipboard()->text()) << "the rich text says another text";
    return QGuiApplication::clipboard()->text();
}

TEST(MarkdownSplitter, ACopyOverACutInAParagraphIsTheTextShown) {
    const QString text = hostile_markdown::paragraph(12'000, QStringLiteral(" "));
    const QString whole = SafeMarkdown::toDocument(text)->toPlainText();
    qm::MarkdownBlocksModel model;
    model.setText(text, true);
    for (const qreal width : {420.0, 290.0}) {
        SCOPED_TRACE(width);
        model.setLayoutWidth(width);
        ASSERT_TRUE(waitFor([&] { return model.isComplete(); }, 60000));
        ASSERT_GE(model.count(), 3);
        // From the middle of the first piece's last line into the middle of the next piece's first line, over the
        // line moved between them, and from there to the middle of the third piece.
        const int first = int(model.plainText(0).size());
        const int second = int(model.plainText(1).size());
        ASSERT_EQ(whole.left(first), model.plainText(0));
        struct Case {
            int row;
            int from;
            int lastRow;
            int to;
        };
        for (const Case& c : {Case{0, first - 30, 1, 40}, Case{0, first / 2, 2, 100}, Case{1, second - 5, 2, 5}}) {
            SCOPED_TRACE(c.row * 1000 + c.lastRow);
            model.startSelection(c.row, c.from);
            model.extendSelection(c.lastRow, c.to);
            const int start = (c.row == 1 ? first : 0) + c.from;
            const int end = (c.lastRow == 2 ? first + second : first) + c.to;
            EXPECT_EQ(copied(model), whole.mid(start, end - start));
        }
    }
}

TEST(MarkdownSplitter, ACopyOfALongLineIsTheWholeLineWhileItsPiecesAreBeingLaidOut) {
    // Copied at once, and again and again while the pieces are laid out one by one: whichever pieces are laid
    // out yet, the copy is the whole text.
    const QString text = hostile_markdown::paragraph(40'000, QStringLiteral(" "));
    const QString whole = SafeMarkdown::toDocument(text)->toPlainText();
    qm::MarkdownBlocksModel model;
    model.setText(text, true);
    model.setLayoutWidth(380);
    ASSERT_TRUE(waitFor([&] { return model.count() > 10; }, 30000));
    int copies = 0;
    do {
        ASSERT_TRUE(model.selectAll());
        EXPECT_TRUE(copied(model) == whole) << "copy " << copies;
        ++copies;
    } while (!model.isComplete() && copies < 40);
    ASSERT_TRUE(waitFor([&] { return model.isComplete(); }, 60000));
    EXPECT_TRUE(copied(model) == whole);
}

// The x of the leftmost pixel with ink in rows [top, bottom) of a picture, or -1.
int leftmostInk(const QImage& image, int top, int bottom) {
    int left = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                left = left < 0 ? x : std::min(left, x);
                break;
            }
        }
    }
    return left;
}

QImage paint(QTextDocument& doc) {
    doc.setTextWidth(400);
    QImage image(400, int(std::ceil(doc.size().height())), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.drawContents(&painter);
    return image;
}

// The x of the rightmost pixel with ink in rows [top, bottom) of a picture, or -1.
int rightmostInk(const QImage& image, int top, int bottom) {
    int right = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = image.width() - 1; x >= 0; --x) {
            if (qGray(image.pixel(x, y)) < 160) {
                right = std::max(right, x);
                break;
            }
        }
    }
    return right;
}

TEST(MarkdownSplitter, AContinuedRightToLeftListDrawsItsNumbersWhereTheLayoutDrawsThem) {
    const auto whole = SafeMarkdown::toDocument(QStringLiteral("1. פריט ראשון\n2. פריט שני עם עוד מילים\n"));
    const auto piece = SafeMarkdown::toDocument(QStringLiteral("2. פריט שני עם עוד מילים\n"), {},
                                                qm::MarkdownContinuation{2, false});
    const QImage wholeImage = paint(*whole);
    const QImage pieceImage = paint(*piece);
    const QRectF second = whole->documentLayout()->blockBoundingRect(whole->begin().next());
    const QRectF first = piece->documentLayout()->blockBoundingRect(piece->begin());
    EXPECT_NEAR(first.height(), second.height(), 0.5);
    const int numberRight = rightmostInk(wholeImage, int(second.top()), int(second.bottom()));
    ASSERT_GE(numberRight, 0);
    EXPECT_NEAR(rightmostInk(pieceImage, int(first.top()), int(first.bottom())), numberRight, 1);
    // The item's text ends where the whole list ends it.
    EXPECT_NEAR(leftmostInk(pieceImage, int(first.top()), int(first.bottom())),
                leftmostInk(wholeImage, int(second.top()), int(second.bottom())), 1);
}

TEST(MarkdownSplitter, AContinuedListDrawsItsNumbersWhereTheLayoutDrawsThem) {
    // The second item of a whole list, and the same item opening a piece that goes on with the list.
    const auto whole = SafeMarkdown::toDocument(QStringLiteral("1. First item\n2. Second item with more words\n"));
    const auto piece = SafeMarkdown::toDocument(QStringLiteral("1. Second item with more words\n"), {},
                                                qm::MarkdownContinuation{2, false});
    ASSERT_EQ(piece->toPlainText(), QStringLiteral("2. Second item with more words"));
    const QImage wholeImage = paint(*whole);
    const QImage pieceImage = paint(*piece);
    const QRectF second = whole->documentLayout()->blockBoundingRect(whole->begin().next());
    const QRectF first = piece->documentLayout()->blockBoundingRect(piece->begin());
    EXPECT_NEAR(first.height(), second.height(), 0.5);
    const int numberLeft = leftmostInk(wholeImage, int(second.top()), int(second.bottom()));
    ASSERT_GE(numberLeft, 0);
    EXPECT_NEAR(leftmostInk(pieceImage, int(first.top()), int(first.bottom())), numberLeft, 1);
    // The text of the item starts where the whole list starts it.
    QTextCursor wholeText(whole->begin().next());
    QTextCursor pieceText(piece->begin());
    pieceText.setPosition(piece->begin().position() + 3);
    const auto x = [](QTextCursor cursor) {
        const QTextBlock block = cursor.block();
        const QTextLine line = block.layout()->lineForTextPosition(cursor.positionInBlock());
        return block.layout()->position().x() + line.cursorToX(cursor.positionInBlock());
    };
    EXPECT_NEAR(x(pieceText), x(wholeText), 0.5);
}

} // namespace
} // namespace qmtest
