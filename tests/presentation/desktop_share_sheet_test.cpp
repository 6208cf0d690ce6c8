#include "presentation/helpers/desktop_share_sheet.h"

#include "fakes/scripted_prompter.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qm;

namespace {

class DesktopShareSheetTest : public ::testing::Test {
protected:
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    DesktopShareSheet sheet{prompter, platform};
};

TEST_F(DesktopShareSheetTest, ATextIsCopiedOrMailed) {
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
    EXPECT_EQ(qmtest::runTask(sheet.shareText("A & B?\nhttps://example.com/?x=1&y=2", "A & B", {})),
              ShareSheetResult::success);
    ASSERT_EQ(platform.launched.size(), 1);
    const QUrl mail = platform.launched[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "A & B");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "A & B?\nhttps://example.com/?x=1&y=2");
    EXPECT_EQ(prompter.snackBars.size(), 1); // the mail program says nothing from here
}

TEST_F(DesktopShareSheetTest, ADismissedSheetSharesNothing) {
    EXPECT_EQ(qmtest::runTask(sheet.shareText("t", "s", {})), ShareSheetResult::dismissed);
    EXPECT_TRUE(platform.clipboard.isEmpty());
    EXPECT_TRUE(platform.launched.isEmpty());
}

TEST_F(DesktopShareSheetTest, OnlyWebAndMailAddressesAreOpened) {
    EXPECT_TRUE(qmtest::runTask(sheet.openExternalUrl(QUrl("https://example.com"))));
    EXPECT_TRUE(qmtest::runTask(sheet.openExternalUrl(QUrl("mailto:?subject=x"))));
    EXPECT_FALSE(qmtest::runTask(sheet.openExternalUrl(QUrl("file:///etc/passwd"))));
    EXPECT_FALSE(qmtest::runTask(sheet.openExternalUrl(QUrl("javascript:alert(1)"))));
    EXPECT_EQ(platform.launched.size(), 2);
}

TEST_F(DesktopShareSheetTest, AFileIsSavedWhereTheUserChose) {
    QTemporaryDir dir;
    const QString source = dir.filePath("report.pdf");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    const QString target = dir.filePath("saved.pdf");
    {
        QFile f(target); // an older file the dialog agreed to replace
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Without a caption the sheet offers only "Save as...".
    prompter.sheetAnswers = {0};
    platform.saveAnswers = {target};
    EXPECT_EQ(qmtest::runTask(sheet.shareFiles({{source, "application/pdf"}}, {})), ShareSheetResult::success);
    ASSERT_EQ(prompter.sheets[0].size(), 1);
    EXPECT_EQ(prompter.sheets[0][0].label, "Save as\u2026");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "%PDF-1.4");

    // A cancelled save dialog is a dismissal.
    prompter.sheetAnswers = {2};
    EXPECT_EQ(qmtest::runTask(sheet.shareFiles({{source, "application/pdf"}}, "caption")),
              ShareSheetResult::dismissed);
}

TEST_F(DesktopShareSheetTest, BytesAreWrittenToTheChosenFileOrNowhere) {
    QTemporaryDir dir;
    platform.saveAnswers = {dir.filePath("notes.md"), std::nullopt};
    qmtest::runTask(sheet.saveFile("# Notes", "notes.md"));
    QFile written(dir.filePath("notes.md"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "# Notes");
    qmtest::runTask(sheet.saveFile("ignored", "other.md"));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.md")));
}

} // namespace
