// What the editor is handed beyond its limits is never cut without a word, and never stored as something
// else.

#include "editor_container_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using qm::LinkEditorViewModel;
using qm::LinkEntity;
using qmtest::EditorContainerTest;

// Expected messages come from the same localisation object the application uses, so the tests do
// not depend on the wording.
const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

TEST_F(EditorContainerTest, ASharedAddressOverTheLimitIsKeptWholeInTheContentAndTheUserIsTold) {
    // The prefix has 23 characters, so the address is 2123 long, which is over the limit for an
    // address.
    const QString longUrl = QStringLiteral("https://example.com/?q=") + QString(2100, QLatin1Char('x'));
    qm::PendingAddLinkPrefill prefill;
    prefill.url = longUrl;
    prefill.text = QStringLiteral("Shared note");
    qm::LinkEditorViewModel& vm = editor(std::nullopt, prefill);
    EXPECT_EQ(vm.url(), QString()) << "a cut address is not the shared one";
    // The address goes in front and the shared text stays at the end, so neither of the two is
    // lost.
    EXPECT_TRUE(vm.description().startsWith(longUrl));
    EXPECT_TRUE(vm.description().endsWith(QStringLiteral("Shared note")));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{texts().editorSharedUrlTooLong()});
    // Consent stays declined: the link is saved unprocessed.
    saveAndSettle(vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    // The link is stored with no address at all rather than with a shortened one that would lead
    // elsewhere.
    EXPECT_FALSE(all.first().url().has_value());
    EXPECT_TRUE(all.first().description()->startsWith(longUrl));
}

TEST_F(EditorContainerTest, SharedTextOverTheLimitIsCutWithANotice) {
    qm::PendingAddLinkPrefill prefill;
    // Ten characters too many: unlike an address, plain text is still useful when cut, so exactly
    // kMaxDescription characters remain and a notice tells the user.
    prefill.text = QString(qm::LinkEditorViewModel::kMaxDescription + 10, QLatin1Char('t'));
    qm::LinkEditorViewModel& vm = editor(std::nullopt, prefill);
    EXPECT_EQ(vm.description().size(), qm::LinkEditorViewModel::kMaxDescription);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{texts().editorSharedTextCut()});
}

TEST_F(EditorContainerTest, AnAddressOrContentOverItsLimitStaysWholeWithAMessageAndIsNotSaved) {
    const QString start = QStringLiteral("https://example.com/?q=");
    // The padding makes up for the 23 characters of the prefix, so `longest` has exactly kMaxUrl
    // characters and one more letter puts it over by one.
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
        // These lambdas ask the editor anew at each call, so the same checks serve both fields
        // before and after every edit.
        const auto shown = [&] { return c.address ? vm.url() : vm.description(); };
        const auto error = [&] { return c.address ? vm.urlError() : vm.descriptionError(); };
        const QString message = c.address ? texts().editorUrlTooLong() : texts().editorContentTooLong();
        const auto type = [&](const QString& text) {
            if (c.address) {
                vm.editUrl(text);
            } else {
                // The content case also needs a short valid address, so that the length of the
                // content is the only reason left to refuse the save. In the address case the
                // address itself is the tested text.
                vm.editUrl(QStringLiteral("https://example.com/") + QLatin1String(c.name));
                vm.editDescription(text);
            }
        };
        type(c.overLimit);
        EXPECT_EQ(shown(), c.overLimit) << "kept whole";
        EXPECT_EQ(error(), message);
        // Saving is tried although the error already shows: the refusal must hold in save() and
        // not just in the form.
        saveAndSettle(vm);
        EXPECT_TRUE(allLinks().isEmpty()) << "neither cut nor stored";
        EXPECT_EQ(error(), message);

        // The same editor goes on after the refused save: one character less clears the message,
        // and the save goes through.
        type(c.atLimit);
        EXPECT_EQ(error(), QString());
        saveAndSettle(vm);
        const QList<qm::LinkEntity> all = allLinks();
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(c.address ? all.first().url().value_or(QString()) : all.first().description().value_or(QString()),
                  c.atLimit);
        // The next case starts by expecting no links and then exactly one, so this case's link has
        // to go first.
        qmtest::runTask(links().deleteLink(all.first().id(), owner));
        close(vm);
    }
}

// Processing writes what it extracts and where the address led without the editor's limits: a title edit
// of such a link saves, and the stored address and content stay whole. Text the user changes is still held
// to the limits.
TEST_F(EditorContainerTest, ATitleEditKeepsAnAddressOrContentThatProcessingStoredOverTheLimits) {
    grantConsent();
    const QString transcript = QString(qm::LinkEditorViewModel::kMaxDescription + 1, QLatin1Char('c'));
    const QString start = QStringLiteral("https://example.com/resolved?q=");
    // The prefix has 31 characters, and the padding brings the whole to kMaxUrl + 1, the shortest
    // address that is too long.
    const QString resolved = start + QString(qm::LinkEditorViewModel::kMaxUrl + 1 - start.size(), QLatin1Char('u'));
    struct Case {
        const char* id;
        // Names the field of the processing answer that carries the long value, so each case fills
        // just one of the two.
        const char* answerKey;
        QString value;
        bool address;
    };
    const Case cases[] = {
        {"transcript", "content_description", transcript, false},
        {"redirected", "resolved_url", resolved, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QLatin1String(c.id);
        store(id);
        env.api.setProcessAnswer(QJsonObject{{"link_id", id},
                                             {"transaction_id", "tx"},
                                             {"state", "completed"},
                                             {"ai_model_used", "m"},
                                             {QLatin1String(c.answerKey), c.value}});
        LinkEditorViewModel& processing = editor(id);
        processing.processWithAi();
        settle(processing);
        // Waiting for the stored state, and not just for the editor to be idle, makes sure the
        // answer has been written before the value is read.
        ASSERT_TRUE(env.until([&] { return read(id)->aiProcessingState() == u"completed"; }))
            << read(id)->aiProcessingState().toStdString();
        // Reads the link from the database at each call, so it can be compared after processing,
        // after the title edit and after the last save.
        const auto storedValue = [&] {
            const LinkEntity link = *read(id);
            return (c.address ? link.url() : link.description()).value_or(QString());
        };
        // The rest of the case means nothing unless the stored value really is over the limit, so
        // a shorter one ends the test here.
        ASSERT_EQ(storedValue().size(), c.value.size()) << "processing stored it whole";
        close(processing);

        LinkEditorViewModel& vm = editor(id);
        // A spy counts only what is emitted after it was made, so it is set up before the save
        // that closes the editor.
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        vm.editTitle(QStringLiteral("Renamed ") + id);
        saveAndSettle(vm);
        EXPECT_EQ(vm.urlError(), QString());
        EXPECT_EQ(vm.descriptionError(), QString());
        EXPECT_EQ(closed.size(), 1) << "saved and closed";
        EXPECT_EQ(read(id)->title(), QStringLiteral("Renamed ") + id);
        EXPECT_EQ(storedValue(), c.value) << "kept whole";

        // One more character typed into the long field is the user's text: refused, and nothing is written.
        LinkEditorViewModel& longer = editor(id);
        QSignalSpy longerClosed(&longer, &LinkEditorViewModel::closeRequested);
        if (c.address)
            longer.editUrl(c.value + QStringLiteral("x"));
        else
            longer.editDescription(c.value + QStringLiteral("x"));
        const QString message = c.address ? texts().editorUrlTooLong() : texts().editorContentTooLong();
        EXPECT_EQ(c.address ? longer.urlError() : longer.descriptionError(), message);
        // The title is changed as well, to show that a refused save writes none of the fields: the
        // stored title stays the renamed one.
        longer.editTitle(QStringLiteral("Not saved"));
        saveAndSettle(longer);
        EXPECT_EQ(longerClosed.size(), 0);
        EXPECT_EQ(read(id)->title(), QStringLiteral("Renamed ") + id);
        // Taking the character out again leaves the stored text: the save goes through.
        if (c.address)
            longer.editUrl(c.value);
        else
            longer.editDescription(c.value);
        EXPECT_EQ(c.address ? longer.urlError() : longer.descriptionError(), QString());
        saveAndSettle(longer);
        EXPECT_EQ(longerClosed.size(), 1);
        // The title typed before the refusal was still in the form, so this save stores it
        // together with the unchanged long value.
        EXPECT_EQ(read(id)->title(), QStringLiteral("Not saved"));
        EXPECT_EQ(storedValue(), c.value);
    }
}

// Processing or sync may store a title longer than may be typed: the form shows it whole, and an edit of it
// stores what the person changed and nothing less. A title typed in the form is held to the limit.
TEST_F(EditorContainerTest, AStoredTitleOverTheLimitIsKeptWholeAndAnEditChangesOnlyWhatWasChanged) {
    const int limit = LinkEditorViewModel::kMaxTitle;
    // Fifty characters over what may be typed, so deleting or replacing one of them still leaves
    // the title over the limit.
    const QString stored = QString(limit + 50, QLatin1Char('t'));
    struct Case {
        const char* name;
        std::function<QString(const QString&)> edit; // the field's text after the person's edit
        QString saved;
    };
    // The field's limit is the stored length here, limit + 50. Replacing or deleting a character
    // stays within it and is stored as edited, while a character added at the end would make limit
    // + 51 and is dropped, which leaves the stored title.
    const Case cases[] = {
        {"last character replaced", [](const QString& t) { return t.left(t.size() - 1) + QStringLiteral("Z"); },
         stored.left(stored.size() - 1) + QStringLiteral("Z")},
        {"first character deleted", [](const QString& t) { return t.mid(1); }, stored.mid(1)},
        {"a character typed after it", [](const QString& t) { return t + QStringLiteral("!"); }, stored},
        {"shortened below the limit", [](const QString& t) { return t.left(10); }, stored.left(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset of `c` in the array gives each case its own link, long-0 to long-3. This
        // works only while the loop takes the cases by reference.
        const QString id = QStringLiteral("long-") + QString::number(&c - cases);
        store(id, [&](LinkEntity::Fields& f) { f.title = stored; });
        LinkEditorViewModel& vm = editor(id);
        ASSERT_EQ(vm.title(), stored) << "shown whole";
        // The limit grows to the stored length; otherwise the field would cut the title as soon as
        // it is edited.
        EXPECT_EQ(vm.titleLimit(), stored.size());
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        vm.editTitle(c.edit(vm.title()));
        saveAndSettle(vm);
        EXPECT_EQ(closed.size(), 1) << "saved";
        EXPECT_EQ(read(id)->title(), c.saved);
    }

    // Untouched, the title stays as stored when something else is saved.
    store(QStringLiteral("untouched"), [&](LinkEntity::Fields& f) { f.title = stored; });
    LinkEditorViewModel& other = editor(QStringLiteral("untouched"));
    other.editDescription(QStringLiteral("A note"));
    saveAndSettle(other);
    EXPECT_EQ(read(QStringLiteral("untouched"))->title(), stored);

    // A new link's title is cut at the limit as it is typed.
    LinkEditorViewModel& added = editor();
    // With no stored title the limit is kMaxTitle again, so of the limit + 50 characters typed
    // below only the first `limit` stay.
    EXPECT_EQ(added.titleLimit(), limit);
    added.editUrl(QStringLiteral("https://example.com/typed"));
    added.editTitle(stored);
    EXPECT_EQ(added.title().size(), limit);
}

TEST_F(EditorContainerTest, LeavingWaitsForASaveAndAsksBeforeDroppingChanges) {
    qm::LinkEditorViewModel& vm = editor();
    QSignalSpy closed(&vm, &qm::LinkEditorViewModel::closeRequested);
    // Untouched: it leaves at once.
    vm.leave();
    settle(vm);
    EXPECT_EQ(closed.size(), 1);
    // With nothing changed there is nothing to lose, so no question is asked.
    EXPECT_TRUE(prompter.confirms.isEmpty());

    qm::LinkEditorViewModel& edited = editor();
    QSignalSpy editedClosed(&edited, &qm::LinkEditorViewModel::closeRequested);
    edited.editTitle(QStringLiteral("Half typed"));
    // The answers are used in order: the first leave() is declined and keeps the form open, the
    // second is confirmed and closes it.
    prompter.confirmAnswers = {false, true};
    edited.leave();
    settle(edited);
    EXPECT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(editedClosed.size(), 0) << "kept editing";
    edited.leave();
    settle(edited);
    EXPECT_EQ(editedClosed.size(), 1) << "discarded";
}

// Calls leave() in the middle of a save and checks that the save alone closes the editor, after
// all its steps.
TEST_F(EditorContainerTest, AnEditIsNotLeftWhileItsSaveRuns) {
    store(QStringLiteral("e1"));
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("e1"));
    QSignalSpy closed(&vm, &qm::LinkEditorViewModel::closeRequested);
    // The new tag gives the save a further step besides writing the link, which an early exit
    // would skip.
    vm.tagInput()->submit(QStringLiteral("later"));
    vm.save();
    // If the save had already ended here, leave() would meet an idle editor and the test would
    // show nothing.
    ASSERT_TRUE(vm.saving());
    vm.leave();
    settle(vm);
    EXPECT_EQ(closed.size(), 1) << "closed once, by the save";
    // One stored tag proves that the save ran to its end although leave() was called during it.
    ASSERT_EQ(read(QStringLiteral("e1"))->tags().size(), 1) << "the tag step ran";
}

} // namespace
