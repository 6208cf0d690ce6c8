// The detail page read as one page, over the application's container and its real page: a copy carries the
// text as shown, a drag selects over pieces, Ctrl+A and Ctrl+C take the whole content, a link opens on the
// first click with the hand shown at once, the reader's keys scroll the page, and Escape lets go of a
// selection before it closes the page.

#include "reading_page_fixture.h"

namespace qmtest {
namespace {

using LinkDetailReadingTest = ReadingPageTest;

TEST_F(LinkDetailReadingTest, ACopyCarriesTheTextAsShownInPlainAndRichText) {
    ASSERT_NO_FATAL_FAILURE(openPage(
        QStringLiteral("Words to copy, **strong ones** and a [link](https://example.org/a), then more words that run "
                       "on over the line's end into a second line of the column.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")));
    qm::MarkdownPieceView* piece = shownPiece(0);
    ASSERT_TRUE(piece);
    // The reader rests the pointer on the text a moment, then selects its first line and copies it.
    const QPointF start = piece->mapToScene(QPointF(1, 8));
    const QPointF end = piece->mapToScene(QPointF(piece->width() - 1, 8));
    mouse(QEvent::MouseMove, start, Qt::NoButton);
    QTest::qWait(400);
    drag(start, end);
    const QString text = copyAndCheck();
    EXPECT_GT(text.size(), 20);
    EXPECT_TRUE(rowText(0).startsWith(text)) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Words to copy, strong ones and a link"))) << text.toStdString();
}

TEST_F(LinkDetailReadingTest, ADragFromOnePieceIntoTheNextSelectsAndCopiesTheWholePassage) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(9000)));
    ASSERT_GE(vm->contentBlocks()->count(), 2);
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    // The page scrolled so that the end of the first piece lies in the middle of the window.
    const qreal end = first->mapToScene(QPointF(0, first->height())).y();
    list->setProperty("scrolledByUser", true);
    list->setProperty("contentY", list->property("contentY").toDouble() + end - window->height() / 2.0);
    first = shownPiece(0);
    qm::MarkdownPieceView* second = shownPiece(1);
    ASSERT_TRUE(first && second);
    ASSERT_GT(second->mapToScene(QPointF(0, 40)).y(), first->mapToScene(QPointF(0, first->height())).y() - 1);
    const QPointF from = first->mapToScene(QPointF(first->width() / 3, first->height() - 40));
    const QPointF to = second->mapToScene(QPointF(second->width() / 2, 30));
    ASSERT_LT(to.y(), window->height());
    drag(from, to);
    EXPECT_FALSE(first->selectionAreas().isEmpty()) << "the selection shows on the first piece";
    EXPECT_FALSE(second->selectionAreas().isEmpty()) << "the selection shows on the second piece";

    const QString text = copyAndCheck();
    // The end of the first piece, a line break, the start of the second.
    const qsizetype cut = text.indexOf(QLatin1Char('\n') + rowText(1).left(20));
    ASSERT_GT(cut, 0) << text.toStdString();
    EXPECT_TRUE(rowText(0).endsWith(text.left(cut))) << text.toStdString();
    EXPECT_TRUE(rowText(1).startsWith(text.mid(cut + 1))) << text.toStdString();
    EXPECT_GT(text.size() - cut, 20);
}

TEST_F(LinkDetailReadingTest, SelectAllAndCopyTakeTheWholeContentAndEscapeLetsGoBeforeItCloses) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(30'000)));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 8);
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(content->hasSelection());
    EXPECT_FALSE(vm->summaryBlocks()->hasSelection());
    ASSERT_TRUE(waitFor([&] { return !first->selectionAreas().isEmpty(); })) << "the selection shows";

    QStringList whole;
    for (int i = 0; i < content->count(); ++i)
        whole.append(rowText(i));
    EXPECT_EQ(copyAndCheck(), whole.join(QLatin1Char('\n')));

    // Escape lets go of the selection, and the page stays; then it closes the page.
    key(Qt::Key_Escape);
    EXPECT_FALSE(content->hasSelection());
    EXPECT_TRUE(waitFor([&] { return first->selectionAreas().isEmpty(); }));
    EXPECT_EQ(backs, 0);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return backs == 1; }));
}

TEST_F(LinkDetailReadingTest, ALinkShowsTheHandAndOpensOnTheFirstClick) {
    ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral("[A link over the first words](https://example.org/first) and "
                                                    "plain words after it.\n\nMore words.\n")));
    qm::MarkdownPieceView* piece = shownPiece(0);
    ASSERT_TRUE(piece);
    // Plain words: an I-beam, and a click opens nothing.
    const QPointF words = piece->mapToScene(QPointF(piece->width() - 20, 8));
    mouse(QEvent::MouseMove, words, Qt::NoButton);
    EXPECT_EQ(window->cursor().shape(), Qt::IBeamCursor);
    mouse(QEvent::MouseButtonPress, words, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, words, Qt::NoButton);
    EXPECT_TRUE(platform.launched.isEmpty());

    // The pointer reaches the link: the hand shows at once, and the first click opens it.
    const QPointF link = piece->mapToScene(QPointF(10, 8));
    mouse(QEvent::MouseMove, link, Qt::NoButton);
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseButtonPress, link, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, link, Qt::NoButton);
    EXPECT_EQ(platform.launched, QList<QUrl>{QUrl(QStringLiteral("https://example.org/first"))});
    // A drag that starts on the link selects; it opens nothing.
    drag(link, link + QPointF(120, 0));
    EXPECT_EQ(platform.launched.size(), 1);
    EXPECT_TRUE(vm->contentBlocks()->hasSelection());
}

TEST_F(LinkDetailReadingTest, TheReadersKeysScrollThePage) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(60'000)));
    EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); })) << "the page takes the keys when it opens";
    const auto y = [&] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };
    ASSERT_NEAR(y(), 0, 0.5);
    const qreal page = window->height();
    // Each key moves the page from where it is: by about a page, or by a few lines.
    // (The list moves its origin as it measures the rows it makes; the view itself moves by contentY.)
    const auto moves = [&](int which, Qt::KeyboardModifiers modifiers, qreal least, qreal most) {
        const qreal before = list->property("contentY").toDouble();
        key(which, modifiers);
        const qreal moved = list->property("contentY").toDouble() - before;
        EXPECT_TRUE(moved >= least && moved <= most) << "key " << which << " moved the page by " << moved;
    };
    moves(Qt::Key_PageDown, {}, page / 2, page);
    moves(Qt::Key_Space, {}, page / 2, page);
    moves(Qt::Key_Down, {}, 10, page / 4);
    moves(Qt::Key_Up, {}, -page / 4, -10);
    moves(Qt::Key_PageUp, {}, -page, -page / 2);
    moves(Qt::Key_Space, Qt::ShiftModifier, -page, -page / 2);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return list->property("atYEnd").toBool(); }))
        << y() << " of " << list->property("contentHeight").toDouble() << " in " << list->height();
    key(Qt::Key_Home);
    EXPECT_TRUE(waitFor([&] { return list->property("atYBeginning").toBool(); }));
    key(Qt::Key_End);
    EXPECT_TRUE(waitFor([&] { return list->property("atYEnd").toBool(); }));

    // A press on the text takes the keys back to the page.
    list->setFocus(false);
    ASSERT_FALSE(list->hasActiveFocus());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(list->property("atYEnd").toBool()) << "the keys went elsewhere";
    qm::MarkdownPieceView* piece = shownPiece(vm->contentBlocks()->count() - 1);
    ASSERT_TRUE(piece);
    const QPointF at = piece->mapToScene(QPointF(5, piece->height() - 80));
    ASSERT_GT(at.y(), 0);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_TRUE(list->hasActiveFocus());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return list->property("atYBeginning").toBool(); }));
}

} // namespace
} // namespace qmtest
