// The desktop's file dialogs as the platform actions open them, in a window: the platform here offers no dialog
// of its own, so the program's dialog answers from what is typed and clicked in it.
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/file_chooser.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/snack_bar_queue.h"

#include "support/prompt_window.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

using namespace qm;

namespace {

QString text(const char* key) {
    return L10n::instance().text(QString::fromLatin1(key));
}

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
}

// A folder nobody may write to while it lives. Permissions stop a user; root writes past them, but not into a
// folder marked immutable, where a file system keeps that mark.
class LockedFolder {
public:
    explicit LockedFolder(QString path) : m_path(std::move(path)) {
        m_root = ::geteuid() == 0;
        m_locked = m_root ? setImmutable(true)
                          : QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ~LockedFolder() {
        if (!m_locked)
            return;
        if (m_root)
            setImmutable(false);
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool locked() const { return m_locked; }

private:
    bool setImmutable(bool on) const {
#ifdef Q_OS_LINUX
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
#else
        Q_UNUSED(on)
        return false;
#endif
    }

    QString m_path;
    bool m_root = false;
    bool m_locked = false;
};

class PromptHostFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.ready());
        // Every test starts as a fresh run of the program: no folder used yet.
        FileChooser::rememberFolder({});
        home = QDir::cleanPath(QDir::homePath());
    }
    void TearDown() override { L10n::instance().setLocale(QLocale(QStringLiteral("en"))); }

    QCoro::Task<std::optional<QString>> save(const QString& suggested = QStringLiteral("links.json")) {
        return window.host()->pickFile(QStringLiteral("Export links"), {QStringLiteral("JSON (*.json)")}, true,
                                       suggested);
    }
    QCoro::Task<std::optional<QString>> open() {
        return window.host()->pickFile(QStringLiteral("Choose JSON file"), {QStringLiteral("JSON (*.json)")}, false,
                                       {});
    }

    qmtest::PromptWindow window;
    QString home;
};

// Each kind opens the program's dialog in the home folder (this home has no documents folder) with its texts
// in the person's language, and a cancel, by button or Escape, answers nothing and says nothing.
TEST_F(PromptHostFileDialogTest, EachKindOpensAtHomeInThePersonsLanguageAndACancelAnswersNothing) {
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    for (const bool saving : {true, false}) {
        for (const char* how : {"cancelButton", "escape"}) {
            SCOPED_TRACE(std::string(saving ? "save, " : "open, ") + how);
            QCoro::Task<std::optional<QString>> picked = saving ? save() : open();
            ASSERT_TRUE(window.fileDialog());
            EXPECT_EQ(window.fileDialogFolder(), home);
            EXPECT_EQ(window.fileName(), saving ? QStringLiteral("links.json") : QString());
            QQuickItem* accept = window.item(QStringLiteral("acceptButton"));
            ASSERT_TRUE(accept);
            EXPECT_EQ(accept->property("text").toString(), saving ? QStringLiteral("Speichern") : QStringLiteral("Öffnen"));
            EXPECT_EQ(window.item(QStringLiteral("cancelButton"))->property("text").toString(),
                      QStringLiteral("Abbrechen"));
            if (QByteArray(how) == "escape")
                window.pressEscape();
            else
                ASSERT_TRUE(window.click(QStringLiteral("cancelButton")));
            EXPECT_EQ(qmtest::runTask(std::move(picked)), std::nullopt);
            EXPECT_TRUE(window.popupGone("filePrompt"));
            EXPECT_TRUE(window.takeNotices().isEmpty());
        }
    }
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/links.json")));
}

// What the person types is a name in the folder shown: the suggested name changed or typed over, a name
// without its extension, a folder and a name in it, a folder alone (which opens).
TEST_F(PromptHostFileDialogTest, ATypedNameIsSavedInTheFolderShown) {
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Reports")));
    const struct {
        const char* typed;
        bool append;
        const char* answer;
    } cases[] = {
        {"audit-export.json", false, "audit-export.json"},
        {"-mine", true, "links.json-mine"},
        {"audit-export", false, "audit-export.json"},
        {"Reports/audit", false, "Reports/audit.json"},
        {"./Reports/../second.json", false, "second.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FileChooser::rememberFolder({});
        QCoro::Task<std::optional<QString>> picked = save();
        ASSERT_TRUE(window.fileDialog());
        if (c.append)
            window.appendToFileName(QString::fromUtf8(c.typed));
        else
            window.retypeFileName(QString::fromUtf8(c.typed));
        window.pressEnter();
        EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + u'/' + QString::fromUtf8(c.answer)));
        EXPECT_TRUE(window.takeNotices().isEmpty());
    }

    // A folder's name opens the folder and keeps the dialog open; the file saved there makes it the folder
    // the next dialog opens in.
    QCoro::Task<std::optional<QString>> picked = save();
    ASSERT_TRUE(window.fileDialog());
    window.retypeFileName(QStringLiteral("Reports"));
    window.pressEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.fileDialogFolder() == home + QStringLiteral("/Reports"); }));
    window.retypeFileName(QStringLiteral("weekly.json"));
    ASSERT_TRUE(window.click(QStringLiteral("acceptButton")));
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + QStringLiteral("/Reports/weekly.json")));
    QCoro::Task<std::optional<QString>> next = open();
    ASSERT_TRUE(window.fileDialog());
    EXPECT_EQ(window.fileDialogFolder(), home + QStringLiteral("/Reports"));
    window.pressEscape();
    EXPECT_EQ(qmtest::runTask(std::move(next)), std::nullopt);
}

// The save dialog opens with the suggested name's part before its extension selected, and what the person
// types replaces only that part: a folder path or a folder's name opens that folder and chooses nothing (never
// a hidden ".json" in it, nor "Backups.json" beside it), a name gets the extension, a name typed with it keeps
// it once, and the extension alone is refused with a sentence.
TEST_F(PromptHostFileDialogTest, WhatIsTypedOverTheSuggestedNamesSelectionIsTakenAsMeant) {
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Backups")));
    const QString backups = home + QStringLiteral("/Backups");
    const struct {
        const char* typed;
        const char* field;  // what the field then holds
        const char* answer; // null: the folder Backups opens
    } cases[] = {
        {"~/Backups/", "~/Backups/.json", nullptr},
        {"Backups", "Backups.json", nullptr},
        {"mine", "mine.json", "mine.json"},
        {"mine.json", "mine.json.json", "mine.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FileChooser::rememberFolder({});
        QCoro::Task<std::optional<QString>> picked = save();
        ASSERT_TRUE(window.fileDialog());
        window.typeFileName(QString::fromUtf8(c.typed));
        EXPECT_EQ(window.fileName(), QString::fromUtf8(c.field));
        window.pressEnter();
        if (c.answer) {
            EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + u'/' + QString::fromUtf8(c.answer)));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.fileDialogFolder() == backups; }));
        ASSERT_TRUE(window.fileDialog()) << "still open: nothing was chosen";
        EXPECT_EQ(window.fileName(), QString());
        EXPECT_EQ(window.item(QStringLiteral("fileError"))->property("text").toString(), QString());
        // The name typed now is saved in that folder.
        window.typeFileName(QStringLiteral("weekly"));
        window.pressEnter();
        EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(backups + QStringLiteral("/weekly.json")));
    }

    // The suggested name's part deleted: the extension alone is no name.
    QCoro::Task<std::optional<QString>> picked = save();
    ASSERT_TRUE(window.fileDialog());
    QTest::keyClick(window.window(), Qt::Key_Delete);
    ASSERT_EQ(window.fileName(), QStringLiteral(".json"));
    window.pressEnter();
    QQuickItem* error = window.item(QStringLiteral("fileError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }));
    EXPECT_EQ(error->property("text").toString(), L10n::instance().current().fileDialogNameMissing());
    ASSERT_TRUE(window.fileDialog()) << "still open";
    window.pressEscape();
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::nullopt);
}

// A whole file name typed or pasted with its extension is that file, also where a folder of its stem exists:
// the extension counts as left over from the suggested name only while it is the untouched end of the field.
TEST_F(PromptHostFileDialogTest, AWholeNameTypedOrPastedWithItsExtensionIsSavedBesideAFolderOfItsStem) {
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("notes")));
    const QStringList json{QStringLiteral("JSON (*.json)")};
    const QStringList markdown{QStringLiteral("Markdown (*.md)")};
    const struct {
        const char* name;
        bool pasted;
        QStringList filters;
        const char* suggested;
        const char* saved; // in the home folder
    } cases[] = {
        {"~/notes.json", false, json, "links.json", "notes.json"},
        {"notes.json", false, json, "links.json", "notes.json"},
        {"~/notes.json", true, json, "links.json", "notes.json"},
        {"notes.json", true, json, "links.json", "notes.json"},
        {"~/notes.md", true, markdown, "Reading list.md", "notes.md"},
        {"~/notes.md", false, markdown, "Reading list.md", "notes.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.pasted ? " pasted" : " typed"));
        FileChooser::rememberFolder({});
        QCoro::Task<std::optional<QString>> picked =
            window.host()->pickFile(QStringLiteral("Save as"), c.filters, true, QString::fromUtf8(c.suggested));
        ASSERT_TRUE(window.fileDialog());
        if (c.pasted)
            window.pasteOverFileName(QString::fromUtf8(c.name));
        else
            window.retypeFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(window.fileName(), QString::fromUtf8(c.name));
        window.pressEnter();
        const bool closed = window.popupGone("filePrompt");
        if (!closed)
            window.pressEscape();
        EXPECT_TRUE(closed) << "the folder of that stem opened instead";
        EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + u'/' + QString::fromUtf8(c.saved)));
    }

    // The stem typed over the suggested name's selection, its extension untouched: that folder opens.
    FileChooser::rememberFolder({});
    QCoro::Task<std::optional<QString>> picked = save();
    ASSERT_TRUE(window.fileDialog());
    window.typeFileName(QStringLiteral("notes"));
    EXPECT_EQ(window.fileName(), QStringLiteral("notes.json"));
    window.pressEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.fileDialogFolder() == home + QStringLiteral("/notes"); }));
    window.pressEscape();
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::nullopt);
}

// The open dialog finds a file by the name the save dialog was given, without the extension it added.
TEST_F(PromptHostFileDialogTest, OpeningFindsAFileByItsNameWithoutTheExtension) {
    ASSERT_TRUE(touch(home + QStringLiteral("/audit-export.json")));
    QCoro::Task<std::optional<QString>> picked = open();
    ASSERT_TRUE(window.fileDialog());
    window.retypeFileName(QStringLiteral("audit-export"));
    window.pressEnter();
    const bool chosen = window.popupGone("filePrompt");
    if (!chosen)
        window.pressEscape();
    EXPECT_TRUE(chosen) << window.item(QStringLiteral("fileError"))->property("text").toString().toStdString();
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + QStringLiteral("/audit-export.json")));
}

// A folder that cannot be written to was chosen to save in: the save there fails, and the next save dialog
// starts where a save can work. An open dialog still starts there.
TEST_F(PromptHostFileDialogTest, TheNextSaveDialogDoesNotStartInAFolderThatCannotBeWrittenTo) {
    const QString locked = home + QStringLiteral("/Locked");
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Locked")));
    const LockedFolder lock(locked);
    if (!lock.locked())
        GTEST_SKIP() << "this file system keeps no immutable mark, and root writes into any other folder";
    ASSERT_FALSE(QFileInfo(locked).isWritable());
    ASSERT_FALSE(touch(locked + QStringLiteral("/probe.json"))) << "the save there fails";
    QCoro::Task<std::optional<QString>> picked = save();
    ASSERT_TRUE(window.fileDialog());
    window.retypeFileName(QStringLiteral("Locked/links.json"));
    window.pressEnter();
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(locked + QStringLiteral("/links.json")));

    QCoro::Task<std::optional<QString>> next = save();
    ASSERT_TRUE(window.fileDialog());
    EXPECT_EQ(window.fileDialogFolder(), home);
    window.pressEscape();
    EXPECT_EQ(qmtest::runTask(std::move(next)), std::nullopt);
    QCoro::Task<std::optional<QString>> reading = open();
    ASSERT_TRUE(window.fileDialog());
    EXPECT_EQ(window.fileDialogFolder(), locked);
    window.pressEscape();
    EXPECT_EQ(qmtest::runTask(std::move(reading)), std::nullopt);
}

TEST_F(PromptHostFileDialogTest, SavingOverAFileAsksFirst) {
    ASSERT_TRUE(touch(home + QStringLiteral("/links.json")));
    QCoro::Task<std::optional<QString>> picked = save();
    ASSERT_TRUE(window.fileDialog());
    window.pressEnter();
    ASSERT_TRUE(window.shownPopup("confirmDialog"));
    ASSERT_TRUE(window.click(QStringLiteral("cancelButton")));
    ASSERT_TRUE(window.popupGone("confirmDialog"));
    // Declined: the dialog is still there to choose another name.
    ASSERT_TRUE(window.fileDialog());
    window.pressEnter();
    ASSERT_TRUE(window.shownPopup("confirmDialog"));
    ASSERT_TRUE(window.click(QStringLiteral("confirmButton")));
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + QStringLiteral("/links.json")));
}

// The pointer rests on the up button (its tip shows) when Enter asks whether to replace a file; the question
// is answered by a click, and the pointer then moves over the dialog away from the button: the button shows
// neither its hover nor its tip over the title.
TEST_F(PromptHostFileDialogTest, TheUpButtonShowsNoHoverOrTipOnceTheReplaceQuestionIsAnsweredElsewhere) {
    ASSERT_TRUE(touch(home + QStringLiteral("/links.json")));
    QCoro::Task<std::optional<QString>> picked = save();
    ASSERT_TRUE(window.fileDialog());
    QQuickItem* up = window.item(QStringLiteral("folderUpButton"));
    ASSERT_TRUE(up);
    const QString tip = L10n::instance().current().fileDialogUp();
    // The tip, wherever the overlay holds it, while it is shown.
    const auto tipShown = [&] {
        QList<QQuickItem*> items{window.window()->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeLast();
            if (item->isVisible() && item->property("text").toString() == tip && item->opacity() > 0)
                return true;
            items += item->childItems();
        }
        return false;
    };
    QTest::mouseMove(window.window(), up->mapToScene(QPointF(up->width() / 2, up->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tipShown(); }));

    window.pressEnter();
    ASSERT_TRUE(window.shownPopup("confirmDialog"));
    ASSERT_TRUE(window.click(QStringLiteral("cancelButton")));
    ASSERT_TRUE(window.popupGone("confirmDialog"));
    ASSERT_TRUE(window.fileDialog()) << "declined: the dialog is still there";
    QQuickItem* list = window.item(QStringLiteral("fileListArea"));
    ASSERT_TRUE(list);
    QTest::mouseMove(window.window(), list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
    QTest::mouseMove(window.window(), list->mapToScene(QPointF(list->width() / 3, list->height() / 3)).toPoint());
    // Longer than the tip's delay.
    QTest::qWait(900);
    EXPECT_FALSE(tipShown());
    QQuickItem* background = qvariant_cast<QQuickItem*>(up->property("background"));
    ASSERT_TRUE(background);
    EXPECT_EQ(background->opacity(), 0) << "the button still looks hovered";

    // A pointer that comes back to the button brings its tip again.
    QTest::mouseMove(window.window(), up->mapToScene(QPointF(up->width() / 2, up->height() / 2)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tipShown(); }));
    window.pressEscape();
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::nullopt);
}

TEST_F(PromptHostFileDialogTest, OpeningTakesAFileOfTheFolderShownAndRefusesANameThatIsNotThere) {
    ASSERT_TRUE(touch(home + QStringLiteral("/b.json")));
    ASSERT_TRUE(touch(home + QStringLiteral("/a.json")));
    ASSERT_TRUE(touch(home + QStringLiteral("/notes.txt")));
    QCoro::Task<std::optional<QString>> picked = open();
    ASSERT_TRUE(window.fileDialog());
    // Only the files the filter asks for are listed, in order.
    EXPECT_TRUE(window.item(QStringLiteral("fileRow1")));
    EXPECT_FALSE(window.item(QStringLiteral("fileRow2")));
    window.retypeFileName(QStringLiteral("missing.json"));
    window.pressEnter();
    QQuickItem* error = window.item(QStringLiteral("fileError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }));
    EXPECT_EQ(error->property("text").toString(), L10n::instance().current().fileDialogNoSuchFile(QStringLiteral("missing.json")));
    ASSERT_TRUE(window.fileDialog());
    // A click on a row puts its name in the field; the open button takes it.
    ASSERT_TRUE(window.click(QStringLiteral("fileRow1")));
    EXPECT_EQ(window.fileName(), QStringLiteral("b.json"));
    ASSERT_TRUE(window.click(QStringLiteral("acceptButton")));
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(home + QStringLiteral("/b.json")));
}

// A double click opens a folder row and chooses a file row; the list the click came from is replaced meanwhile.
TEST_F(PromptHostFileDialogTest, ADoubleClickOpensAFolderAndChoosesAFile) {
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Backups/Older")));
    ASSERT_TRUE(touch(home + QStringLiteral("/Backups/reading-list.json")));
    QCoro::Task<std::optional<QString>> picked = open();
    ASSERT_TRUE(window.fileDialog());
    ASSERT_TRUE(window.doubleClick(QStringLiteral("fileRow0")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.fileDialogFolder() == home + QStringLiteral("/Backups"); }));
    // The folder comes first, the file second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.item(QStringLiteral("fileRow1")) != nullptr; }));
    ASSERT_TRUE(window.doubleClick(QStringLiteral("fileRow1")));
    EXPECT_EQ(qmtest::runTask(std::move(picked)),
              std::optional<QString>(home + QStringLiteral("/Backups/reading-list.json")));
    EXPECT_TRUE(window.popupGone("filePrompt"));
}

// A dialog that answers with something that is not a local file (a network location, a bare name) has not
// been cancelled: the person is told, and nothing is written anywhere.
TEST_F(PromptHostFileDialogTest, AnAnswerThatIsNotALocalFileIsToldAbout) {
    const QVariant answers[] = {QVariant(QUrl(QStringLiteral("sftp://files.example/links.json"))),
                                QVariant(QUrl(QStringLiteral("links.json"))), QVariant(QStringLiteral("links.json"))};
    for (const QVariant& answer : answers) {
        SCOPED_TRACE(answer.toString().toStdString());
        QCoro::Task<std::optional<QString>> picked = save();
        QObject* dialog = window.fileDialog();
        ASSERT_TRUE(dialog);
        QMetaObject::invokeMethod(dialog, "resolved", Q_ARG(QVariant, answer));
        EXPECT_EQ(qmtest::runTask(std::move(picked)), std::nullopt);
        EXPECT_TRUE(window.popupGone("filePrompt"));
        EXPECT_EQ(window.takeNotices(), QStringList{text("fileDialogNotLocal")});
        EXPECT_TRUE(window.host()->snackBars()->text().isEmpty());
    }
}

// A machine without the module of the platform's dialogs (nor the folder model Qt's own dialog needs) still
// gets the program's dialog. Runs in a process of its own, before any dialog has loaded either module.
TEST(PromptHostFileDialogAlone, WithoutThePlatformDialogModulesTheProgramsDialogOpens) {
    FileChooser::rememberFolder({});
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
        if (entry != QLatin1String("folderlistmodel") && entry != QLatin1String("platform"))
            QFile::link(labs.filePath(entry), imports.filePath(QStringLiteral("Qt/labs/") + entry));
    }
    qmtest::PromptWindow window({imports.path()});
    ASSERT_TRUE(window.ready());
    QCoro::Task<std::optional<QString>> picked =
        window.host()->pickFile(QStringLiteral("Export links"), {}, true, QStringLiteral("links.json"));
    ASSERT_TRUE(window.fileDialog());
    window.pressEnter();
    EXPECT_EQ(qmtest::runTask(std::move(picked)), std::optional<QString>(QDir::cleanPath(QDir::homePath()) + QStringLiteral("/links.json")));
    EXPECT_TRUE(window.takeNotices().isEmpty());
}

} // namespace
