// Long Markdown scrolled back and forth on the detail page: every object the render threads make lives and
// dies on the thread that made it (text laid out on one thread and painted on another crashed in the font
// engine), a drag over the pieces selects their text, and a long summary goes through the same windowed list
// and picture bounds as the content.
#include "markdown_page_fixture.h"

#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_piece_view.h"
#include "support/hostile_markdown.h"
#include "support/wait_for.h"

#include <QHash>
#include <QSet>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

// QtCore's debugging hooks: the functions at these places are called for every object made and destroyed.
extern quintptr qtHookData[];

namespace qmtest {
namespace {

constexpr int kAddObjectHook = 3;
constexpr int kRemoveObjectHook = 4;

// Every object Qt makes and destroys while a watch lives, by the thread that made it: records each one made
// and destroyed on two different threads when either of them is a render thread.
class ThreadCrossings {
public:
    ThreadCrossings() {
        std::lock_guard lock(s_mutex);
        s_current = this;
        m_previousAdd = std::exchange(qtHookData[kAddObjectHook], reinterpret_cast<quintptr>(&added));
        m_previousRemove = std::exchange(qtHookData[kRemoveObjectHook], reinterpret_cast<quintptr>(&removed));
    }
    ~ThreadCrossings() {
        std::lock_guard lock(s_mutex);
        qtHookData[kAddObjectHook] = m_previousAdd;
        qtHookData[kRemoveObjectHook] = m_previousRemove;
        s_current = nullptr;
    }
    QStringList crossings() const {
        std::lock_guard lock(s_mutex);
        return m_crossings;
    }
    int madeOnRenderThreads() const {
        std::lock_guard lock(s_mutex);
        return m_renderMade;
    }
    int seen() const {
        std::lock_guard lock(s_mutex);
        return m_seen;
    }

private:
    struct Birth {
        std::thread::id thread;
        bool render = false;
    };
    static bool onRenderThread() {
#ifdef Q_OS_LINUX
        char name[17] = {};
        prctl(PR_GET_NAME, name, 0, 0, 0);
        return qstrcmp(name, "qm-markdown") == 0;
#else
        return false;
#endif
    }
    static void added(QObject* object) {
        const bool render = onRenderThread();
        std::lock_guard lock(s_mutex);
        if (!s_current)
            return;
        ++s_current->m_seen;
        s_current->m_births.insert(object, {std::this_thread::get_id(), render});
        if (render)
            ++s_current->m_renderMade;
    }
    static void removed(QObject* object) {
        const bool render = onRenderThread();
        std::lock_guard lock(s_mutex);
        if (!s_current)
            return;
        const auto birth = s_current->m_births.constFind(object);
        if (birth == s_current->m_births.constEnd())
            return;
        if (birth->thread != std::this_thread::get_id() && (birth->render || render))
            s_current->m_crossings.append(birth->render ? QStringLiteral("made on a render thread, destroyed on another")
                                                        : QStringLiteral("destroyed on a render thread, made on another"));
        s_current->m_births.erase(birth);
    }

    static inline std::mutex s_mutex;
    static inline ThreadCrossings* s_current = nullptr;
    QHash<QObject*, Birth> m_births;
    QStringList m_crossings;
    int m_renderMade = 0;
    int m_seen = 0;
    quintptr m_previousAdd = 0;
    quintptr m_previousRemove = 0;
};

QList<QQuickItem*> itemsOf(QQuickItem* root, const std::function<bool(QQuickItem*)>& wanted) {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (wanted(item))
            found.append(item);
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children)
            visit(child);
    };
    visit(root);
    return found;
}

// Whether every piece the list shows has its picture. Rows scrolled out of view wait in the list's pool for
// another piece (hidden from the scene, not from `isVisible`), so the rows shown are asked of the list itself.
bool shownPiecesPainted(QQuickItem* list) {
    const qreal top = list->property("contentY").toDouble();
    const qreal x = list->property("contentX").toDouble() + list->width() / 2;
    QSet<int> rows;
    for (qreal y = top; y < top + list->height(); y += 8) {
        int row = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, x), Q_ARG(qreal, y));
        if (row >= 0)
            rows.insert(row);
    }
    for (const int row : std::as_const(rows)) {
        QQuickItem* shown = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, shown), Q_ARG(int, row));
        if (!shown)
            return false;
        const QList<QQuickItem*> pieces = itemsOf(shown, [](QQuickItem* item) {
            auto* piece = qobject_cast<qm::MarkdownPieceView*>(item);
            return piece && piece->height() > 0;
        });
        if (!std::all_of(pieces.begin(), pieces.end(), [](QQuickItem* piece) {
                return static_cast<qm::MarkdownPieceView*>(piece)->painted();
            }))
            return false;
    }
    return true;
}

// Moves the list to `y` as a scroll bar does, and waits until a frame is drawn with the pieces shown painted;
// false when a piece stayed blank.
bool scrollTo(QQuickWindow* window, QQuickItem* list, qreal y) {
    bool framed = false;
    const QMetaObject::Connection frames =
        QObject::connect(window, &QQuickWindow::afterFrameEnd, window, [&] { framed = true; });
    // A list already there draws no frame.
    const bool moves = std::abs(list->property("contentY").toDouble() - y) >= 0.5;
    list->setProperty("contentY", y);
    const bool painted = waitFor([&] { return (framed || !moves) && shownPiecesPainted(list); }, 30000);
    QObject::disconnect(frames);
    return painted;
}

qreal endOf(QQuickItem* list) {
    return list->property("originY").toDouble() + list->property("contentHeight").toDouble() - list->height();
}

// Opens the page and scrolls it to the end as its pieces arrive, then back to the top and down again, twice.
QQuickItem* openAndScroll(QQuickWindow* window, const std::function<bool()>& complete) {
    QQuickItem* list = pageList(window);
    EXPECT_TRUE(list);
    if (!list)
        return nullptr;
    // The reader scrolls from the start (as with the bar), so the page no longer keeps to its top.
    list->setProperty("scrolledByUser", true);
    EXPECT_TRUE(waitFor(
        [&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            return complete() && list->property("atYEnd").toBool();
        },
        300000));
    // Every place scrolled to shows its pieces painted: none stays blank, none is left waiting.
    QList<qreal> blank;
    // The list learns the heights of the pieces it makes on the way, so each end is reached as the reader
    // reaches it: by going on until there.
    const auto reach = [&](const char* place, const char* reached) {
        return waitFor([&] {
            QMetaObject::invokeMethod(list, place);
            const qreal y = list->property("contentY").toDouble();
            if (!scrollTo(window, list, y))
                blank.append(y);
            return list->property(reached).toBool();
        });
    };
    constexpr int kSteps = 30;
    const auto step = [&](int step) {
        const qreal top = list->property("originY").toDouble();
        const qreal y = top + (endOf(list) - top) * step / kSteps;
        if (!scrollTo(window, list, y))
            blank.append(y);
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = kSteps - 1; n > 0; --n)
            step(n);
        EXPECT_TRUE(reach("positionViewAtBeginning", "atYBeginning"));
        for (int n = 1; n < kSteps; ++n)
            step(n);
        EXPECT_TRUE(reach("positionViewAtEnd", "atYEnd"));
    }
    EXPECT_EQ(blank, QList<qreal>()) << "places where a shown piece stayed without its picture";
    return list;
}

// One long text of a hostile shape, by name: each shape is scrolled in a case (and a process) of its own, as
// one shape scrolled back and forth takes up to half a minute under the sanitizers on a busy machine.
struct ScrolledShape {
    const char* name;
    std::function<QString()> text;
};

void PrintTo(const ScrolledShape& shape, std::ostream* out) { *out << shape.name; }

class LinkDetailMarkdownScrollTest : public LinkDetailMarkdownPageTest,
                                     public ::testing::WithParamInterface<ScrolledShape> {};

TEST_P(LinkDetailMarkdownScrollTest, ScrollingLongMarkdownBackAndForthKeepsEachTextObjectOnItsThread) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "the render threads are told apart by their name";
#endif
    QtWarnings warnings;
    const QString id = QString::fromLatin1(GetParam().name);
    const QString text = GetParam().text();
    ThreadCrossings crossings;
    {
        QObject probe;
    }
    ASSERT_GT(crossings.seen(), 0) << "the hooks see the objects made";
    {
        seed(id, text);
        auto vm = makeViewModel(id);
        std::unique_ptr<QQuickWindow> window = showPage(vm.get());
        ASSERT_TRUE(window);
        QQuickWindow* quickWindow = window.get();
        QQuickItem* list = openAndScroll(quickWindow, [&] {
            return vm->contentBlocks()->isComplete() && vm->summaryBlocks()->isComplete();
        });
        ASSERT_TRUE(list);
        EXPECT_LE(vm->contentBlocks()->pictureBytes(), 48ll * 1024 * 1024);
        if (id == QStringLiteral("table")) {
            EXPECT_GT(vm->contentBlocks()->repaintedPictures(), 0) << "pictures dropped on the way are painted again";
        }

        // A drag over the pieces shown selects their text, and the pieces show it.
        const QPointF from(quickWindow->width() / 2.0 - 100, quickWindow->height() * 0.6);
        const QPointF to(quickWindow->width() / 2.0 + 100, quickWindow->height() * 0.6 + 40);
        const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, at, quickWindow->mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(quickWindow, &event);
        };
        mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(vm->contentBlocks()->hasSelection() || vm->summaryBlocks()->hasSelection());
        const QList<QQuickItem*> selected = itemsOf(quickWindow->contentItem(), [](QQuickItem* item) {
            auto* piece = qobject_cast<qm::MarkdownPieceView*>(item);
            return piece && piece->isVisible() && !piece->selectionAreas().isEmpty();
        });
        EXPECT_FALSE(selected.isEmpty()) << "no piece shows the selection";
        window.reset();
        vm.reset();
    }
    EXPECT_GT(crossings.madeOnRenderThreads(), 0) << "the watch saw the render threads at work";
    EXPECT_EQ(crossings.crossings().mid(0, 5), QStringList()) << crossings.crossings().size() << " crossings";
    EXPECT_EQ(warnings.matching(QStringLiteral("Timer")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LinkDetailMarkdownScrollTest,
    ::testing::Values(ScrolledShape{"table", [] { return hostile_markdown::table(200'000); }},
                      ScrolledShape{"article", [] { return hostile_markdown::article(150'000); }},
                      ScrolledShape{"steps", [] { return hostile_markdown::steps(60); }},
                      ScrolledShape{"references", [] { return hostile_markdown::references(20'000); }},
                      ScrolledShape{"fence", [] { return hostile_markdown::unclosedFence(1'000'000); }}),
    [](const ::testing::TestParamInfo<ScrolledShape>& info) { return std::string(info.param.name); });

TEST_F(LinkDetailMarkdownPageTest, ALongSummaryGoesThroughTheWindowedListWithinThePictureBound) {
    seed(QStringLiteral("summary"), QStringLiteral("Short *content*."), hostile_markdown::article(200'000));
    auto vm = makeViewModel(QStringLiteral("summary"));
    std::unique_ptr<QQuickWindow> window = showPage(vm.get());
    ASSERT_TRUE(window);
    QQuickWindow* quickWindow = window.get();
    qm::MarkdownBlocksModel* summary = vm->summaryBlocks();
    ASSERT_TRUE(openAndScroll(quickWindow, [&] { return summary->isComplete() && vm->contentBlocks()->isComplete(); }));
    ASSERT_GT(summary->count(), 40);
    // Only the summary's pieces near the view have a view, and the pictures they hold stay within the bound.
    int views = 0;
    qint64 held = 0;
    for (QQuickItem* item : itemsOf(quickWindow->contentItem(), [](QQuickItem*) { return true; })) {
        auto* piece = qobject_cast<qm::MarkdownPieceView*>(item);
        if (!piece || piece->blocks() != summary)
            continue;
        ++views;
        for (const QImage& tile : piece->picture())
            held += tile.sizeInBytes();
    }
    EXPECT_LT(views, summary->count() / 4) << "of " << summary->count() << " pieces";
    EXPECT_LE(held, 48ll * 1024 * 1024);
    EXPECT_LE(summary->pictureBytes(), 48ll * 1024 * 1024);
    // The summary's end and the content follow it in the list.
    const QList<QQuickItem*> sections = itemsOf(quickWindow->contentItem(), [](QQuickItem* item) {
        return item->objectName() == QStringLiteral("detailSections");
    });
    EXPECT_EQ(sections.size(), 1);
}

} // namespace
} // namespace qmtest
