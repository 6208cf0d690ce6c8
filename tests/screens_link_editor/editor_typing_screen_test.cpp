// The editor page in a window, typed into as a person types: Escape while a tag is being typed, and a stored
// title too long to take another key.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_screen_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/view_models/link_editor/tag_input_model.h"
#include "support/wait_for.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

using qm::LinkEditorViewModel;

class EditorTypingScreenTest : public qmtest::EditorScreenTest {
protected:
    QQuickItem* show(LinkEditorViewModel& vm) { return EditorScreenTest::show(vm, 720, 1000); }

    static QQuickItem* find(QQuickItem* root, const char* name) {
        return root->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // Clicks into the named field of the page and types `text` key by key.
    void typeInto(QQuickItem* screen, const char* field, const QString& text) {
        QQuickItem* input = find(screen, field);
        ASSERT_TRUE(input) << field;
        ASSERT_TRUE(qmtest::waitFor([&] { return input->isVisible() && input->height() > 0; }, 5000));
        const QPointF center =
            input->mapToItem(window->contentItem(), QPointF(input->width() / 2, input->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
        ASSERT_TRUE(qmtest::waitFor([&] { return input->hasActiveFocus(); }, 5000)) << field;
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    void pressEscape() {
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
};

// A tag half typed is typed text: Escape first closes the suggestions it opened, and then the editor asks
// before the text goes, as it does for every other field.
TEST_F(EditorTypingScreenTest, EscapeWhileATagIsTypedClosesItsSuggestionsFirstAndThenAsks) {
    LinkEditorViewModel& tagged = editor();
    tagged.editUrl(QStringLiteral("https://example.com/saved"));
    tagged.tagInput()->submit(QStringLiteral("History"));
    saveAndSettle(tagged);
    ASSERT_EQ(allLinks().size(), 1);

    const struct {
        const char* typed;
        bool suggestions;
    } cases[] = {{"hi", true}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompter.confirms.clear();
        LinkEditorViewModel& vm = editor();
        QQuickItem* screen = show(vm);
        ASSERT_TRUE(screen);
        QQuickItem* box = find(screen, "tagSuggestions");
        ASSERT_TRUE(box);
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        typeInto(screen, "tagInput", QString::fromLatin1(c.typed));
        if (c.suggestions) {
            ASSERT_TRUE(qmtest::waitFor([&] { return box->isVisible(); }, 5000)) << "the suggestions open";
            pressEscape();
            EXPECT_TRUE(qmtest::waitFor([&] { return !box->isVisible(); }, 2000)) << "the suggestions close";
            settle(vm);
            EXPECT_EQ(closed.size(), 0) << "the editor stays";
            EXPECT_TRUE(prompter.confirms.isEmpty());
            EXPECT_EQ(find(screen, "tagInput")->property("text").toString(), QString::fromLatin1(c.typed));
        }
        prompter.confirmAnswers = {false};
        pressEscape();
        settle(vm);
        ASSERT_EQ(prompter.confirms.size(), 1) << "the editor asks before the typed tag goes";
        EXPECT_EQ(prompter.confirms.first().title, qm::L10n::instance().current().editorDiscardTitle());
        EXPECT_EQ(closed.size(), 0) << "kept editing";
        EXPECT_EQ(find(screen, "tagInput")->property("text").toString(), QString::fromLatin1(c.typed));
        page.reset();
        window.reset();
        close(vm);
    }

    // Untouched, Escape still leaves at once.
    prompter.confirms.clear();
    LinkEditorViewModel& untouched = editor();
    ASSERT_TRUE(show(untouched));
    QSignalSpy closed(&untouched, &LinkEditorViewModel::closeRequested);
    pressEscape();
    settle(untouched);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(prompter.confirms.isEmpty());
}

// A title stored longer than may be typed fills the field to its own length: a key typed then does nothing,
// and the line under the field says why. Once the title is shorter there is room again, and the line goes.
TEST_F(EditorTypingScreenTest, AStoredTitleTooLongToTypeIntoSaysWhyUnderTheField) {
    const int limit = LinkEditorViewModel::kMaxTitle;
    const QString stored = QString(limit + 20, QLatin1Char('t'));
    store(QStringLiteral("long"), [&](qm::LinkEntity::Fields& f) { f.title = stored; });
    store(QStringLiteral("short"), [&](qm::LinkEntity::Fields& f) { f.title = QStringLiteral("Short"); });
    const QString message = qm::L10n::instance().current().editorTitleTooLong();
    ASSERT_FALSE(message.isEmpty());

    LinkEditorViewModel& vm = editor(QStringLiteral("long"));
    QQuickItem* screen = show(vm);
    ASSERT_TRUE(screen);
    QQuickItem* field = find(screen, "titleField");
    QQuickItem* note = find(screen, "titleLimitNote");
    ASSERT_TRUE(field && note);
    ASSERT_TRUE(qmtest::waitFor([&] { return field->property("text").toString() == stored; }, 5000));
    EXPECT_TRUE(note->isVisible()) << "the refusal is explained";
    EXPECT_EQ(note->property("text").toString(), message);

    typeInto(screen, "titleField", QStringLiteral("x"));
    EXPECT_EQ(field->property("text").toString(), stored) << "the key was refused";
    EXPECT_EQ(vm.title(), stored);
    EXPECT_TRUE(note->isVisible());

    QTest::keyClick(window.get(), Qt::Key_Backspace);
    ASSERT_TRUE(qmtest::waitFor([&] { return vm.title().size() == stored.size() - 1; }, 2000));
    EXPECT_FALSE(note->isVisible()) << "room for a key again";
    QTest::keyClick(window.get(), Qt::Key_Z);
    ASSERT_TRUE(qmtest::waitFor([&] { return vm.title().contains(QLatin1Char('z')); }, 2000));
    EXPECT_TRUE(note->isVisible());
    page.reset();
    window.reset();

    LinkEditorViewModel& other = editor(QStringLiteral("short"));
    QQuickItem* shortScreen = show(other);
    ASSERT_TRUE(shortScreen);
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return find(shortScreen, "titleField")->property("text").toString() == QStringLiteral("Short");
        },
        5000));
    EXPECT_FALSE(find(shortScreen, "titleLimitNote")->isVisible());
}

} // namespace
