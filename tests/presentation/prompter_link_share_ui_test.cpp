#include "presentation/helpers/prompter_link_share_ui.h"

#include "fakes/scripted_prompter.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qm;
using Mode = LinkShareOutboundMode;

namespace {

TEST(PrompterLinkShareUiTest, TheSheetListsTheModesInOrderAndReturnsTheChoice) {
    qmtest::ScriptedPrompter prompter;
    PrompterLinkShareUi ui(prompter);
    prompter.sheetAnswers = {1, std::nullopt};
    const QList<Mode> modes = {Mode::linkWithTitle, Mode::shareLocalDocumentFile, Mode::exportMarkdown,
                               Mode::exportHtml, Mode::downloadLocalFile};
    EXPECT_EQ(qmtest::runTask(ui.chooseShareMode(modes)), Mode::shareLocalDocumentFile);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, "Share as");
    QStringList labels;
    for (const SheetChoice& choice : prompter.sheets[0])
        labels << choice.label;
    EXPECT_EQ(labels, (QStringList{"Share as link", "Share file", "Markdown file", "HTML file", "Download file"}));
    // Dismissed: no mode.
    EXPECT_EQ(qmtest::runTask(ui.chooseShareMode(modes)), std::nullopt);
}

TEST(PrompterLinkShareUiTest, AFailedShareIsAPlainSnackBar) {
    qmtest::ScriptedPrompter prompter;
    PrompterLinkShareUi ui(prompter);
    ui.showShareFailed();
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{"Could not share. Try again."});
}

} // namespace
