// What the editor is handed beyond its limits is never cut without a word, and never stored as something
// else.

#include "editor_container_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using qmtest::EditorContainerTest;

const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

TEST_F(EditorContainerTest, ASharedAddressOverTheLimitIsKeptWholeInTheContentAndTheUserIsTold) {
    const QString longUrl = QStringLiteral("https://example.com/?q=") + QString(2100, QLatin1Char('x'));
    qm::PendingAddLinkPrefill prefill;
    prefill.url = longUrl;
    prefill.text = QStringLiteral("Shared note");
    qm::LinkEditorViewModel& vm = editor(std::nullopt, prefill);
    EXPECT_EQ(vm.url(), QString()) << "a cut address is not the shared one";
    EXPECT_TRUE(vm.description().startsWith(longUrl));
    EXPECT_TRUE(vm.description().endsWith(QStringLiteral("Shared note")));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{texts().editorSharedUrlTooLong()});
    // Consent stays declined: the link is saved unprocessed.
    saveAndSettle(vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_FALSE(all.first().url().has_value());
    EXPECT_TRUE(all.first().description()->startsWith(longUrl));
}

TEST_F(EditorContainerTest, SharedTextOverTheLimitIsCutWithANotice) {
    qm::PendingAddLinkPrefill prefill;
    prefill.text = QString(qm::LinkEditorViewModel::kMaxDescription + 10, QLatin1Char('t'));
    qm::LinkEditorViewModel& vm = editor(std::nullopt, prefill);
    EXPECT_EQ(vm.description().size(), qm::LinkEditorViewModel::kMaxDescription);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{texts().editorSharedTextCut()});
}

TEST_F(EditorContainerTest, AnAddressOrContentOverItsLimitStaysWholeWithAMessageAndIsNotSaved) {
    const QString start = QStringLiteral("https://example.com/?q=");
    const QString longest = start + QString(qm::LinkEditorViewModel::kMaxUrl - start.size(), QLatin1Char('x'));
    const QString longestText = QString(qm::LinkEditorViewModel::kMaxDescription, QLatin1Char('t'));
    struct Case {
        const char* name;
        QString overLimit;
        QString atLimit;
        bool address;
    };
    const Case cases[] = {
        {"address", longest + QStringLiteral("y"), longest, true},
        {"content", longestText + QStringLiteral("u"), longestText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qm::LinkEditorViewModel& vm = editor();
        const auto shown = [&] { return c.address ? vm.url() : vm.description(); };
        const auto error = [&] { return c.address ? vm.urlError() : vm.descriptionError(); };
        const QString message = c.address ? texts().editorUrlTooLong() : texts().editorContentTooLong();
        const auto type = [&](const QString& text) {
            if (c.address) {
                vm.editUrl(text);
            } else {
                vm.editUrl(QStringLiteral("https://example.com/") + QLatin1String(c.name));
                vm.editDescription(text);
            }
        };
        type(c.overLimit);
        EXPECT_EQ(shown(), c.overLimit) << "kept whole";
        EXPECT_EQ(error(), message);
        saveAndSettle(vm);
        EXPECT_TRUE(allLinks().isEmpty()) << "neither cut nor stored";
        EXPECT_EQ(error(), message);

        type(c.atLimit);
        EXPECT_EQ(error(), QString());
        saveAndSettle(vm);
        const QList<qm::LinkEntity> all = allLinks();
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(c.address ? all.first().url().value_or(QString()) : all.first().description().value_or(QString()),
                  c.atLimit);
        qmtest::runTask(links().deleteLink(all.first().id(), owner));
        close(vm);
    }
}

TEST_F(EditorContainerTest, LeavingWaitsForASaveAndAsksBeforeDroppingChanges) {
    qm::LinkEditorViewModel& vm = editor();
    QSignalSpy closed(&vm, &qm::LinkEditorViewModel::closeRequested);
    // Untouched: it leaves at once.
    vm.leave();
    settle(vm);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(prompter.confirms.isEmpty());

    qm::LinkEditorViewModel& edited = editor();
    QSignalSpy editedClosed(&edited, &qm::LinkEditorViewModel::closeRequested);
    edited.editTitle(QStringLiteral("Half typed"));
    prompter.confirmAnswers = {false, true};
    edited.leave();
    settle(edited);
    EXPECT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(editedClosed.size(), 0) << "kept editing";
    edited.leave();
    settle(edited);
    EXPECT_EQ(editedClosed.size(), 1) << "discarded";
}

TEST_F(EditorContainerTest, AnEditIsNotLeftWhileItsSaveRuns) {
    store(QStringLiteral("e1"));
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("e1"));
    QSignalSpy closed(&vm, &qm::LinkEditorViewModel::closeRequested);
    vm.tagInput()->submit(QStringLiteral("later"));
    vm.save();
    ASSERT_TRUE(vm.saving());
    vm.leave();
    settle(vm);
    EXPECT_EQ(closed.size(), 1) << "closed once, by the save";
    ASSERT_EQ(read(QStringLiteral("e1"))->tags().size(), 1) << "the tag step ran";
}

} // namespace
