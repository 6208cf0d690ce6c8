// The content field on the editor page shows stored text in its own way (a no-break space as a space, "\r\n"
// as "\n"). A key typed there and taken back changes nothing: the title edited beside it is saved, and the
// stored content keeps every byte, also when it is longer than a typed content may be. A real edit changes
// only what the person changed.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_screen_fixture.h"

#include "support/wait_for.h"

#include <QQuickItem>
#include <QTest>

namespace {

using qm::LinkEditorViewModel;
using qmtest::EditorScreenTest;

class EditorStoredTextTest : public EditorScreenTest {
protected:
    QQuickItem* field(QQuickItem* page, const char* name) {
        auto* item = page->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        return item;
    }
    void focus(QQuickItem* item) {
        QMetaObject::invokeMethod(item, "forceActiveFocus");
        EXPECT_TRUE(qmtest::waitFor([&] { return item->hasActiveFocus(); }, 5000));
    }
    // The stored content as the database holds it.
    QByteArray storedBytes(const QString& id) {
        const qm::SqlResult rows = qmtest::runTask(container().database()->appDatabase()->select(
            QStringLiteral("SELECT description FROM links WHERE id = ?"), {id}));
        return rows.rowCount() == 1 ? qm::sqlValueText(rows.at(0, 0)).toUtf8() : QByteArray();
    }
};

TEST_F(EditorStoredTextTest, AKeyTypedAndTakenBackKeepsTheStoredContentByteForByte) {
    const QString article = QStringLiteral("10\u00a0km north,\r\nthe 3\u00a0p.m. ferry.\r\nLast line\u00a0");
    const struct {
        const char* id;
        QString content;
    } cases[] = {
        {"article", article},
        // Over the limit of a typed content, as extraction stores it.
        {"long-article", article + QString(LinkEditorViewModel::kMaxDescription, QLatin1Char('w'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QLatin1String(c.id);
        store(id, [&](qm::LinkEntity::Fields& f) { f.description = c.content; });
        const QByteArray before = storedBytes(id);
        ASSERT_EQ(before, c.content.toUtf8());

        LinkEditorViewModel& vm = editor(id);
        QQuickItem* page = show(vm, 900, 1000);
        ASSERT_TRUE(page);
        QQuickItem* content = field(page, "descriptionField");
        QQuickItem* title = field(page, "titleField");
        ASSERT_TRUE(content && title);

        focus(content);
        QTest::keyClick(window.get(), Qt::Key_X);
        QTest::keyClick(window.get(), Qt::Key_Backspace);
        EXPECT_EQ(vm.descriptionError(), QString());
        focus(title);
        QTest::keyClick(window.get(), Qt::Key_End);
        QTest::keyClick(window.get(), Qt::Key_2);
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        settle(vm);
        qmtest::runDeferredWork();

        EXPECT_EQ(vm.descriptionError(), QString());
        EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join(u'|').toStdString();
        const std::optional<qm::LinkEntity> saved = read(id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->title(), QStringLiteral("Title of ") + id + QStringLiteral("2"));
        EXPECT_TRUE(storedBytes(id) == before) << "the content's bytes were rewritten";
        page = nullptr;
        this->page.reset();
        window.reset();
        close(vm);
    }
}

// What the person really changes in such a text is saved as typed; the no-break space they left stays.
TEST_F(EditorStoredTextTest, AnEditOfTheShownTextIsSaved) {
    store(QStringLiteral("note"), [](qm::LinkEntity::Fields& f) { f.description = QStringLiteral("a\u00a0b"); });
    LinkEditorViewModel& vm = editor(QStringLiteral("note"));
    QQuickItem* page = show(vm, 900, 1000);
    ASSERT_TRUE(page);
    QQuickItem* content = field(page, "descriptionField");
    ASSERT_TRUE(content);
    focus(content);
    QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_C);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    settle(vm);
    qmtest::runDeferredWork();
    EXPECT_EQ(read(QStringLiteral("note"))->description(), QStringLiteral("a\u00a0bc"));
}

// A real edit of such a text changes what the person changed and nothing else: the no-break spaces and the
// "\r\n" line ends elsewhere keep their bytes. Positions are the field's, where a line end is one character.
TEST_F(EditorStoredTextTest, AnEditChangesOnlyWhatThePersonChanged) {
    const QString article = QStringLiteral("10\u00a0km north,\r\nthe 3\u00a0p.m. ferry.\r\nLast\u00a0line");
    const struct {
        const char* id;
        int selectFrom;
        int selectTo;
        Qt::Key key;
        QString stored;
    } cases[] = {
        {"typed", 11, 11, Qt::Key_X, QStringLiteral("10\u00a0km northx,\r\nthe 3\u00a0p.m. ferry.\r\nLast\u00a0line")},
        {"deleted", 29, 29, Qt::Key_Backspace,
         QStringLiteral("10\u00a0km north,\r\nthe 3\u00a0p.m. ferr.\r\nLast\u00a0line")},
        // "north,\nthe" typed over: the line end inside it goes with it.
        {"typed-over", 6, 16, Qt::Key_Z, QStringLiteral("10\u00a0km z 3\u00a0p.m. ferry.\r\nLast\u00a0line")},
        {"line-end-deleted", 13, 13, Qt::Key_Backspace,
         QStringLiteral("10\u00a0km north,the 3\u00a0p.m. ferry.\r\nLast\u00a0line")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QLatin1String(c.id);
        store(id, [&](qm::LinkEntity::Fields& f) { f.description = article; });

        LinkEditorViewModel& vm = editor(id);
        QQuickItem* page = show(vm, 900, 1000);
        ASSERT_TRUE(page);
        QQuickItem* content = field(page, "descriptionField");
        ASSERT_TRUE(content);
        focus(content);
        QMetaObject::invokeMethod(content, "select", Q_ARG(int, c.selectFrom), Q_ARG(int, c.selectTo));
        QTest::keyClick(window.get(), c.key);
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        settle(vm);
        qmtest::runDeferredWork();

        EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join(u'|').toStdString();
        EXPECT_EQ(storedBytes(id), c.stored.toUtf8());
        page = nullptr;
        this->page.reset();
        window.reset();
        close(vm);
    }
}

} // namespace
