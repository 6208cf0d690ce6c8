// The detail page with Markdown that is hard to convert: the window keeps turning while the page opens and
// scrolls to the end, and all of the text arrives; the text follows the theme's face and the text size.
#include "markdown_page_fixture.h"

#include "app/theme/theme.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/api_call_log_repository.h"
#include "fakes/fake_link_repository.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_piece_view.h"
#include "support/fake_clock.h"
#include "support/hostile_markdown.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <ostream>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

// Markdown hard to convert, by shape: each shape opens in a case (and a process) of its own, as one shape
// scrolled to its end takes up to half a minute under the sanitizers on a busy machine.
struct HostileShape {
    const char* name;
    std::function<QString()> text;
};

void PrintTo(const HostileShape& shape, std::ostream* out) { *out << shape.name; }

class LinkDetailMarkdownTurningTest : public LinkDetailMarkdownPageTest,
                                      public ::testing::WithParamInterface<HostileShape> {
protected:
    // Opens the page of `text` and scrolls it to the end as its pieces arrive, until every piece is there:
    // the longest the window's thread ran between two ticks of a 5 ms timer meanwhile.
    double openToTheEnd(const char* name, const QString& text) {
        SCOPED_TRACE(name);
        seed(QString::fromLatin1(name), text);
        auto vm = makeViewModel(QString::fromLatin1(name));

        // The longest the window's thread ran between two ticks of a 5 ms timer: its processor time, not the
        // time on the wall, which a busy machine stretches by what else it runs.
        double atTick = threadCpuMs();
        double longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double now = threadCpuMs();
            longest = std::max(longest, now - atTick);
            atTick = now;
        });
        ticks.start();

        std::unique_ptr<QQuickWindow> window = showPage(vm.get());
        EXPECT_TRUE(window);
        if (!window)
            return longest;
        QQuickWindow* quickWindow = window.get();
        QQuickItem* list = pageList(quickWindow);
        EXPECT_TRUE(list) << int(vm->pageState());
        if (!list)
            return longest;
        // Scroll to the end as the pieces arrive, until every piece is there: the reader's scroll (as with the
        // bar), so the page no longer keeps to its top.
        list->setProperty("scrolledByUser", true);
        const bool arrived = waitFor(
            [&] {
                QMetaObject::invokeMethod(list, "positionViewAtEnd");
                return vm->contentBlocks()->isComplete() && vm->summaryBlocks()->isComplete() &&
                       list->property("atYEnd").toBool();
            },
            180000);
        ticks.stop();
        EXPECT_TRUE(arrived);
        const int last = vm->contentBlocks()->count() - 1;
        EXPECT_FALSE(vm->contentBlocks()->shownText(last).isEmpty()) << "the end of the text is shown";
        if (text.size() > 1000) {
            EXPECT_GT(vm->contentBlocks()->count(), 20);
            // The window shows the last words of the text in one of its pieces.
            static const QRegularExpression number(QStringLiteral("(\\d+)\\D*$"));
            const QString lastNumber = number.match(text).captured(1);
            bool shown = false;
            std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
                if (item->objectName() == QStringLiteral("detailTextPiece")) {
                    if (item->property("plainText").toString().contains(lastNumber))
                        shown = true;
                }
                for (QQuickItem* child : item->childItems())
                    visit(child);
            };
            visit(list);
            EXPECT_TRUE(shown) << "no piece shows " << lastNumber.toStdString();
        }
        // The pictures of the pieces scrolled past are dropped beyond a bound.
        EXPECT_LE(vm->contentBlocks()->pictureBytes(), 48ll * 1024 * 1024);
        std::printf("[%s] longest run of the window's thread %.1f ms over %d pieces\n", name, longest,
                    vm->contentBlocks()->count());
        return longest;
    }
};

TEST_P(LinkDetailMarkdownTurningTest, TheWindowKeepsTurningWhileHostileMarkdownOpensAndScrolls) {
    // Pieces are laid out and painted on worker threads: none of their timers may be left to another thread.
    QtWarnings warnings;
    // The first page compiles the page's QML; the second, with a short text, is the yardstick: opening a page
    // costs the window's thread that much whatever its text.
    openToTheEnd("warm-up", QStringLiteral("Short."));
    const double yardstick =
        openToTheEnd("short", QStringLiteral("A *short* text.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    const QString text = GetParam().text();
    ASSERT_GT(text.size(), 1000);
    const double longest = openToTheEnd(GetParam().name, text);
    // Loose for a sanitised debug build, which runs many times slower than a release build (bench_detail
    // holds the release figure to 50 ms), and scaled by the short page of this run on a slower machine; a
    // table whose rows were parsed and laid out on this thread held it for seconds.
    EXPECT_LT(longest, std::max(1500.0, 10 * yardstick))
        << "the window stalled while " << GetParam().name << " Markdown arrived (a short page: " << yardstick
        << " ms)";
    EXPECT_EQ(warnings.matching(QStringLiteral("Timer")), QStringList());
    // The page never asks the list for a part it is still making.
    EXPECT_EQ(warnings.matching(QStringLiteral("QQmlComponent")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LinkDetailMarkdownTurningTest,
    ::testing::Values(HostileShape{"table", [] { return hostile_markdown::table(200'000); }},
                      HostileShape{"list", [] { return hostile_markdown::list(200'000); }},
                      HostileShape{"lines", [] { return hostile_markdown::paragraph(200'000); }},
                      HostileShape{"unclosed_fence", [] { return hostile_markdown::mixedWithUnclosedFence(300'000); }}),
    [](const ::testing::TestParamInfo<HostileShape>& info) { return std::string(info.param.name); });

TEST_F(LinkDetailMarkdownPageTest, TheTextFollowsTheThemeFaceAndTheTextSizeAsItChanges) {
    seed(QStringLiteral("l1"), QStringLiteral("## Heading\n\nBody words.\n\n- listed\n\n| a |\n|---|\n| celled |\n"));
    auto vm = makeViewModel(QStringLiteral("l1"));
    vm->setMarkdownTheme(Qt::blue, Qt::lightGray, Qt::gray, QStringLiteral("Theme Face"), QStringLiteral("Mono Face"));
    for (double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        display.setFontSizeScale(scale);
        ASSERT_DOUBLE_EQ(display.fontSizeScale(), scale);
        ASSERT_TRUE(waitFor([&] { return vm->contentBlocks()->isComplete(); }));
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Other Face"), 9));
        doc.setHtml(vm->contentBlocks()->shownText(0));
        int seen = 0;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty())
                continue;
            SCOPED_TRACE(block.text().toStdString());
            const QFont font = block.begin().fragment().charFormat().font().resolve(doc.defaultFont());
            EXPECT_EQ(font.families().value(0), QStringLiteral("Theme Face"));
            const int body = qRound(13 * scale);
            if (block.text() == QStringLiteral("Heading"))
                EXPECT_GT(font.pixelSize(), body);
            else
                EXPECT_EQ(font.pixelSize(), body);
            ++seen;
        }
        EXPECT_EQ(seen, 5);
    }
}

TEST_F(LinkDetailMarkdownPageTest, PiecesArePaintedLaidOutAtTheColumnWidthAndTheRestingPointerChangesNothingSeen) {
    seed(QStringLiteral("p1"), QStringLiteral("Words to [follow](https://example.org/a).\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    auto vm = makeViewModel(QStringLiteral("p1"));
    std::unique_ptr<QQuickWindow> window = showPage(vm.get());
    ASSERT_TRUE(window);
    QQuickWindow* quickWindow = window.get();
    const auto pieces = [&](const char* typeName) {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("detailTextPiece") && item->inherits(typeName))
                found.append(item);
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(quickWindow->contentItem());
        return found;
    };
    QQuickItem* painted = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if (!vm->contentBlocks()->isComplete() || !vm->summaryBlocks()->isComplete())
            return false;
        for (QQuickItem* item : pieces("qm::MarkdownPieceView")) {
            if (item->property("plainText").toString().contains(QStringLiteral("Words to follow")))
                painted = item;
        }
        return painted != nullptr && painted->height() > 0;
    }));
    // The worker laid the piece out and painted it at the column's width: the window only shows the picture.
    const qreal column = vm->contentBlocks()->layoutWidth();
    EXPECT_GT(column, 0);
    EXPECT_DOUBLE_EQ(painted->width(), column);
    // Every piece of the page painted: nothing above this one changes its height any more.
    ASSERT_TRUE(waitFor([&] {
        const auto all = pieces("qm::MarkdownPieceView");
        return std::all_of(all.begin(), all.end(), [](QQuickItem* piece) { return piece->property("painted").toBool(); });
    }));
    QCoreApplication::processEvents();
    const QList<QImage> picture = static_cast<qm::MarkdownPieceView*>(painted)->picture();
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_NEAR(picture.first().deviceIndependentSize().width(), column, 1);
    EXPECT_NEAR(painted->implicitHeight(), vm->contentBlocks()->pieceHeight(0), 0.01);
    // The text starts at the column's edge, where the section's label and plain text start.
    int leftmost = -1;
    const QImage first = picture.first().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width() && (leftmost < 0 || x < leftmost); ++x) {
            if (qAlpha(first.pixel(x, y)) > 100)
                leftmost = x;
        }
    }
    EXPECT_GE(leftmost, 0);
    EXPECT_LE(leftmost / first.devicePixelRatio(), 1.5) << "the painted text is set in from the column's edge";
    const qreal paintedHeight = painted->height();
    const qreal paintedTop = painted->mapToScene(QPointF(0, 0)).y();
    QTest::qWait(100);
    const QImage beforeRest = quickWindow->grabWindow();
    const QRect pieceArea = painted->mapRectToScene(QRectF(0, 0, painted->width(), paintedHeight)).toAlignedRect()
                                .intersected(beforeRest.rect());

    // The pointer rests on the piece: it selects and follows links from the picture itself, which stays as it
    // was; no editor comes over it.
    const QPointF at = painted->mapToScene(QPointF(10, painted->height() / 2));
    QMouseEvent move(QEvent::MouseMove, at, at, quickWindow->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(quickWindow, &move);
    QTest::qWait(400);
    EXPECT_TRUE(pieces("QQuickTextEdit").isEmpty()) << "an editor came over the piece";
    EXPECT_EQ(static_cast<qm::MarkdownPieceView*>(painted)->picture(), picture);
    // Where the text lies comes with the picture: its first character at the column's edge and the top.
    vm->contentBlocks()->startSelection(0, 0);
    vm->contentBlocks()->extendSelection(0, 1);
    const QList<QRectF> firstCharacter = static_cast<qm::MarkdownPieceView*>(painted)->selectionAreas();
    ASSERT_EQ(firstCharacter.size(), 1);
    EXPECT_NEAR(firstCharacter.first().x(), 0, 0.5);
    EXPECT_NEAR(firstCharacter.first().y(), 0, 0.5);
    vm->contentBlocks()->clearSelection();
    // And it looks as it did, link, table rules and all: resting the pointer changes nothing seen.
    QTest::qWait(100);
    const QImage resting = quickWindow->grabWindow();
    ASSERT_EQ(resting.size(), beforeRest.size());
    int differing = 0;
    for (int y = pieceArea.top(); y <= pieceArea.bottom(); ++y) {
        for (int x = pieceArea.left(); x <= pieceArea.right(); ++x)
            differing += resting.pixel(x, y) != beforeRest.pixel(x, y);
    }
    EXPECT_EQ(differing, 0) << "pixels of the piece that change when the pointer rests on it";
}

TEST_F(LinkDetailMarkdownPageTest, ThePageStaysAtItsTopWhileItsSectionsGrowUntilTheReaderScrolls) {
    seed(QStringLiteral("top"), hostile_markdown::article(20'000));
    auto vm = makeViewModel(QStringLiteral("top"));
    std::unique_ptr<QQuickWindow> window = showPage(vm.get());
    ASSERT_TRUE(window);
    QQuickWindow* quickWindow = window.get();
    QQuickItem* list = pageList(quickWindow);
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return vm->contentBlocks()->isComplete() && vm->summaryBlocks()->isComplete(); }));
    // The link's texts arrive in steps as a translation or a re-read brings them: the title and the summary
    // grow, and the list's own header grows with them, while the reader has not scrolled.
    QString title = QStringLiteral("A title");
    QString summary = QStringLiteral("A summary.");
    const auto headerHeight = [&] { return list->property("headerItem").value<QQuickItem*>()->height(); };
    const qreal opened = headerHeight();
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        title += QStringLiteral(" that goes on over more lines of the column as it is read again");
        summary += QStringLiteral("\n\nAnother paragraph of the summary, **long enough** to take a line or two.");
        rewrite(QStringLiteral("top"), hostile_markdown::article(20'000), summary, title);
        (void)state->detail().invalidate();
        EXPECT_TRUE(waitFor([&] { return vm->title() == title && vm->summaryBlocks()->isComplete(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitFor([&] { return list->property("atYBeginning").toBool(); }, 1000))
            << "opened " << list->property("contentY").toDouble() - list->property("originY").toDouble()
            << " px down";
    }
    EXPECT_GT(headerHeight(), opened + 50) << "the title grew over several lines";
    // The reader scrolls with the wheel: from then on the page stays where the reader put it.
    const QPointF at(quickWindow->width() / 2.0, quickWindow->height() / 2.0);
    QWheelEvent wheel(at, quickWindow->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(quickWindow, &wheel);
    ASSERT_TRUE(waitFor([&] { return !list->property("atYBeginning").toBool() && !list->property("moving").toBool(); }));
    const qreal scrolled = list->property("contentY").toDouble() - list->property("originY").toDouble();
    rewrite(QStringLiteral("top"), hostile_markdown::article(20'000), summary, title + QStringLiteral(" and longer"));
    (void)state->detail().invalidate();
    EXPECT_TRUE(waitFor([&] { return vm->title().endsWith(QStringLiteral("and longer")); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->property("atYBeginning").toBool());
    EXPECT_GT(list->property("contentY").toDouble() - list->property("originY").toDouble(), scrolled / 2);
}

TEST_F(LinkDetailMarkdownPageTest, ThePicturesFollowTheThemeAndTheTextSizeAsTheyChange) {
    QString words;
    for (int i = 0; i < 12; ++i)
        words += QStringLiteral("Body words that wrap over several lines of the column. ");
    seed(QStringLiteral("t1"), QStringLiteral("## Heading\n\n") + words + QStringLiteral("\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    qm::Theme::instance().setMode(qm::Theme::Mode::Light);
    auto vm = makeViewModel(QStringLiteral("t1"));
    std::unique_ptr<QQuickWindow> window = showPage(vm.get());
    ASSERT_TRUE(window);
    QQuickWindow* quickWindow = window.get();
    qm::MarkdownPieceView* piece = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        auto* view = qobject_cast<qm::MarkdownPieceView*>(item);
        if (view && view->plainText().contains(QStringLiteral("Body words")) && view->painted())
            piece = view;
        for (QQuickItem* child : item->childItems())
            find(child);
    };
    ASSERT_TRUE(waitFor([&] {
        find(quickWindow->contentItem());
        return piece != nullptr;
    }));
    const QList<QImage> light = piece->picture();
    const qreal lightHeight = piece->implicitHeight();
    EXPECT_LT(textLightness(light), 128) << "dark text on a light page";

    // The dark theme: the piece is painted again in the theme's light text.
    qm::Theme::instance().setMode(qm::Theme::Mode::Dark);
    const bool repainted = waitFor([&] {
        return piece->picture().first().cacheKey() != light.first().cacheKey() &&
               vm->contentBlocks()->isComplete();
    });
    const int darkLightness = textLightness(piece->picture());
    // The window shows what a page opened in the dark theme shows: each new picture in its piece's place.
    QTest::qWait(300);
    const QImage switched = quickWindow->grabWindow();
    auto openedDark = makeViewModel(QStringLiteral("t1"));
    std::unique_ptr<QQuickWindow> darkWindow = showPage(openedDark.get());
    ASSERT_TRUE(darkWindow);
    ASSERT_TRUE(waitFor([&] { return openedDark->contentBlocks()->isComplete(); }));
    QTest::qWait(300);
    const QImage opened = darkWindow->grabWindow();
    darkWindow.reset();
    qm::Theme::instance().setMode(qm::Theme::Mode::Light);
    ASSERT_TRUE(repainted);
    EXPECT_GT(darkLightness, 128) << "light text on a dark page";
    ASSERT_EQ(switched.size(), opened.size());
    qint64 differing = 0;
    for (int y = 0; y < opened.height(); ++y) {
        for (int x = 0; x < opened.width(); ++x)
            differing += switched.pixel(x, y) != opened.pixel(x, y);
    }
    EXPECT_LT(differing, qint64(opened.width()) * opened.height() / 200) << "pixels unlike a page opened dark";

    // A larger text size: the piece is laid out and painted again, taller.
    display.setFontSizeScale(1.5);
    ASSERT_TRUE(waitFor([&] { return piece->implicitHeight() > lightHeight * 1.2; }));
    ASSERT_TRUE(waitFor([&] {
        return piece->picture().first().deviceIndependentSize().height() > light.first().deviceIndependentSize().height() * 1.2;
    }));
}

// The threads of the render pool, by the name they give themselves (Linux only). A thread started from one of
// them (an image conversion of Qt's own pool, say) starts with that name too, so a test looks at the threads
// that came and went with its own work.
QSet<QString> renderThreads() {
    QSet<QString> found;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "qm-markdown")
            found.insert(task);
    }
    return found;
}

TEST_F(LinkDetailMarkdownPageTest, TheRenderThreadsEndWhenTheApplicationQuitsAndStartAgainWhenNeeded) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "the threads are found by name under /proc";
#endif
    QtWarnings warnings;
    seed(QStringLiteral("a"), hostile_markdown::table(60'000));
    seed(QStringLiteral("b"), hostile_markdown::list(60'000));
    // The event loop ends; a program that goes on runs it again (here: the application's own posted calls).
    const auto quit = [] {
        QCoreApplication* app = QCoreApplication::instance();
        const bool ended = QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        return ended;
    };
    // The pool of earlier pages ends first; what is left are threads it started.
    ASSERT_TRUE(quit());
    const QSet<QString> before = renderThreads();
    {
        auto vm = makeViewModel(QStringLiteral("a"));
        ASSERT_TRUE(waitFor([&] { return vm->contentBlocks()->isComplete() && vm->contentBlocks()->count() > 5; },
                            60000));
        EXPECT_FALSE(renderThreads().subtract(before).isEmpty());
        // The application's event loop has ended: the pool's threads end before the application goes. A
        // joined thread still runs its last steps of exit for a moment after the join returns, and is listed
        // until it has, so the test gives it that moment.
        ASSERT_TRUE(quit());
        EXPECT_TRUE(waitFor([&] { return renderThreads().subtract(before).isEmpty(); }, 5000))
            << "render threads still running after the quit: " << renderThreads().subtract(before).size();
    }
    // Work asked for later has threads again.
    auto vm = makeViewModel(QStringLiteral("b"));
    EXPECT_TRUE(waitFor([&] { return vm->contentBlocks()->isComplete() && vm->contentBlocks()->count() > 5; },
                        60000));
    EXPECT_FALSE(renderThreads().subtract(before).isEmpty());
    EXPECT_EQ(warnings.matching(QStringLiteral("Thread")), QStringList());
    EXPECT_EQ(warnings.matching(QStringLiteral("Timer")), QStringList());
}

} // namespace
} // namespace qmtest
