// A share while an editor is open: it replaces an untouched editor and waits behind one with changes.

#include "platform/share_intent/share_processing_result.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "fakes/scripted_prompter.h"
#include "support/wait_for.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The router's stack as the root sees it: opening pushes an editor, popping closes the top one a little
// later (its closing transition), as the window does.
class EditorIntakeTest : public ::testing::Test {
protected:
    EditorIntakeTest() : reactions(nullptr, &session, {}) {
        qm::ShareIntakeEditorHost host;
        host.currentLocation = [this] { return editor ? QStringLiteral("/link/new") : QStringLiteral("/"); };
        host.popTop = [this] {
            qm::LinkEditorViewModel* closing = editor.release();
            QTimer::singleShot(closingMs, [closing] { delete closing; });
        };
        host.openEditor = [this](const qm::PendingAddLinkPrefill& prefill) {
            EXPECT_FALSE(editor) << "an editor is pushed only when none is open";
            opened.append(prefill.identityKey());
            qm::LinkEditorDeps deps;
            deps.session = &session;
            editor = std::make_unique<qm::LinkEditorViewModel>(deps, std::nullopt, prefill, prompter, platform);
            editor->shownOnScreen();
        };
        reactions.setEditorHost(host);
    }

    void share(const QString& url) {
        qm::ShareOpenPrefillDialog result;
        result.url = url;
        reactions.onShareResult(result);
    }

    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qm::AddLinkSessionNotifier session;
    qm::ShareIntakeReactions reactions;
    std::unique_ptr<qm::LinkEditorViewModel> editor;
    QStringList opened;
    int closingMs = 60; // the closing transition of the editor's page
};

TEST_F(EditorIntakeTest, AShareOpensTheEditorOnce) {
    share(QStringLiteral("https://example.com/a"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editor != nullptr; }));
    share(QStringLiteral("https://EXAMPLE.com/a "));
    QTest::qWait(50);
    EXPECT_EQ(opened, QStringList{QStringLiteral("url:https://example.com/a")});
    EXPECT_EQ(editor->url(), QStringLiteral("https://example.com/a"));
    EXPECT_TRUE(session.state().editorOpen);
    EXPECT_FALSE(session.state().isNavigating);
}

TEST_F(EditorIntakeTest, ANewShareReplacesAnUntouchedEditor) {
    share(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editor != nullptr; }));
    share(QStringLiteral("https://example.com/second"));
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 2; }, 3000));
    EXPECT_EQ(opened.last(), QStringLiteral("url:https://example.com/second"));
    EXPECT_EQ(editor->url(), QStringLiteral("https://example.com/second"));
    QTest::qWait(120); // the replaced editor has closed by now and took nothing with it
    EXPECT_TRUE(session.state().editorOpen);
    EXPECT_EQ(session.state().activePrefill->identityKey(), QStringLiteral("url:https://example.com/second"));
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(EditorIntakeTest, AShareWaitsForASlowlyClosingEditorHoweverLongItTakes) {
    // A loaded machine: the replaced page takes well over a second to go.
    closingMs = 1500;
    share(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editor != nullptr; }));
    QStringList snacks;
    QObject::connect(&reactions, &qm::ShareIntakeReactions::snackRequested, [&](const QString& t) { snacks.append(t); });
    share(QStringLiteral("https://example.com/second"));
    QTest::qWait(1000);
    EXPECT_EQ(opened.size(), 1) << "nothing opens over the closing editor";
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 2; }, 5000));
    EXPECT_EQ(opened.last(), QStringLiteral("url:https://example.com/second"));
    EXPECT_EQ(editor->url(), QStringLiteral("https://example.com/second"));
    EXPECT_EQ(session.state().activePrefill->identityKey(), QStringLiteral("url:https://example.com/second"));
    EXPECT_TRUE(session.state().queue.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(EditorIntakeTest, AShareWaitsBehindAnEditorWithChangesAndOpensAfterIt) {
    share(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editor != nullptr; }));
    editor->editTitle(QStringLiteral("typing"));
    QStringList snacks;
    QObject::connect(&reactions, &qm::ShareIntakeReactions::snackRequested, [&](const QString& t) { snacks.append(t); });
    share(QStringLiteral("https://example.com/second"));
    QTest::qWait(60);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(snacks.size(), 1) << "the busy notice";
    EXPECT_EQ(session.state().queue.size(), 1);

    // Cancelling the open editor lets the waiting share open.
    editor->cancel();
    editor.reset();
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 2; }, 3000));
    EXPECT_EQ(opened.last(), QStringLiteral("url:https://example.com/second"));
}

TEST_F(EditorIntakeTest, AnEditOpenedByHandIsReplacedByAShare) {
    // The add button's editor, with no prefill.
    qm::LinkEditorDeps deps;
    deps.session = &session;
    editor = std::make_unique<qm::LinkEditorViewModel>(deps, std::nullopt, std::nullopt, prompter, platform);
    editor->shownOnScreen();
    EXPECT_EQ(session.state().activePrefill->identityKey(), QStringLiteral("manual:empty"));
    share(QStringLiteral("https://example.com/shared"));
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 1; }, 3000));
    EXPECT_EQ(editor->url(), QStringLiteral("https://example.com/shared"));
}

TEST(EditorLocation, TellsTheEditorPages) {
    using qm::ShareIntakeReactions;
    EXPECT_TRUE(ShareIntakeReactions::isOnLinkAdd(QStringLiteral("/link/new")));
    EXPECT_TRUE(ShareIntakeReactions::isOnLinkAdd(QStringLiteral("/link/new?x=1")));
    EXPECT_FALSE(ShareIntakeReactions::isOnLinkAdd(QStringLiteral("/link/newer")));
    EXPECT_TRUE(ShareIntakeReactions::isOnLinkEditor(QStringLiteral("/link/abc/edit")));
    EXPECT_FALSE(ShareIntakeReactions::isOnLinkEditor(QStringLiteral("/link/abc")));
}

} // namespace
