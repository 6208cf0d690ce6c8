// A description the signed-in user typed in the editor is theirs: processing on the server and the syncs
// that follow keep it, on the device and on the server.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"

#include "presentation/state/sync_trigger_notifier.h"
#include "support/run_task.h"

#include <QJsonObject>

namespace {

using qm::LinkEditorViewModel;
using qmtest::EditorSignedInTest;

class EditorUsersTextSyncTest : public EditorSignedInTest {
protected:
    // Waits for the link's processing to end after `requests` processing requests in all.
    void processed(const QString& id, int requests) {
        ASSERT_TRUE(env.until([&] {
            return processRequestsFor(id).size() == requests && read(id)->aiProcessingState() == u"completed";
        })) << read(id)->aiProcessingState().toStdString();
    }
    void sync() { ASSERT_TRUE(runToEnd(container().syncTrigger().triggerUserSync())); }

    // The text stands on the device (with its mark) and on the server (which knows it as the user's).
    void textStands(const QString& id, const QString& text) {
        EXPECT_EQ(read(id)->description(), text);
        EXPECT_TRUE(userTextMark(id));
        const QJsonObject server = env.api.link(id);
        EXPECT_EQ(server.value(QStringLiteral("description")).toString(), text);
        EXPECT_TRUE(server.value(QStringLiteral("content_edited")).toBool());
    }
};

TEST_F(EditorUsersTextSyncTest, ADescriptionTypedIntoANewLinkStandsAgainstProcessingAndSync) {
    waitOnline();
    prompter.confirmAnswers = {true};
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/typed"));
    vm.editDescription(QStringLiteral("Why I keep this page"));
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();
    processed(id, 1);
    sync();
    textStands(id, QStringLiteral("Why I keep this page"));
    // Processing's other results land beside it.
    EXPECT_EQ(read(id)->contentSummary(), QStringLiteral("Summary."));
    EXPECT_EQ(env.api.link(id).value(QStringLiteral("content_summary")).toString(), QStringLiteral("Summary."));

    // Processed again at the user's request: the text still stands, after another sync too.
    LinkEditorViewModel& again = editor(id);
    again.processWithAi();
    settle(again);
    processed(id, 2);
    sync();
    textStands(id, QStringLiteral("Why I keep this page"));
}

TEST_F(EditorUsersTextSyncTest, ADescriptionTypedOverProcessingsOwnStandsWhenTheLinkIsProcessedAgain) {
    waitOnline();
    prompter.confirmAnswers = {true};
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/processed"));
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();
    processed(id, 1);
    sync();
    // Nobody wrote the text: processing's description is on both sides, and is no one's own.
    EXPECT_EQ(read(id)->description(), QStringLiteral("A page about something."));
    EXPECT_FALSE(env.api.link(id).value(QStringLiteral("content_edited")).toBool());

    LinkEditorViewModel& edit = editor(id);
    edit.editDescription(QStringLiteral("My own summary of it"));
    saveAndSettle(edit);
    sync();
    LinkEditorViewModel& again = editor(id);
    again.processWithAi();
    settle(again);
    processed(id, 2);
    sync();
    textStands(id, QStringLiteral("My own summary of it"));
}

} // namespace
