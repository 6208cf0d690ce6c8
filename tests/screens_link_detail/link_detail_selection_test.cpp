// Selecting on the detail page as a reader does, over the real page: a drag held past the list's edge scrolls
// the page and selects on into the pieces that come into view; content stored as plain text selects and copies
// as Markdown does; a copy of lists writes their numbers and bullets; the selection is drawn over the text it
// selects.
#include "reading_page_fixture.h"

#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QSGRendererInterface>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qmtest {
namespace {

using LinkDetailSelectionTest = ReadingPageTest;

// The selection's last piece and the position there it runs to.
std::pair<int, int> selectionEnd(const qm::MarkdownBlocksModel& blocks) {
    std::pair<int, int> end{-1, 0};
    for (int row = 0; row < blocks.count(); ++row) {
        if (const auto [from, to] = blocks.selectionIn(row); to > from)
            end = {row, to};
    }
    return end;
}

TEST_F(LinkDetailSelectionTest, ADragHeldPastTheListsBottomEdgeScrollsThePageAndSelectsOn) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(40'000)));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 8);
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    // The first piece's top at the top of the window.
    list->setProperty("scrolledByUser", true);
    list->setProperty("contentY", list->property("contentY").toDouble() + first->mapToScene(QPointF(0, 0)).y());
    first = shownPiece(0);
    ASSERT_TRUE(first);
    const QPointF from = first->mapToScene(QPointF(first->width() / 3, 30));
    ASSERT_GT(from.y(), 0);
    ASSERT_LT(from.y(), 100);
    const qreal top = list->property("contentY").toDouble();

    // The reader presses on the first piece and drags to below the window's bottom edge, and holds there.
    const QPointF below(from.x(), window->height() + 40);
    mouse(QEvent::MouseMove, from, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step)
        mouse(QEvent::MouseMove, from + (below - from) * step / 10.0, Qt::LeftButton);
    // The page moves over a piece once it is painted, which takes seconds on a busy machine.
    EXPECT_TRUE(waitFor([&] { return selectionEnd(*content).first >= 3; }, 60000))
        << "the selection ends in piece " << selectionEnd(*content).first << "; the page moved by "
        << list->property("contentY").toDouble() - top;
    EXPECT_GT(list->property("contentY").toDouble(), top + window->height()) << "the page scrolls";
    // The selection runs to the text shown at the list's bottom edge, not past it.
    const auto [endRow, endPosition] = selectionEnd(*content);
    qm::MarkdownPieceView* last = shownPiece(endRow);
    ASSERT_TRUE(last);
    const QRectF lastShown = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    EXPECT_LT(lastShown.top(), list->height()) << "the selection runs into a piece that is not in view";
    EXPECT_GE(lastShown.bottom(), list->height() - 40);
    EXPECT_FALSE(last->selectionAreas().isEmpty()) << "the piece at the edge shows its share";

    // The pointer comes back into the page: the page stops, and the selection follows the pointer.
    const QPointF inside(from.x(), window->height() / 2.0);
    mouse(QEvent::MouseMove, inside, Qt::LeftButton);
    const qreal held = list->property("contentY").toDouble();
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), held) << "the page goes on scrolling";
    mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    // After the let-go the pointer below the edge scrolls nothing.
    mouse(QEvent::MouseMove, below, Qt::NoButton);
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), held);

    // The copy holds the whole passage: from the press to the end of the selection, over every piece between.
    const auto [startFrom, startTo] = content->selectionIn(0);
    const auto [lastRow, lastPosition] = selectionEnd(*content);
    ASSERT_GE(lastRow, 2);
    QStringList passage{rowText(0).mid(startFrom)};
    for (int row = 1; row < lastRow; ++row)
        passage.append(rowText(row));
    passage.append(rowText(lastRow).left(lastPosition));
    const QString text = copyAndCheck();
    EXPECT_EQ(text, passage.join(QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(rowText(1)));
}

// Holds threads of the pool that lays out and paints the pieces, each from when it takes up the hold until the
// hold is let go: a piece asked for meanwhile waits, as on a machine too busy to paint it.
class HeldRenders {
public:
    explicit HeldRenders(int threads) {
        for (int i = 0; i < threads; ++i) {
            qm::MarkdownRenderPool::run([state = m_state] {
                std::unique_lock lock(state->mutex);
                ++state->holding;
                state->changed.wait(lock, [&] { return state->released; });
            });
        }
    }
    ~HeldRenders() { release(); }
    HeldRenders(const HeldRenders&) = delete;
    HeldRenders& operator=(const HeldRenders&) = delete;

    int holding() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->holding;
    }
    void release() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

TEST_F(LinkDetailSelectionTest, ADragHeldPastTheEdgeScrollsNoFurtherThanThePiecesArePaintedAndTheSelectionKeepsUp) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(40'000)));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 8);
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    list->setProperty("scrolledByUser", true);
    list->setProperty("contentY", list->property("contentY").toDouble() + first->mapToScene(QPointF(0, 0)).y());
    first = shownPiece(0);
    ASSERT_TRUE(first);
    const QPointF from = first->mapToScene(QPointF(first->width() / 3, 30));
    // The content's pieces in the list's view now (without waiting for any).
    const auto inView = [&] {
        QList<qm::MarkdownPieceView*> views;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            auto* view = qobject_cast<qm::MarkdownPieceView*>(item);
            if (view && view->blocks() == content && view->isVisible() && view->isEnabled() && view->index() >= 0) {
                const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
                if (area.bottom() > 0 && area.top() < list->height())
                    views.append(view);
            }
            const QList<QQuickItem*> children = item->childItems();
            for (QQuickItem* child : children)
                visit(child);
        };
        visit(window->contentItem());
        return views;
    };
    const auto unpainted = [&]() -> qm::MarkdownPieceView* {
        for (qm::MarkdownPieceView* view : inView()) {
            if (!view->painted())
                return view;
        }
        return nullptr;
    };
    // Everything in view painted; then the painters are held, so that the pieces coming into view wait.
    ASSERT_TRUE(waitFor([&] { return unpainted() == nullptr; }, 20000));
    HeldRenders held(2);
    ASSERT_TRUE(waitFor([&] { return held.holding() == 2; }, 30000));

    // The reader drags to below the window's bottom edge and holds there.
    const QPointF below(from.x(), window->height() + 40);
    mouse(QEvent::MouseMove, from, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step)
        mouse(QEvent::MouseMove, from + (below - from) * step / 10.0, Qt::LeftButton);
    // The page scrolls to the first piece not painted yet and waits there, some thirty steps of the drag, with
    // the selection running to the text at the edge.
    ASSERT_TRUE(waitFor([&] { return unpainted() != nullptr; }, 20000)) << "the page does not scroll";
    QTest::qWait(500);
    const qm::MarkdownPieceView* waiting = unpainted();
    ASSERT_TRUE(waiting) << "the pieces were painted while the painters were held";
    const auto [endRow, endPosition] = selectionEnd(*content);
    const qm::MarkdownPieceView* last = nullptr;
    for (const qm::MarkdownPieceView* view : inView()) {
        if (view->index() == endRow)
            last = view;
    }
    ASSERT_TRUE(last) << "the selection ends in piece " << endRow << ", out of view";
    const QRectF lastShown = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    EXPECT_GE(lastShown.bottom(), list->height() - 40) << "the selection trails behind the page";
    EXPECT_GE(waiting->mapToScene(QPointF(0, 0)).y(), list->height() - 60)
        << "the page scrolled on over text it has not painted";

    // Painted, the pieces let the page go on, and the selection follows into them.
    held.release();
    EXPECT_TRUE(waitFor([&] { return selectionEnd(*content).first > endRow; }, 30000));
    mouse(QEvent::MouseButtonRelease, below, Qt::NoButton);
}

// Content stored as plain text, with marks Markdown would read, an indented line, line breaks and empty lines,
// long enough for several pieces.
QString plainNotes(int size) {
    QString text;
    for (int n = 1; text.size() < size; ++n) {
        text += QStringLiteral("Note %1: *stars* and _lines_ stay, # too, <b>tags</b> & [brackets](x) as well.\n"
                               "    An indented line, then 2. not a list\n- nor this\n\n"
                               "A second paragraph of note %1 that runs on over the end of the page's column, so "
                               "that it wraps onto a line of its own before it ends.\n\n")
                    .arg(n);
    }
    return text.trimmed();
}

TEST_F(LinkDetailSelectionTest, PlainContentSelectsAndCopiesAsShown) {
    const QString notes = plainNotes(12'000);
    ASSERT_NO_FATAL_FAILURE(openPage(notes, QStringLiteral("A plain summary."), QStringLiteral("plain")));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 3);
    // Shown as it stands, in pieces that select.
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(rowText(0).startsWith(
        QStringLiteral("Note 1: *stars* and _lines_ stay, # too, <b>tags</b> & [brackets](x) as well.\n"
                       "    An indented line, then 2. not a list\n- nor this\n\nA second paragraph")))
        << rowText(0).left(200).toStdString();

    // Ctrl+A and Ctrl+C copy the text as it was stored.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(content->hasSelection());
    ASSERT_TRUE(waitFor([&] { return !first->selectionAreas().isEmpty(); })) << "the selection shows";
    EXPECT_EQ(copyAndCheck(), notes);

    // A double click selects a word; a drag selects a passage; Escape lets go.
    const QPointF word = first->mapToScene(QPointF(first->width() / 2, 8));
    doubleClick(word);
    const QString picked = copyAndCheck();
    EXPECT_FALSE(picked.isEmpty());
    EXPECT_TRUE(notes.left(200).contains(picked)) << picked.toStdString();
    drag(first->mapToScene(QPointF(1, 8)), first->mapToScene(QPointF(first->width() / 2, 40)));
    const QString passage = copyAndCheck();
    EXPECT_TRUE(notes.startsWith(passage)) << passage.toStdString();
    EXPECT_TRUE(passage.contains(QStringLiteral("*stars*")) && passage.contains(QLatin1Char('\n')))
        << passage.toStdString();
    key(Qt::Key_Escape);
    EXPECT_FALSE(content->hasSelection());
    EXPECT_EQ(backs, 0);
}

TEST_F(LinkDetailSelectionTest, ACopyOfTheContentWritesTheNumbersAndBulletsOfItsLists) {
    ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral(
        "A list:\n\n1. One\n2. Two\n\nOne from three:\n\n3. Three\n4. Four\n\nHow to:\n\n1. Open the box.\n\n"
        "```\nopen box\n```\n\n2. Take it out.\n\n```\ntake out\n```\n\n3. Done.\n\nShopping:\n\n- Fruit\n"
        "  - Apple\n- Bread\n")));
    ASSERT_TRUE(shownPiece(0));
    key(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = copied(QString());
    ASSERT_TRUE(mime);
    // The rich text keeps its lists, which draw their own numbers and bullets.
    EXPECT_TRUE(mime->html().contains(QStringLiteral("<ol")) && mime->html().contains(QStringLiteral("<ul")));
    EXPECT_EQ(mime->text(), QStringLiteral("A list:\n1. One\n2. Two\nOne from three:\n3. Three\n4. Four\nHow to:\n"
                                             "1. Open the box.\nopen box\n2. Take it out.\ntake out\n3. Done.\n"
                                             "Shopping:\n\u2022 Fruit\n  \u2022 Apple\n\u2022 Bread"));
}

// The scene graph windows made meanwhile render with.
class SceneGraph {
public:
    explicit SceneGraph(QSGRendererInterface::GraphicsApi api) : m_before(QQuickWindow::graphicsApi()) {
        QQuickWindow::setGraphicsApi(api);
    }
    ~SceneGraph() { QQuickWindow::setGraphicsApi(m_before); }
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

private:
    QSGRendererInterface::GraphicsApi m_before;
};

// Pixels of two pictures of the window that differ, within an area.
int changedPixels(const QImage& before, const QImage& after, const QRect& area) {
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    const QRect in = area.intersected(a.rect()).intersected(b.rect());
    int changed = 0;
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 6)
                ++changed;
        }
    }
    return changed;
}

TEST_F(LinkDetailSelectionTest, ASelectedWordIsDrawnOverThatWordOnTheSoftwareRenderer) {
    const SceneGraph software(QSGRendererInterface::Software);
    ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral(
        "Alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november.\n\nOscar papa.\n")));
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    qm::MarkdownPieceView* piece = shownPiece(0);
    ASSERT_TRUE(piece);
    const QPointF origin = piece->mapToScene(QPointF(0, 0));
    ASSERT_GT(origin.x(), 8);
    ASSERT_GT(origin.y(), 40);
    ASSERT_LT(origin.y() + 40, window->height());
    QTest::qWait(100);
    const QImage before = window->grabWindow();

    // A double click on a word of the first line selects it.
    const QPointF at = piece->mapToScene(QPointF(piece->width() / 4, 8));
    doubleClick(at);
    ASSERT_TRUE(vm->contentBlocks()->hasSelection());
    ASSERT_TRUE(waitFor([&] { return piece->selectionAreas().size() == 1; }));
    const QRectF word = piece->selectionAreas().first();
    ASSERT_GT(word.width(), 10);
    QTest::qWait(100);
    const QImage after = window->grabWindow();

    // The selection's pixels lie over the word, and nowhere else: not where the word's area would be from the
    // window's origin, nor at the window's left edge.
    const QRect shown = piece->mapRectToScene(word).toAlignedRect();
    const int area = shown.width() * shown.height();
    EXPECT_GT(changedPixels(before, after, shown), area * 8 / 10) << "the word is not shown selected";
    EXPECT_EQ(changedPixels(before, after, word.toAlignedRect()), 0) << "drawn from the window's origin";
    EXPECT_EQ(changedPixels(before, after, QRect(0, 0, shown.left() - 2, before.height())), 0)
        << "drawn at the window's left edge";
    EXPECT_EQ(changedPixels(before, after, before.rect()), changedPixels(before, after, shown.adjusted(-1, -1, 1, 1)))
        << "the selection shows outside the word";
}

} // namespace
} // namespace qmtest
