/*
 * Exercises DesktopShareSheet from the offered rows to the outcome: text on the clipboard, a
 * mailto address launched, or a file written where the user chose. The fixture cases run on
 * scripted fakes, where answers are queued first, the task is run to its end and the recorded
 * calls are then inspected. The later cases use a real prompt window, so there the task is started
 * and kept, the popup or file dialog is operated while it is pending, and only then is its result
 * awaited.
 */
#include "presentation/helpers/desktop_share_sheet.h"

#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/file_chooser.h"
#include "presentation/base/prompt_host.h"
#include "support/language_switch.h"
#include "support/prompt_window.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Members are constructed in the order declared and destroyed in reverse. The sheet is built from
// the two fakes, so it has to stay below them.
class DesktopShareSheetTest : public ::testing::Test {
protected:
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    DesktopShareSheet sheet{prompter, platform};
};

TEST_F(DesktopShareSheetTest, ATextIsCopiedOrMailed) {
    // An answer is the index of the row to choose. With a caption the first row copies and the
    // second one mails.
    prompter.sheetAnswers = {0};
    EXPECT_EQ(qmtest::runTask(sheet.shareText("Title\nhttps://example.com/a", "Title", {})),
              ShareSheetResult::success);
    EXPECT_EQ(platform.clipboard, "Title\nhttps://example.com/a");
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{"Copied to clipboard"}); // the copy is confirmed
    ASSERT_EQ(prompter.sheets.size(), 1);
    ASSERT_EQ(prompter.sheets[0].size(), 2);
    EXPECT_EQ(prompter.sheets[0][0].label, "Copy link");
    EXPECT_EQ(prompter.sheets[0][1].label, "Send by e-mail");

    prompter.sheetAnswers = {1};
    // The text holds &, ? and =, which have a meaning of their own in a mailto query. Left
    // unencoded, the body would be cut at its first & and the rest read as further query items.
    EXPECT_EQ(qmtest::runTask(sheet.shareText("A & B?\nhttps://example.com/?x=1&y=2", "A & B", {})),
              ShareSheetResult::success);
    ASSERT_EQ(platform.launched.size(), 1);
    const QUrl mail = platform.launched[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    const QUrlQuery query(mail);
    // FullyDecoded undoes the percent encoding, so the comparison is with the text as it was
    // handed in.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "A & B");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "A & B?\nhttps://example.com/?x=1&y=2");
    EXPECT_EQ(prompter.snackBars.size(), 1); // the mail program says nothing from here
}

TEST_F(DesktopShareSheetTest, ADismissedSheetSharesNothing) {
    // No answer is queued for the sheet here, and the fake's reply to that counts as a dismissal.
    EXPECT_EQ(qmtest::runTask(sheet.shareText("t", "s", {})), ShareSheetResult::dismissed);
    EXPECT_TRUE(platform.clipboard.isEmpty());
    EXPECT_TRUE(platform.launched.isEmpty());
}

TEST_F(DesktopShareSheetTest, OnlyWebAndMailAddressesAreOpened) {
    EXPECT_TRUE(qmtest::runTask(sheet.openExternalUrl(QUrl("https://example.com"))));
    EXPECT_TRUE(qmtest::runTask(sheet.openExternalUrl(QUrl("mailto:?subject=x"))));
    EXPECT_FALSE(qmtest::runTask(sheet.openExternalUrl(QUrl("file:///etc/passwd"))));
    EXPECT_FALSE(qmtest::runTask(sheet.openExternalUrl(QUrl("javascript:alert(1)"))));
    // Two of the four addresses got through, so a refused one is stopped before the platform is
    // asked and not just reported as false.
    EXPECT_EQ(platform.launched.size(), 2);
}

TEST_F(DesktopShareSheetTest, AFileIsSavedWhereTheUserChose) {
    QTemporaryDir dir;
    const QString source = dir.filePath("report.pdf");
    {
        // The inner block closes the file at its end, which flushes the bytes before the sheet
        // reads them.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    const QString target = dir.filePath("saved.pdf");
    {
        // QFile::copy refuses a target that exists, so a plain copy would fail here and leave
        // "old" in place.
        QFile f(target); // an older file the dialog agreed to replace
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Without a caption the sheet offers only "Save as...".
    prompter.sheetAnswers = {0};
    // Where the scripted save dialog says the file should go. Without a caption the copy and mail
    // rows are missing, so "Save as" is row 0 and not row 2.
    platform.saveAnswers = {target};
    EXPECT_EQ(qmtest::runTask(sheet.shareFiles({{source, "application/pdf"}}, {})), ShareSheetResult::success);
    ASSERT_EQ(prompter.sheets[0].size(), 1);
    EXPECT_EQ(prompter.sheets[0][0].label, "Save as\u2026");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compares the whole content, so bytes left over from the older file would show up as well.
    EXPECT_EQ(saved.readAll(), "%PDF-1.4");

    // A cancelled save dialog is a dismissal.
    prompter.sheetAnswers = {2};
    // The caption brings back the copy and mail rows, which puts saving at index 2. No further
    // path was queued for the save dialog, and that stands for the cancel.
    EXPECT_EQ(qmtest::runTask(sheet.shareFiles({{source, "application/pdf"}}, "caption")),
              ShareSheetResult::dismissed);
}

TEST_F(DesktopShareSheetTest, BytesAreWrittenToTheChosenFileOrNowhere) {
    QTemporaryDir dir;
    // One answer for each save dialog, used in order: a path for the first call, nullopt for the
    // cancelled second one.
    platform.saveAnswers = {dir.filePath("notes.md"), std::nullopt};
    qmtest::runTask(sheet.saveFile("# Notes", "notes.md"));
    QFile written(dir.filePath("notes.md"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "# Notes");
    qmtest::runTask(sheet.saveFile("ignored", "other.md"));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.md")));
}

// The account's language can arrive while the share sheet is open: its title and rows read in the new
// language, and the row chosen then still does what it says.
TEST(DesktopShareSheetWording, TheOpenSheetFollowsAChangeOfLanguage) {
    qmtest::PromptWindow window;
    ASSERT_TRUE(window.ready());
    qmtest::InterfaceLanguage language;
    CurrentHostPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    DesktopShareSheet sheet(prompter, platform);
    // Asks for the current texts on each call. A reference taken once, before the switch, might go
    // on pointing at the wording of the old language.
    const auto t = [] { return &L10n::instance().current(); };
    // Gives an empty string when the item is not there, so a missing row fails the comparison
    // instead of dereferencing null.
    const auto shown = [&](const char* name) {
        QQuickItem* item = window.item(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    };

    // The task is kept and not yet awaited: the sheet has to stay open while the language changes
    // beneath it.
    QCoro::Task<ShareSheetResult> shared =
        sheet.shareFiles({{qmtest::tempRoot() + QStringLiteral("/a.pdf"), QStringLiteral("application/pdf")}},
                         QStringLiteral("Notes\nhttps://example.com/a"));
    ASSERT_TRUE(window.shownPopup("choiceSheet"));
    // Fixes the English wording first, so that the checks after the switch prove a change.
    ASSERT_EQ(shown("sheetChoice2"), QStringLiteral("Save as…"));
    language.switchTo("fr");
    // The new texts may need a turn of the event loop to reach the items, so this waits for the
    // first row. The title and the other rows are then compared directly.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("sheetChoice0") == t()->shareSheetCopyLink(); }))
        << shown("sheetChoice0").toStdString();
    EXPECT_EQ(shown("sheetTitle"), t()->actionShare());
    EXPECT_EQ(shown("sheetChoice1"), t()->shareSheetSendEmail());
    EXPECT_EQ(shown("sheetChoice2"), t()->shareSheetSaveAs());
    // Guards against a switch that did nothing: the comparisons above would also pass if both
    // sides were still English.
    EXPECT_NE(shown("sheetTitle"), QStringLiteral("Share"));
    ASSERT_TRUE(window.click(QStringLiteral("sheetChoice0")));
    EXPECT_EQ(qmtest::runTask(std::move(shared)), ShareSheetResult::success);
    EXPECT_EQ(platform.clipboard, QStringLiteral("Notes\nhttps://example.com/a"));
    EXPECT_EQ(window.takeNotices(), QStringList{t()->shareSheetCopied()});
}

// "Save as…" (the log viewer's, a link's file) with the application's prompter and file dialog in a window:
// the file goes under the name typed, in the folder the dialog shows.
TEST(DesktopShareSheetSaveAs, AFileIsSavedUnderTheNameTypedInTheFolderShown) {
    qmtest::PromptWindow window;
    ASSERT_TRUE(window.ready());
    // The remembered folder is static and outlives a single dialog. Clearing it keeps an earlier
    // save from deciding where this dialog opens.
    FileChooser::rememberFolder({});
    CurrentHostPrompter prompter;
    DesktopPlatformActions platform({});
    DesktopShareSheet sheet(prompter, platform);
    const QString home = QDir::cleanPath(QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(qmtest::tempRoot() + QStringLiteral("/export")));
    const QString source = qmtest::tempRoot() + QStringLiteral("/export/quillmere-diag.txt");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12:00 Sync done");
    }

    QCoro::Task<ShareSheetResult> shared = sheet.shareFiles({{source, QStringLiteral("text/plain")}}, {});
    ASSERT_TRUE(window.shownPopup("choiceSheet"));
    ASSERT_TRUE(window.click(QStringLiteral("sheetChoice0")));
    ASSERT_TRUE(window.fileDialog());
    EXPECT_EQ(window.fileDialogFolder(), home);
    EXPECT_EQ(window.fileName(), QStringLiteral("quillmere-diag.txt"));
    // Replaces the whole suggested name, extension included.
    window.retypeFileName(QStringLiteral("kept-log.txt"));
    window.pressEnter();
    EXPECT_EQ(qmtest::runTask(std::move(shared)), ShareSheetResult::success);
    QFile kept(home + QStringLiteral("/kept-log.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "12:00 Sync done");

    // Saving bytes skips the choice sheet and goes straight to the file dialog.
    QCoro::Task<void> saved = sheet.saveFile("# Notes", QStringLiteral("notes.md"));
    ASSERT_TRUE(window.fileDialog());
    // Added to the end of the suggested notes.md, this gives notes.md.txt. A name that already has
    // an extension is kept as typed.
    window.appendToFileName(QStringLiteral(".txt"));
    window.pressEnter();
    qmtest::runTask(std::move(saved));
    QFile notes(home + QStringLiteral("/notes.md.txt"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "# Notes");
    // Each save says where the file went.
    EXPECT_EQ(window.takeNotices(),
              (QStringList{L10n::instance().current().shareSheetSavedTo(home + QStringLiteral("/kept-log.txt")),
                           L10n::instance().current().shareSheetSavedTo(home + QStringLiteral("/notes.md.txt"))}));
}

// A link's Markdown file saved with "Save as…": a folder typed into the name field opens, and the name typed
// next keeps the suggested name's extension (the dialog has no filter); so does a bare name typed over the
// whole suggested name. Each save says where the file is.
TEST(DesktopShareSheetSaveAs, ANameTypedAfterAFolderOpenedKeepsTheSuggestedExtension) {
    qmtest::PromptWindow window;
    ASSERT_TRUE(window.ready());
    FileChooser::rememberFolder({});
    CurrentHostPrompter prompter;
    DesktopPlatformActions platform({});
    DesktopShareSheet sheet(prompter, platform);
    const QString home = QDir::cleanPath(QDir::homePath());
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("notes")));
    ASSERT_TRUE(QDir().mkpath(qmtest::tempRoot() + QStringLiteral("/share")));
    const QString source = qmtest::tempRoot() + QStringLiteral("/share/link-article.md");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Article");
    }
    // Reads a saved file, or gives empty bytes if it cannot be opened, so a missing file fails the
    // comparison with its content.
    const auto saved = [&](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    QCoro::Task<ShareSheetResult> shared = sheet.shareFiles({{source, QStringLiteral("text/markdown")}}, {});
    ASSERT_TRUE(window.shownPopup("choiceSheet"));
    ASSERT_TRUE(window.click(QStringLiteral("sheetChoice0")));
    ASSERT_TRUE(window.fileDialog());
    EXPECT_EQ(window.fileName(), QStringLiteral("link-article.md"));
    // Typing replaces only the part before the extension, so ".md" stays behind the folder and the
    // field reads "~/notes/.md".
    window.typeFileName(QStringLiteral("~/notes/"));
    EXPECT_EQ(window.fileName(), QStringLiteral("~/notes/.md"));
    // Enter on "~/notes/.md" must open the folder and not save a file called ".md" in it. The task
    // therefore stays pending and the dialog stays up.
    window.pressEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.fileDialogFolder() == home + QStringLiteral("/notes"); }));
    ASSERT_TRUE(window.fileDialog()) << "still open: nothing was chosen";
    window.typeFileName(QStringLiteral("article"));
    window.pressEnter();
    EXPECT_EQ(qmtest::runTask(std::move(shared)), ShareSheetResult::success);
    EXPECT_EQ(saved(home + QStringLiteral("/notes/article.md")), "# Article");
    // The bare name must not exist next to article.md, which would mean the extension was added
    // too late or to a second file.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/notes/article")));
    EXPECT_EQ(window.takeNotices(),
              QStringList{L10n::instance().current().shareSheetSavedTo(home + QStringLiteral("/notes/article.md"))});

    // The whole suggested name typed over with a bare name: saved with the suggested extension.
    FileChooser::rememberFolder({});
    // The save above went into notes, so without the reset just before this line the dialog could
    // open there, while the checks below expect the file in the home folder.
    QCoro::Task<void> bytes = sheet.saveFile("# Summary", QStringLiteral("link-summary.md"));
    ASSERT_TRUE(window.fileDialog());
    // Unlike the typing above, this also removes ".md" from the field, so the extension has to
    // come from the suggested name and not from what is left in the field.
    window.retypeFileName(QStringLiteral("summary"));
    window.pressEnter();
    qmtest::runTask(std::move(bytes));
    EXPECT_EQ(saved(home + QStringLiteral("/summary.md")), "# Summary");
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/summary")));
    EXPECT_EQ(window.takeNotices(),
              QStringList{L10n::instance().current().shareSheetSavedTo(home + QStringLiteral("/summary.md"))});
}

} // namespace
