// The editor's content language: shown, chosen, saved, and left alone when untouched, over the container.

#include "editor_container_fixture.h"

#include "core/utils/content_hash_generator.h"
#include "presentation/providers/add_link_session.h"
#include "support/run_task.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using qmtest::EditorContainerTest;

// The dirty flag compares the chosen code with the one the form was filled with, so choosing de on
// a link stored as de leaves the form clean, while fr makes it dirty and is what the save writes.
TEST_F(EditorContainerTest, TheLanguageFieldShowsTheStoredLanguageAndAChoiceIsSaved) {
    store(QStringLiteral("l1"), [](qm::LinkEntity::Fields& f) { f.contentLanguage = QStringLiteral("de"); });
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("l1"));
    EXPECT_EQ(vm.languageCode(), QStringLiteral("de"));
    EXPECT_TRUE(vm.languageEditable());
    EXPECT_FALSE(vm.dirty());
    vm.setContentLanguage(QStringLiteral("de"));
    EXPECT_FALSE(vm.dirty()) << "the language it already has changes nothing";
    vm.setContentLanguage(QStringLiteral("fr"));
    EXPECT_TRUE(vm.dirty());
    // The session has to learn of the change as well as the view model, because a share that
    // arrives now must wait behind this editor instead of replacing it.
    EXPECT_TRUE(container().addLinkSession().state().editorDirty);
    EXPECT_EQ(vm.languageCode(), QStringLiteral("fr"));
    saveAndSettle(vm);
    EXPECT_EQ(read(QStringLiteral("l1"))->contentLanguage(), QStringLiteral("fr"));
}

// An empty code stands for the unknown language on the form's side, but the row gets no value at
// all rather than an empty string, which is why the check after the save asks has_value().
TEST_F(EditorContainerTest, ChoosingTheUnknownLanguageClearsIt) {
    store(QStringLiteral("l2"),
          [](qm::LinkEntity::Fields& f) { f.contentLanguage = QStringLiteral("pt-BR"); });
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("l2"));
    EXPECT_EQ(vm.languageCode(), QStringLiteral("pt-BR"));
    vm.setContentLanguage(QString());
    EXPECT_EQ(vm.languageCode(), QString());
    saveAndSettle(vm);
    EXPECT_FALSE(read(QStringLiteral("l2"))->contentLanguage().has_value());
}

// The save judges a change against what the form was filled with, not against the row. The
// language was empty then and is empty still, so the row's es stays, while the edited title is
// written.
TEST_F(EditorContainerTest, AnUntouchedLanguageKeepsWhatEnrichmentWroteMeanwhile) {
    store(QStringLiteral("l3"));
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("l3"));
    EXPECT_EQ(vm.languageCode(), QString());
    // Enrichment detects the language while the form is open.
    qm::LinkEntity::Fields enriched = read(QStringLiteral("l3"))->fields();
    enriched.contentLanguage = QStringLiteral("es");
    // This write goes past the open view model, so the form still holds its empty language when it
    // saves.
    qmtest::runTask(links().updateLink(qm::LinkEntity(enriched)));
    vm.editTitle(QStringLiteral("Renamed"));
    saveAndSettle(vm);
    const qm::LinkEntity after = *read(QStringLiteral("l3"));
    EXPECT_EQ(after.title(), QStringLiteral("Renamed"));
    EXPECT_EQ(after.contentLanguage(), QStringLiteral("es"));
}

TEST_F(EditorContainerTest, AddModeStoresTheChosenLanguageOrNone) {
    for (const QString& chosen : {QStringLiteral("it"), QString()}) {
        qm::LinkEditorViewModel& vm = editor();
        EXPECT_EQ(vm.languageCode(), QString());
        // Each round needs an address of its own, lang-it and then lang-none, or the second save
        // would meet the first link as a duplicate.
        vm.editUrl(QStringLiteral("https://example.com/lang-") +
                   (chosen.isEmpty() ? QStringLiteral("none") : chosen));
        // The round without a language makes no call at all, so it covers a field that was left
        // untouched in add mode.
        if (!chosen.isEmpty())
            vm.setContentLanguage(chosen);
        saveAndSettle(vm);
        std::optional<qm::LinkEntity> saved;
        // The test is not told the id of a link made in add mode, so it finds the link by its
        // address.
        for (const qm::LinkEntity& link : allLinks()) {
            if (link.url() == vm.url())
                saved = read(link.id());
        }
        ASSERT_TRUE(saved.has_value()) << chosen.toStdString();
        EXPECT_EQ(saved->contentLanguage().value_or(QString()), chosen);
        close(vm);
    }
}

TEST_F(EditorContainerTest, TheLanguageIsLockedWhileSaving) {
    store(QStringLiteral("dup"), [](qm::LinkEntity::Fields& f) {
        f.url = QStringLiteral("https://example.com/d");
        // The stored hash comes from the same generator and the same address that is typed below,
        // so the save finds this row as a duplicate and asks.
        f.contentHash = qm::ContentHashGenerator::hashUrl(*f.url);
    });
    qm::LinkEditorViewModel& vm = editor();
    // It starts as true so that the test fails if the dialog is never requested and the handler
    // never runs.
    bool editableDuringSave = true;
    QString languageDuringSave;
    QObject::connect(&vm, &qm::LinkEditorViewModel::duplicateDialogRequested, [&, vmp = &vm] {
        // The save waits for the dialog's answer: the field is disabled and refuses a choice.
        editableDuringSave = vmp->languageEditable();
        vmp->setContentLanguage(QStringLiteral("vi"));
        languageDuringSave = vmp->languageCode();
        // The answer comes from a timer, after this handler has returned, so the save is already
        // waiting when it arrives.
        QTimer::singleShot(5, vmp, [vmp] { vmp->answerDuplicate(2); });
    });
    vm.editUrl(QStringLiteral("https://example.com/d"));
    saveAndSettle(vm);
    EXPECT_FALSE(editableDuringSave);
    EXPECT_EQ(languageDuringSave, QString());
    EXPECT_TRUE(vm.languageEditable()) << "the save ended at the dialog";
}

} // namespace
