// The reader's keys on the detail page, over the real page: a click on one of the page's buttons leaves the
// keys with the page (Space scrolls it and never presses the button clicked last), and the page takes the keys
// back whenever it is shown again after a page lay over it.

#include "reading_page_fixture.h"

namespace qmtest {
namespace {

using LinkDetailPageKeysTest = ReadingPageTest;

// An item of the window's scene, by its object name (the list's header and the stack's pages are in the scene,
// not among the window's objects).
QQuickItem* shownItem(QQuickItem* under, const QString& name) {
    if (under->objectName() == name && under->isVisible())
        return under;
    const QList<QQuickItem*> children = under->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// The middle of an item of the window, by its object name, once it is shown.
QPointF centreOf(QQuickWindow& window, const char* name) {
    QQuickItem* item = nullptr;
    waitFor([&] {
        item = shownItem(window.contentItem(), QString::fromLatin1(name));
        return item && item->width() > 0;
    });
    if (!item)
        return {-1, -1};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

TEST_F(LinkDetailPageKeysTest, SpaceAfterAClickOnAButtonScrollsThePageAndPressesNothing) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(30'000)));
    ASSERT_TRUE(waitFor([&] { return list->hasActiveFocus(); }));
    const qreal page = window->height();
    const auto contentY = [&] { return list->property("contentY").toDouble(); };

    struct Case {
        const char* button;
        std::function<bool()> done; // what the click did
    };
    const Case cases[] = {
        {"favoriteButton", [&] { return vm->isFavorite(); }},
        {"openButton", [&] { return platform.launched.size() == 1; }},
    };
    for (const Case& press : cases) {
        SCOPED_TRACE(press.button);
        key(Qt::Key_Home);
        ASSERT_TRUE(waitFor([&] { return list->property("atYBeginning").toBool(); }));
        const QPointF at = centreOf(*window, press.button);
        ASSERT_GT(at.y(), 0);
        ASSERT_LT(at.y(), page);
        mouse(QEvent::MouseMove, at, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        ASSERT_TRUE(waitFor([&] { return press.done(); })) << "the click did nothing";

        // The pointer over the text, then Space: the page moves by about a page, and the button is not
        // pressed again.
        mouse(QEvent::MouseMove, QPointF(window->width() / 2.0, page - 60), Qt::NoButton);
        const qreal before = contentY();
        key(Qt::Key_Space);
        QTest::qWait(200);
        EXPECT_GE(contentY() - before, page / 2) << "Space did not scroll the page";
        EXPECT_TRUE(press.done()) << "Space pressed the button again";
        EXPECT_TRUE(list->hasActiveFocus());
    }
    EXPECT_TRUE(vm->isFavorite());
    EXPECT_EQ(platform.launched.size(), 1);
}

TEST_F(LinkDetailPageKeysTest, ThePageTakesTheKeysBackWhenAPageOverItIsClosed) {
    // The page on a stack of pages, as the application shows it; a page with a text field (the editor) is
    // pushed over it and closed again.
    frame = "import QtQuick\nimport QtQuick.Controls\nimport Quillmere\n"
            "Window { id: window; width: 700; height: 600; visible: false\n"
            " property var pageModel\n"
            " function pushOver() { stack.push(over) }\n"
            " function back() { stack.pop() }\n"
            " readonly property bool busy: stack.busy\n"
            " Component { id: shown; LinkDetailScreen { viewModel: window.pageModel } }\n"
            " Component { id: over; Item { TextField { objectName: 'overField'; width: 200 } } }\n"
            " StackView { id: stack; anchors.fill: parent; initialItem: shown } }";
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(30'000)));
    ASSERT_TRUE(waitFor([&] { return list->hasActiveFocus(); }));
    const auto contentY = [&] { return list->property("contentY").toDouble(); };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "pushOver"));
        QQuickItem* field = nullptr;
        ASSERT_TRUE(waitFor([&] {
            field = shownItem(window->contentItem(), QStringLiteral("overField"));
            return field && !window->property("busy").toBool();
        }));
        // The reader types in the page over it.
        field->forceActiveFocus();
        ASSERT_TRUE(field->hasActiveFocus());
        ASSERT_FALSE(list->hasActiveFocus());
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "back"));
        ASSERT_TRUE(waitFor([&] { return !window->property("busy").toBool() && list->isVisible(); }));
        QTest::qWait(50);

        const qreal before = contentY();
        key(Qt::Key_PageDown);
        EXPECT_TRUE(waitFor([&] { return contentY() > before + window->height() / 2.0; }, 1000))
            << "Page Down did not reach the page";
        EXPECT_TRUE(list->hasActiveFocus());
    }
}

} // namespace
} // namespace qmtest
