// The editor page in a small window with the tag field at the bottom edge of the form's visible area: the
// suggestions that open under the field as a person types are scrolled into view, in the add form and in
// the edit form, and the field stays in view above them.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_screen_fixture.h"

#include "presentation/view_models/link_editor/tag_input_model.h"
#include "support/wait_for.h"

#include <QQuickItem>
#include <QTest>

namespace {

using qm::LinkEditorViewModel;

class EditorTagFieldScreenTest : public qmtest::EditorScreenTest {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    QQuickItem* show(LinkEditorViewModel& vm) { return EditorScreenTest::show(vm, kWidth, kHeight); }

    QQuickItem* find(QQuickItem* root, const char* name) {
        return root->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // A list's rows are its items' children, not its objects' children.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    // The area of `item` in the coordinates of `in`.
    static QRectF rectIn(QQuickItem* item, QQuickItem* in) {
        return item->mapRectToItem(in, QRectF(0, 0, item->width(), item->height()));
    }
    static std::string describe(const QRectF& r) {
        return QStringLiteral("(%1, %2) to (%3, %4)")
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom())
            .toStdString();
    }

    // Scrolls the form so that the tag input's lower edge is the visible area's lower edge, clicks into the
    // input and types `text`; then the suggestions show, and both they and the input lie inside the form's
    // visible area and the window.
    void typeAtTheBottomEdge(QQuickItem* screen, const QString& text, const QString& expected) {
        QQuickItem* form = find(screen, "editorForm");
        QQuickItem* input = find(screen, "tagInput");
        QQuickItem* box = find(screen, "tagSuggestions");
        ASSERT_TRUE(form && input && box);
        ASSERT_TRUE(qmtest::waitFor([&] { return form->isVisible() && input->height() > 0; }, 5000));
        auto* content = form->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content);
        const qreal inputBottom = rectIn(input, content).bottom();
        ASSERT_GT(inputBottom, form->height()) << "the window is small enough for the form to scroll";
        form->setProperty("contentY", inputBottom - form->height());
        ASSERT_TRUE(
            qmtest::waitFor([&] { return qAbs(rectIn(input, form).bottom() - form->height()) < 1; }, 5000));

        const QPointF center = rectIn(input, window->contentItem()).center();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
        ASSERT_TRUE(qmtest::waitFor([&] { return input->hasActiveFocus(); }, 5000));
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
        ASSERT_TRUE(qmtest::waitFor([&] { return box->isVisible() && box->height() > 0; }, 5000))
            << "the suggestions open";
        const QRectF visible(0, 0, form->width(), form->height());
        // The scroll follows the form's layout: wait for it rather than for a fixed number of frames.
        const bool shown = qmtest::waitFor(
            [&] { return visible.contains(rectIn(box, form)) && visible.contains(rectIn(input, form)); },
            3000);
        EXPECT_TRUE(shown) << "suggestions " << describe(rectIn(box, form)) << ", input "
                           << describe(rectIn(input, form)) << ", visible area " << describe(visible);
        const QRectF inWindow = rectIn(box, window->contentItem());
        EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(inWindow)) << describe(inWindow);
        QQuickItem* first = findItem(box, QStringLiteral("tagSuggestion0"));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->property("modelData").toMap().value(QStringLiteral("name")).toString(), expected);
    }

    // A saved link carrying `tag`, made through an add form; returns its id.
    QString savedLinkWithTag(const QString& url, const QString& tag) {
        LinkEditorViewModel& vm = editor();
        vm.editUrl(url);
        vm.tagInput()->submit(tag);
        saveAndSettle(vm);
        for (const qm::LinkEntity& link : allLinks())
            if (link.url() == url)
                return link.id();
        ADD_FAILURE() << "the link was not saved";
        return QString();
    }

};

TEST_F(EditorTagFieldScreenTest, TheSuggestionsOfTheAddFormAreScrolledIntoView) {
    savedLinkWithTag(QStringLiteral("https://example.com/saved"), QStringLiteral("History"));
    LinkEditorViewModel& vm = editor();
    QQuickItem* screen = show(vm);
    ASSERT_TRUE(screen);
    typeAtTheBottomEdge(screen, QStringLiteral("hi"), QStringLiteral("History"));
}

TEST_F(EditorTagFieldScreenTest, TheSuggestionsOfTheEditFormAreScrolledIntoView) {
    savedLinkWithTag(QStringLiteral("https://example.com/other"), QStringLiteral("History"));
    const QString id =
        savedLinkWithTag(QStringLiteral("https://example.com/edited"), QStringLiteral("Travel"));
    ASSERT_FALSE(id.isEmpty());
    LinkEditorViewModel& vm = editor(id);
    QQuickItem* screen = show(vm);
    ASSERT_TRUE(screen);
    typeAtTheBottomEdge(screen, QStringLiteral("hi"), QStringLiteral("History"));
}

} // namespace
