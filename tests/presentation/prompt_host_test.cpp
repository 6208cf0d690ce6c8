/*
 * Runs the prompt host in a real QML window and checks that what is done in a popup comes back as
 * the answer of the awaited task. A test starts a request and keeps its task, waits until the
 * popup is open, acts on it, and only then runs the task to its result. That order matters:
 * running the task first would wait for an answer nobody has given yet. Further tests go through
 * the prompter that looks up the current host, switch the language while a popup is open, and read
 * the snack bar queue.
 */
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/snack_bar_queue.h"

#include "support/language_switch.h"
#include "support/prompt_window.h"
#include "support/run_task.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The application's prompter in a real window: what the user does in the QML popups reaches the awaiting
// view model as the prompter's answer.
class PromptHostTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test works with a window
    // that did not come up. The two pointers are null until this has run.
    void SetUp() override {
        ASSERT_TRUE(prompts.ready());
        window = prompts.window();
        host = prompts.host();
    }

    // The popup of that name once it is shown.
    QObject* shownPopup(const char* name) {
        // Looked up again on each pass while the event loop runs, because the popup may not exist
        // at the first look and opening can take a while. A timeout is recorded without stopping
        // the test, which is why callers still assert that the pointer is not null.
        QObject* popup = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            popup = window->contentItem()->findChild<QObject*>(name);
            return popup && popup->property("opened").toBool();
        }));
        return popup;
    }

    // Popups keep their rows under their content item, which lives in the window's overlay.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        // Depth first over the visual children, the item itself before its descendants, so the
        // first match wins. findChild follows QObject ownership instead and can miss items that
        // are only placed in the visual tree.
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    // Searches the popup's own objects first, then all items of the window. It emits the button's
    // signal directly, so position and pointer play no part. The assertion leaves only this
    // helper; the calling test goes on and then fails on the answer it expects.
    void click(QObject* popup, const char* button) {
        QObject* item = popup->findChild<QObject*>(button);
        if (!item)
            item = findItem(window->contentItem(), QString::fromLatin1(button));
        ASSERT_TRUE(item) << button;
        QMetaObject::invokeMethod(item, "clicked");
    }

    qmtest::PromptWindow prompts;
    QQuickWindow* window = nullptr;
    PromptHost* host = nullptr;
};

// Each round asks anew on the same host, so this also covers that an answered question leaves room
// for the next one.
TEST_F(PromptHostTest, OnlyTheConfirmButtonAnswersTrue) {
    for (const char* action : {"confirmButton", "cancelButton", "escape"}) {
        SCOPED_TRACE(action);
        QCoro::Task<bool> answer = host->confirm({"Delete link", "Sure?", "Delete", "Cancel", true});
        QObject* dialog = shownPopup("confirmDialog");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->property("title").toString(), "Delete link");
        // Escape is sent as a real key press to the window, since no button stands behind it.
        if (QByteArray(action) == "escape")
            QTest::keyClick(window, Qt::Key_Escape);
        else
            click(dialog, action);
        EXPECT_EQ(qmtest::runTask(std::move(answer)), QByteArray(action) == "confirmButton");
    }
}

// The answer is the zero-based position of the row: sheetChoice1 is "Markdown file" and gives 1.
// Leaving the sheet gives an empty optional, which stays distinct from row 0.
TEST_F(PromptHostTest, ASheetReturnsTheRowChosenOrNothing) {
    QCoro::Task<std::optional<int>> chosen =
        host->chooseInSheet({"Share as", {{"Share as link", "link"}, {"Markdown file", {}}}});
    QObject* sheet = shownPopup("choiceSheet");
    ASSERT_TRUE(sheet);
    click(sheet, "sheetChoice1");
    EXPECT_EQ(qmtest::runTask(std::move(chosen)), std::optional<int>(1));

    QCoro::Task<std::optional<int>> dismissed = host->chooseInSheet({"Share as", {{"Share as link", {}}}});
    ASSERT_TRUE(shownPopup("choiceSheet"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(qmtest::runTask(std::move(dismissed)), std::nullopt);
}

TEST_F(PromptHostTest, AContextMenuRunsTheChosenEntryOnce) {
    // The entries capture these counters by reference, so the counters have to outlive the menu.
    int opened = 0, deleted = 0;
    host->showContextMenu({{"Open", "open_in_new", [&] { ++opened; }}, {"Delete", {}, [&] { ++deleted; }}},
                          QPointF(20, 20));
    QObject* menu = shownPopup("contextMenu");
    ASSERT_TRUE(menu);
    QObject* entry = menu->findChild<QObject*>("menuEntry1");
    ASSERT_TRUE(entry);
    QMetaObject::invokeMethod(entry, "triggered");
    // The action need not have run by the time the trigger returns, so the event loop gets time
    // before the other counter is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return deleted == 1; }));
    EXPECT_EQ(opened, 0);
}

TEST_F(PromptHostTest, TheServicesPrompterAsksTheWindowsHost) {
    // Made before it is used, as the container makes it: it asks whichever host the window holds then.
    CurrentHostPrompter prompter;
    QCoro::Task<bool> answer = prompter.confirm({"Delete link", "Sure?", "Delete", "Cancel", true});
    QObject* dialog = shownPopup("confirmDialog");
    ASSERT_TRUE(dialog);
    click(dialog, "confirmButton");
    EXPECT_TRUE(qmtest::runTask(std::move(answer)));

    QCoro::Task<std::optional<int>> chosen =
        prompter.chooseInSheet({"Share", {{"Copy link", {}}, {"Send by e-mail", {}}}});
    QObject* sheet = shownPopup("choiceSheet");
    ASSERT_TRUE(sheet);
    // Row 0 shows that a chosen first row is a value and is not mistaken for a dismissal.
    click(sheet, "sheetChoice0");
    EXPECT_EQ(qmtest::runTask(std::move(chosen)), std::optional<int>(0));

    prompter.showSnackBar({"Saved", false, {}, {}});
    EXPECT_EQ(host->snackBars()->text(), "Saved");

    // Once the window's host is gone nothing answers: no, dismissed, and the notice is dropped.
    delete host;
    // The fixture's copy of the pointer would dangle after the delete.
    host = nullptr;
    // Fatal, because with a host still current the questions below would open popups that nobody
    // answers.
    ASSERT_EQ(PromptHost::current(), nullptr);
    // No popup is awaited and nothing is clicked: these tasks have to finish by themselves.
    EXPECT_FALSE(qmtest::runTask(prompter.confirm({"Delete link", {}, {}, {}, true})));
    EXPECT_EQ(qmtest::runTask(prompter.chooseInSheet({"Share", {{"Copy link", {}}}})), std::nullopt);
    prompter.showSnackBar({"Dropped", false, {}, {}});
}

// The account's language can arrive while a question or a menu is open: what knows its wording follows, a
// name given as it stands stays.
TEST_F(PromptHostTest, AnOpenQuestionAndMenuAreWordedAgainWhenTheLanguageChanges) {
    // Asks for the current texts at every call, so closures built on it follow a switch. It
    // returns a pointer because a lambda with a deduced return type would copy the object a
    // reference stands for.
    const auto t = [] { return &L10n::instance().current(); };
    qmtest::InterfaceLanguage language;
    // The request is given as a function that fills it in, not as finished strings, so that it can
    // be run again in the new language.
    QCoro::Task<bool> answer = host->confirm(wordedConfirm([t](ConfirmRequest& r) {
        r.title = t()->dialogDeleteLinkTitle();
        r.message = t()->dialogDeleteLinkContent();
        r.confirmLabel = t()->dialogDelete();
        r.cancelLabel = t()->teamSettingsDissolveProgressCancel();
    }));
    QObject* dialog = shownPopup("confirmDialog");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->property("title").toString(), QStringLiteral("Delete Link"));
    for (const char* locale : {"de", "th"}) {
        SCOPED_TRACE(locale);
        language.switchTo(locale);
        // Read straight after the switch without waiting: the open dialog must have its new texts
        // by the time switchTo returns.
        EXPECT_EQ(dialog->property("title").toString(), t()->dialogDeleteLinkTitle());
        EXPECT_EQ(dialog->property("message").toString(), t()->dialogDeleteLinkContent());
        EXPECT_EQ(dialog->property("confirmLabel").toString(), t()->dialogDelete());
        EXPECT_EQ(dialog->property("cancelLabel").toString(), t()->teamSettingsDissolveProgressCancel());
    }
    // The loop compares with the current texts, which would also match if the language had never
    // changed. This comparison with the English title rules that out.
    EXPECT_NE(dialog->property("title").toString(), QStringLiteral("Delete Link"));
    click(dialog, "cancelButton");
    EXPECT_FALSE(qmtest::runTask(std::move(answer)));

    language.switchTo("en");
    int deleted = 0;
    // Entry 0 gets its label from a function and must follow the switch; entry 1 is a fixed string
    // and must keep its text.
    host->showContextMenu({wordedMenuItem([t] { return t()->dialogDelete(); }, {}, [&] { ++deleted; }),
                           {QStringLiteral("Support"), {}, [] {}}},
                          QPointF(20, 20));
    QObject* menu = shownPopup("contextMenu");
    ASSERT_TRUE(menu);
    language.switchTo("fr");
    // Finds the entry anew on each call, as its item may be replaced when the labels change. While
    // there is none, the empty string keeps the wait below going.
    const auto shownLabel = [&](const char* entry) {
        QObject* item = menu->findChild<QObject*>(entry);
        if (!item)
            item = findItem(window->contentItem(), QString::fromLatin1(entry));
        return item ? item->property("text").toString() : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownLabel("menuEntry0") == t()->dialogDelete(); }))
        << shownLabel("menuEntry0").toStdString();
    EXPECT_NE(shownLabel("menuEntry0"), QStringLiteral("Delete"));
    EXPECT_EQ(shownLabel("menuEntry1"), QStringLiteral("Support"));
    // The entries still run their actions.
    QObject* entry = menu->findChild<QObject*>("menuEntry0");
    // Looked up after the switch, so the action is triggered on the entry as it now stands.
    if (!entry)
        entry = findItem(window->contentItem(), QStringLiteral("menuEntry0"));
    ASSERT_TRUE(entry);
    QMetaObject::invokeMethod(entry, "triggered");
    EXPECT_TRUE(QTest::qWaitFor([&] { return deleted == 1; }));
}

// The same holds for a bottom sheet: its title and the rows that know their wording follow, a name stays, and
// the row chosen after the change is still the one answered.
TEST_F(PromptHostTest, AnOpenSheetIsWordedAgainWhenTheLanguageChanges) {
    const auto t = [] { return &L10n::instance().current(); };
    qmtest::InterfaceLanguage language;
    // Rows 0 and 2 take their text from functions, with the fixed name between them, so a mix-up
    // of rows during rewording would show.
    QCoro::Task<std::optional<int>> chosen = host->chooseInSheet(
        wordedSheet([t] { return t()->actionShare(); },
                    {wordedChoice([t] { return t()->shareSheetCopyLink(); }, QStringLiteral("content_copy")),
                     {QStringLiteral("Support"), {}},
                     wordedChoice([t] { return t()->shareSheetSendEmail(); })}));
    QObject* sheet = shownPopup("choiceSheet");
    ASSERT_TRUE(sheet);
    const auto shown = [&](const char* name) {
        QQuickItem* item = findItem(window->contentItem(), QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    };
    ASSERT_EQ(shown("sheetTitle"), QStringLiteral("Share"));
    ASSERT_EQ(shown("sheetChoice0"), QStringLiteral("Copy link"));
    for (const char* locale : {"de", "th"}) {
        SCOPED_TRACE(locale);
        language.switchTo(locale);
        // Only the first row is waited for; the title and the other rows must be right by then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown("sheetChoice0") == t()->shareSheetCopyLink(); }))
            << shown("sheetChoice0").toStdString();
        EXPECT_EQ(shown("sheetTitle"), t()->actionShare());
        EXPECT_EQ(shown("sheetChoice1"), QStringLiteral("Support"));
        EXPECT_EQ(shown("sheetChoice2"), t()->shareSheetSendEmail());
    }
    EXPECT_NE(shown("sheetTitle"), QStringLiteral("Share"));
    EXPECT_NE(shown("sheetChoice2"), QStringLiteral("Send by e-mail"));
    // Two language changes later, the third row still has to answer with its position, 2.
    click(sheet, "sheetChoice2");
    EXPECT_EQ(qmtest::runTask(std::move(chosen)), std::optional<int>(2));
}

// The first notice is shown at once and the second waits behind it, although its flag differs. The
// pending count covers only those waiting, hence 1 and not 2.
TEST_F(PromptHostTest, SnackBarsGoToTheWindowsQueue) {
    host->showSnackBar({"Saved", false, {}, {}});
    host->showSnackBar({"Second", true, {}, {}});
    EXPECT_EQ(host->snackBars()->text(), "Saved");
    EXPECT_EQ(host->snackBars()->pendingCount(), 1);
}

} // namespace
