// The address and description fields over the container: an unsafe address blocks the save, an edited
// address is hashed again, and a long description stays cheap to type.

#include "editor_container_fixture.h"

#include "core/utils/content_hash_generator.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "support/language_switch.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using qmtest::EditorContainerTest;

TEST_F(EditorContainerTest, AnInvalidAddressBlocksTheSave) {
    qm::LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("javascript:alert(1)"));
    saveAndSettle(vm);
    EXPECT_FALSE(vm.urlError().isEmpty());
    EXPECT_TRUE(allLinks().isEmpty());
    vm.editUrl(QStringLiteral("   "));
    EXPECT_TRUE(vm.urlError().isEmpty());
}

// The account's language can arrive while the editor is shown: its title, its choices and a field's message
// read in the new language at once, and the message keeps its reason.
TEST_F(EditorContainerTest, AShownEditorIsWordedAgainWhenTheInterfaceLanguageChanges) {
    qm::LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("javascript:alert(1)"));
    saveAndSettle(vm);
    vm.editDescription(QString(qm::LinkEditorViewModel::kMaxDescription + 1, QLatin1Char('t')));
    ASSERT_FALSE(vm.urlError().isEmpty());
    ASSERT_FALSE(vm.descriptionError().isEmpty());
    qmtest::InterfaceLanguage language;
    const QList<QVariant> german = qmtest::expectWordedAgain(
        vm, {"pageTitle", "categoryChoices", "urlError", "descriptionError"}, language);
    const qm::AppLocalizations& texts = qm::L10n::instance().current();
    EXPECT_EQ(german.at(0).toString(), texts.editorTitleAdd());
    EXPECT_EQ(german.at(1).toList().at(0).toMap().value("name").toString(), texts.categorySelectorNone());
    EXPECT_EQ(german.at(2).toString(), texts.editorUrlInvalid());
    EXPECT_EQ(german.at(3).toString(), texts.editorContentTooLong());
    EXPECT_TRUE(allLinks().isEmpty());
}

TEST_F(EditorContainerTest, EditingTheAddressRehashesAndClearingItDropsTheHash) {
    store(QStringLiteral("e2"));
    {
        qm::LinkEditorViewModel& vm = editor(QStringLiteral("e2"));
        vm.editUrl(QStringLiteral("https://example.com/moved"));
        saveAndSettle(vm);
        EXPECT_EQ(read(QStringLiteral("e2"))->contentHash(),
                  qm::ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/moved")));
        close(vm);
    }
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("e2"));
    vm.editUrl(QString());
    saveAndSettle(vm);
    const qm::LinkEntity after = *read(QStringLiteral("e2"));
    EXPECT_FALSE(after.url().has_value());
    EXPECT_FALSE(after.contentHash().has_value());
}

// Typing into a 50,000-character description: each keystroke hands the whole text to the view model.
TEST_F(EditorContainerTest, TypingIntoALongDescriptionStaysCheap) {
    qm::LinkEditorViewModel& vm = editor();
    QString text(49900, QLatin1Char('a'));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i) {
        text.append(QLatin1Char('b'));
        vm.editDescription(text);
    }
    const double perKeyMs = double(timer.nsecsElapsed()) / 1e6 / 100.0;
    std::printf("[ perf     ] 50,000-character description: %.3f ms per keystroke in the view model\n",
                perKeyMs);
    EXPECT_EQ(vm.description().size(), 50000);
    // Past the limit the text stays whole and the field says why it cannot be saved.
    vm.editDescription(text + QStringLiteral("overflow"));
    EXPECT_EQ(vm.description().size(), 50008);
    EXPECT_FALSE(vm.descriptionError().isEmpty());
    // About 1.5 ms in the sanitised build on an idle machine; the bound leaves room for a loaded one and
    // still fails a keystroke that does a frame's worth of work on the whole text.
    EXPECT_LT(perKeyMs, 10.0);
}

} // namespace
