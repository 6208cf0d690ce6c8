/*
 * Checks the way of a share mode through a sheet: the modes passed in become labelled rows, and
 * the index of the row picked leads back to the mode at that place in the list. Two tests use a
 * scripted prompter, which replays prepared answers and records what it was asked. The third opens
 * the sheet in a window and changes the language before a row is clicked.
 */
#include "presentation/helpers/prompter_link_share_ui.h"

#include "fakes/scripted_prompter.h"
#include "l10n/l10n.h"
#include "presentation/base/prompt_host.h"
#include "support/language_switch.h"
#include "support/prompt_window.h"
#include "support/run_task.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using Mode = LinkShareOutboundMode;

namespace {

TEST(PrompterLinkShareUiTest, TheSheetListsTheModesInOrderAndReturnsTheChoice) {
    qmtest::ScriptedPrompter prompter;
    PrompterLinkShareUi ui(prompter);
    // The answers are used up in turn, one for each sheet. Index 1 is the second row, so the first
    // call must give modes[1], shareLocalDocumentFile; nullopt stands for a sheet closed without a
    // choice.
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

// The account's language can arrive while the sheet of modes is open: its title and rows follow, and the row
// chosen then is still the mode answered.
TEST(PrompterLinkShareUiTest, TheOpenSheetFollowsAChangeOfLanguage) {
    qmtest::PromptWindow window;
    ASSERT_TRUE(window.ready());
    qmtest::InterfaceLanguage language;
    CurrentHostPrompter prompter;
    PrompterLinkShareUi ui(prompter);
    // An item that is not found reads as an empty string, so a missing row fails its comparison
    // instead of dereferencing null.
    const auto shown = [&](const QString& name) {
        QQuickItem* item = window.item(name);
        return item ? item->property("text").toString() : QString();
    };
    const QList<Mode> modes = {Mode::linkWithTitle, Mode::exportMarkdown, Mode::downloadLocalFile};
    // The task is held, not run to its end, so that the sheet stays open across the change of
    // language; its result is collected only after the click.
    QCoro::Task<std::optional<Mode>> chosen = ui.chooseShareMode(modes);
    ASSERT_TRUE(window.shownPopup("choiceSheet"));
    ASSERT_EQ(shown("sheetTitle"), QStringLiteral("Share as"));
    language.switchTo("de");
    const QString first = QStringLiteral("sheetChoice0");
    // The rows may follow a moment after the switch, so this polls. labelFor is called again on
    // each try and so gives the label in the new language.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(first) == PrompterLinkShareUi::labelFor(modes[0]); }))
        << shown(first).toStdString();
    EXPECT_EQ(shown("sheetTitle"), L10n::instance().text(QStringLiteral("linkShareSheetTitle")));
    // The comparison above would also hold if the switch had changed nothing; this one shows that
    // the title really moved away from English.
    EXPECT_NE(shown("sheetTitle"), QStringLiteral("Share as"));
    for (qsizetype i = 1; i < modes.size(); ++i)
        EXPECT_EQ(shown(QStringLiteral("sheetChoice%1").arg(i)), PrompterLinkShareUi::labelFor(modes.at(i)))
            << i;
    ASSERT_TRUE(window.click(QStringLiteral("sheetChoice1")));
    EXPECT_EQ(qmtest::runTask(std::move(chosen)), Mode::exportMarkdown);
}

TEST(PrompterLinkShareUiTest, AFailedShareIsAPlainSnackBar) {
    qmtest::ScriptedPrompter prompter;
    PrompterLinkShareUi ui(prompter);
    ui.showShareFailed();
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{"Could not share. Try again."});
}

} // namespace
