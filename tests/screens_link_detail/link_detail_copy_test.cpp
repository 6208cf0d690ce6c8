// Copies of the detail page's text as a reader makes them, over the real page: a copy made in the dark theme
// pastes readable on a white page and on a dark one, a selection kept through a change of the window's width
// copies the same words, and plain text with a very long line is shown and copied as it stands.

#include "reading_page_fixture.h"

#include "app/theme/theme.h"

#include <QTextBlock>
#include <QTextFragment>

#include <algorithm>
#include <cmath>

namespace qmtest {
namespace {

using LinkDetailCopyTest = ReadingPageTest;

// The contrast ratio of two colours, as readability guidelines measure it (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(LinkDetailCopyTest, ACopyMadeInTheDarkThemePastesCodeReadableOnAWhiteOrADarkPage) {
    qm::Theme::instance().setMode(qm::Theme::Mode::Dark);
    struct LightAgain {
        ~LightAgain() { qm::Theme::instance().setMode(qm::Theme::Mode::Light); }
    } lightAgain;
    ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral("Words with `inline code` in them, and a [link](https://example.org).\n\n"
                                                    "```\nfenced code line one\nfenced code line two\n```\n\n"
                                                    "> A quote after the code.\n")));
    ASSERT_TRUE(shownPiece(0));
    key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(vm->contentBlocks()->hasSelection());
    copyAndCheck();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasHtml());

    // Pasted into a program that shows it on white, then into one that shows it on a dark page: every run of
    // text reads in the colour it is given, or in the page's own text colour where none is given. A run on a
    // background the copy gives it (code) carries its own colour; a link reads on white.
    struct Page {
        const char* name;
        QColor background;
        QColor text;
    };
    const Page pages[] = {{"white", Qt::white, Qt::black}, {"dark", QColor(0x1E, 0x1E, 0x1E), Qt::white}};
    QTextDocument pasted;
    pasted.setHtml(mime->html());
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        int coloured = 0;
        for (QTextBlock block = pasted.begin(); block.isValid(); block = block.next()) {
            const QBrush blockBackground = block.blockFormat().background();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid() || fragment.text().trimmed().isEmpty())
                    continue;
                const QTextCharFormat format = fragment.charFormat();
                QColor background = page.background;
                if (blockBackground.style() != Qt::NoBrush)
                    background = blockBackground.color();
                if (format.background().style() != Qt::NoBrush)
                    background = format.background().color();
                const bool ownBackground = background != page.background;
                coloured += ownBackground;
                const bool ownText = format.foreground().style() != Qt::NoBrush;
                if (!ownBackground && ownText && page.background != QColor(Qt::white))
                    continue; // a link's colour is for a white page
                const QColor text = ownText ? format.foreground().color() : page.text;
                EXPECT_GE(contrast(text, background), 4.5)
                    << fragment.text().toStdString() << ": " << text.name().toStdString() << " on "
                    << background.name().toStdString();
            }
        }
        EXPECT_GT(coloured, 0) << "the code keeps a background of its own";
    }
}

// One long paragraph of numbered words, cut into pieces that go on with it.
QString numberedWords(int count) {
    QStringList words;
    for (int n = 1; n <= count; ++n)
        words.append(QStringLiteral("word%1").arg(n));
    return words.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

TEST_F(LinkDetailCopyTest, AWordSelectedNearACutCopiesTheSameWordAfterTheWindowIsResized) {
    ASSERT_NO_FATAL_FAILURE(openPage(numberedWords(1500)));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 3);
    // The reader scrolls the second piece into view; its first line is the one the first piece hands on.
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    list->setProperty("scrolledByUser", true);
    list->setProperty("contentY", list->property("contentY").toDouble() +
                                      first->mapToScene(QPointF(0, first->height())).y() - window->height() / 2.0);
    qm::MarkdownPieceView* piece = shownPiece(1);
    ASSERT_TRUE(piece);
    list->setProperty("contentY", list->property("contentY").toDouble() + piece->mapToScene(QPointF(0, 0)).y() - 100);

    // A word on the first line (handed on over the cut) and one on the third (the piece's own); the body's
    // lines are about 20 pixels apart.
    const qreal lines[] = {10, 49};
    for (const qreal y : lines) {
        SCOPED_TRACE(y);
        window->setWidth(700);
        ASSERT_TRUE(waitFor([&] { return content->isComplete() && qFuzzyCompare(content->layoutWidth(), 700 - 48); },
                            60000));
        QTest::qWait(50);
        piece = shownPiece(1);
        ASSERT_TRUE(piece);
        // The piece's top a little below the window's top.
        list->setProperty("contentY", list->property("contentY").toDouble() + piece->mapToScene(QPointF(0, 0)).y() - 100);
        QTest::qWait(50);
        piece = shownPiece(1);
        ASSERT_TRUE(piece);
        const QPointF at = piece->mapToScene(QPointF(piece->width() / 3, y));
        ASSERT_GT(at.y(), 0);
        ASSERT_LT(at.y(), window->height());
        doubleClick(at);
        ASSERT_TRUE(content->hasSelection());
        const QString word = copyAndCheck();
        ASSERT_TRUE(word.startsWith(QStringLiteral("word"))) << word.toStdString();

        // The window narrows, then widens: each time the pieces are laid out again, and the copy is the word.
        for (const int width : {520, 900}) {
            window->setWidth(width);
            const qreal column = std::min(width - 48, 800);
            ASSERT_TRUE(waitFor([&] { return content->isComplete() && qFuzzyCompare(content->layoutWidth(), column); },
                                60000));
            QTest::qWait(50);
            EXPECT_EQ(copyAndCheck(), word) << "after a resize to " << width;
        }
    }
}

TEST_F(LinkDetailCopyTest, APlainLineLongerThanAPieceBeginsNoPieceWithABlankAndCopiesAsItStands) {
    // One line of 60,080 characters: sentences of words, no line break.
    QString line;
    for (int n = 1; line.size() < 60'080; ++n)
        line += QStringLiteral("Sentence %1 of the one long line has words. ").arg(n);
    line.truncate(60'080);
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    line += QString(60'080 - line.size(), QLatin1Char('x'));
    ASSERT_EQ(line.size(), 60'080);
    ASSERT_NO_FATAL_FAILURE(openPage(line, QStringLiteral("A summary."), QStringLiteral("plain")));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 5);

    const auto blank = [](QChar c) { return c.isSpace() || c == QChar::Nbsp; };
    QString shown;
    for (int i = 0; i < content->count(); ++i) {
        const QString text = rowText(i);
        ASSERT_FALSE(text.isEmpty()) << "piece " << i;
        EXPECT_FALSE(blank(text.front())) << "piece " << i << " begins with a blank";
        EXPECT_FALSE(blank(content->sourcePiece(i).front())) << "piece " << i << " begins with a blank";
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << "piece " << i << " breaks the line";
        shown += text;
    }
    // The pieces show the line, each going on where the one before ends.
    EXPECT_EQ(shown, line);

    key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(content->hasSelection());
    const QString copy = copyAndCheck();
    EXPECT_EQ(copy.size(), line.size());
    EXPECT_EQ(copy, line);
}

} // namespace
} // namespace qmtest
