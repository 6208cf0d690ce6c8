#include "presentation/base/prompt_host.h"
#include "presentation/base/snack_bar_queue.h"

#include "support/run_task.h"

#include <QDir>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QQuickStyle>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "l10n/l10n.h"

using namespace qm;

namespace {

// The application's prompter in a real window: what the user does in the QML popups reaches the awaiting
// view model as the prompter's answer.
class PromptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's style: its file dialog draws the Material variant of Qt's own implementation.
        static const bool styled = (QQuickStyle::setStyle(QStringLiteral("Material")), true);
        Q_UNUSED(styled);
        engine.addImportPath("qrc:/qt/qml");
        engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow { width: 800; height: 600; visible: true; PromptHost { objectName: "host"; anchors.fill: parent } }
)");
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        host = window->findChild<PromptHost*>("host");
        ASSERT_TRUE(host);
        ASSERT_EQ(PromptHost::current(), host);
    }

    // The popup of that name once it is shown.
    QObject* shownPopup(const char* name) {
        QObject* popup = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            popup = window->contentItem()->findChild<QObject*>(name);
            return popup && popup->property("opened").toBool();
        }));
        return popup;
    }

    // Popups keep their rows under their content item, which lives in the window's overlay.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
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

    void click(QObject* popup, const char* button) {
        QObject* item = popup->findChild<QObject*>(button);
        if (!item)
            item = findItem(window->contentItem(), QString::fromLatin1(button));
        ASSERT_TRUE(item) << button;
        QMetaObject::invokeMethod(item, "clicked");
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    PromptHost* host = nullptr;
};

TEST_F(PromptHostTest, OnlyTheConfirmButtonAnswersTrue) {
    for (const char* action : {"confirmButton", "cancelButton", "escape"}) {
        SCOPED_TRACE(action);
        QCoro::Task<bool> answer = host->confirm({"Delete link", "Sure?", "Delete", "Cancel", true});
        QObject* dialog = shownPopup("confirmDialog");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->property("title").toString(), "Delete link");
        if (QByteArray(action) == "escape")
            QTest::keyClick(window, Qt::Key_Escape);
        else
            click(dialog, action);
        EXPECT_EQ(qmtest::runTask(std::move(answer)), QByteArray(action) == "confirmButton");
    }
}

TEST_F(PromptHostTest, ASheetReturnsTheRowChosenOrNothing) {
    QCoro::Task<std::optional<int>> chosen = host->chooseInSheet("Share as", {{"Share as link", "link"}, {"Markdown file", {}}});
    QObject* sheet = shownPopup("choiceSheet");
    ASSERT_TRUE(sheet);
    click(sheet, "sheetChoice1");
    EXPECT_EQ(qmtest::runTask(std::move(chosen)), std::optional<int>(1));

    QCoro::Task<std::optional<int>> dismissed = host->chooseInSheet("Share as", {{"Share as link", {}}});
    ASSERT_TRUE(shownPopup("choiceSheet"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(qmtest::runTask(std::move(dismissed)), std::nullopt);
}

TEST_F(PromptHostTest, AContextMenuRunsTheChosenEntryOnce) {
    int opened = 0, deleted = 0;
    host->showContextMenu({{"Open", "open_in_new", [&] { ++opened; }}, {"Delete", {}, [&] { ++deleted; }}},
                          QPointF(20, 20));
    QObject* menu = shownPopup("contextMenu");
    ASSERT_TRUE(menu);
    QObject* entry = menu->findChild<QObject*>("menuEntry1");
    ASSERT_TRUE(entry);
    QMetaObject::invokeMethod(entry, "triggered");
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

    QCoro::Task<std::optional<int>> chosen = prompter.chooseInSheet("Share", {{"Copy link", {}}, {"Send by e-mail", {}}});
    QObject* sheet = shownPopup("choiceSheet");
    ASSERT_TRUE(sheet);
    click(sheet, "sheetChoice0");
    EXPECT_EQ(qmtest::runTask(std::move(chosen)), std::optional<int>(0));

    prompter.showSnackBar({"Saved", false, {}, {}});
    EXPECT_EQ(host->snackBars()->text(), "Saved");

    // Once the window's host is gone nothing answers: no, dismissed, and the notice is dropped.
    delete host;
    host = nullptr;
    ASSERT_EQ(PromptHost::current(), nullptr);
    EXPECT_FALSE(qmtest::runTask(prompter.confirm({"Delete link", {}, {}, {}, true})));
    EXPECT_EQ(qmtest::runTask(prompter.chooseInSheet("Share", {{"Copy link", {}}})), std::nullopt);
    prompter.showSnackBar({"Dropped", false, {}, {}});
}

// Every kind of file dialog the program opens (choosing a file to upload or import, saving an export or a
// shared file) must load Qt's own dialog on this machine, and cancelling it answers nothing.
TEST_F(PromptHostTest, EveryFileDialogKindLoadsAndCancelsToNothing) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QCoro::Task<std::optional<QString>> picked =
            host->pickFile("Choose", {"JSON (*.json)"}, save, save ? "links.json" : QString());
        QObject* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window->contentItem()->findChild<QObject*>("filePrompt");
            return dialog && dialog->property("visible").toBool();
        })) << "dialog " << (dialog ? "made" : "missing") << "; notice: " << host->snackBars()->text().toStdString();
        EXPECT_EQ(dialog->property("title").toString(), "Choose");
        EXPECT_TRUE(host->snackBars()->text().isEmpty());
        QMetaObject::invokeMethod(dialog, "reject");
        EXPECT_EQ(qmtest::runTask(std::move(picked)), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->contentItem()->findChild<QObject*>("filePrompt"); }));
    }
}

// A machine without a module the dialog needs: the dialog reports itself unavailable instead of ending the
// program. Runs in a process of its own, before any file dialog has loaded the module.
TEST(PromptHostFileDialog, AMissingDialogModuleIsAnErrorNotACrash) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The system's QML modules, less the one the dialog's folder view imports.
    QTemporaryDir imports;
    ASSERT_TRUE(imports.isValid());
    const QDir system(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    for (const QString& entry : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry != QLatin1String("Qt"))
            QFile::link(system.filePath(entry), imports.filePath(entry));
    }
    const QDir labs(system.filePath(QStringLiteral("Qt/labs")));
    ASSERT_TRUE(QDir(imports.path()).mkpath(QStringLiteral("Qt/labs")));
    for (const QString& entry : labs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry != QLatin1String("folderlistmodel"))
            QFile::link(labs.filePath(entry), imports.filePath(QStringLiteral("Qt/labs/") + entry));
    }
    QQmlApplicationEngine engine;
    engine.setImportPathList({imports.path(), QStringLiteral("qrc:/qt/qml"), QStringLiteral("qrc:/qt-project.org/imports")});
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow { width: 800; height: 600; visible: true; PromptHost { objectName: "host"; anchors.fill: parent } }
)");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* host = window->findChild<PromptHost*>("host");
    ASSERT_TRUE(host);

    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        host->snackBars()->dismiss();
        EXPECT_EQ(qmtest::runTask(host->pickFile("Choose", {}, save, QStringLiteral("links.json"))), std::nullopt);
        EXPECT_EQ(host->snackBars()->text(), L10n::instance().text(QStringLiteral("fileDialogUnavailable")));
        EXPECT_TRUE(host->snackBars()->isError());
    }
}

TEST_F(PromptHostTest, SnackBarsGoToTheWindowsQueue) {
    host->showSnackBar({"Saved", false, {}, {}});
    host->showSnackBar({"Second", true, {}, {}});
    EXPECT_EQ(host->snackBars()->text(), "Saved");
    EXPECT_EQ(host->snackBars()->pendingCount(), 1);
}

} // namespace
