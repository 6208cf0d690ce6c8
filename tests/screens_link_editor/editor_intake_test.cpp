// A share while an editor is open, through the application's share intake and add-link session: it replaces
// an untouched editor and waits behind one with changes.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_container_fixture.h"

#include "app/routes/link_editor_factory.h"
#include "platform/share_intent/share_processing_result.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "support/wait_for.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The router's stack as the root sees it: opening pushes an editor as the route makes it, popping closes
// the top one a little later (its closing transition), as the window does.
class EditorIntakeTest : public qmtest::EditorContainerTest {
protected:
    void SetUp() override {
        EditorContainerTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        qm::ShareIntakeEditorHost host;
        host.currentLocation = [this] { return editorOnTop ? QStringLiteral("/link/new") : QStringLiteral("/"); };
        host.popTop = [this] {
            qm::LinkEditorViewModel* closing = editorOnTop.release();
            QTimer::singleShot(closingMs, [closing] { delete closing; });
        };
        host.openEditor = [this](const qm::PendingAddLinkPrefill& prefill) {
            EXPECT_FALSE(editorOnTop) << "an editor is pushed only when none is open";
            opened.append(prefill.identityKey());
            open(prefill);
        };
        reactions().setEditorHost(host);
    }
    void TearDown() override {
        editorOnTop.reset();
        // Editors still closing go before the container.
        QTest::qWait(closingMs + 20);
        EditorContainerTest::TearDown();
    }

    qm::ShareIntakeReactions& reactions() { return container().shareIntake(); }
    qm::AddLinkSessionNotifier& session() { return container().addLinkSession(); }

    void open(std::optional<qm::PendingAddLinkPrefill> prefill) {
        editorOnTop.reset(qm::makeLinkEditor(container(), std::nullopt, std::move(prefill)));
        editorOnTop->shownOnScreen();
    }

    void share(const QString& url) {
        qm::ShareOpenPrefillDialog result;
        result.url = url;
        reactions().onShareResult(result);
    }

    std::unique_ptr<qm::LinkEditorViewModel> editorOnTop;
    QStringList opened;
    int closingMs = 60; // the closing transition of the editor's page
};

TEST_F(EditorIntakeTest, AShareOpensTheEditorOnce) {
    share(QStringLiteral("https://example.com/a"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editorOnTop != nullptr; }));
    share(QStringLiteral("https://EXAMPLE.com/a "));
    QTest::qWait(50);
    EXPECT_EQ(opened, QStringList{QStringLiteral("url:https://example.com/a")});
    EXPECT_EQ(editorOnTop->url(), QStringLiteral("https://example.com/a"));
    EXPECT_TRUE(session().state().editorOpen);
    EXPECT_FALSE(session().state().isNavigating);
}

TEST_F(EditorIntakeTest, ANewShareReplacesAnUntouchedEditor) {
    share(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editorOnTop != nullptr; }));
    share(QStringLiteral("https://example.com/second"));
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 2; }, 3000));
    EXPECT_EQ(opened.last(), QStringLiteral("url:https://example.com/second"));
    EXPECT_EQ(editorOnTop->url(), QStringLiteral("https://example.com/second"));
    QTest::qWait(120); // the replaced editor has closed by now and took nothing with it
    EXPECT_TRUE(session().state().editorOpen);
    EXPECT_EQ(session().state().activePrefill->identityKey(), QStringLiteral("url:https://example.com/second"));
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(allLinks().isEmpty()) << "the untouched editor stored nothing";
}

TEST_F(EditorIntakeTest, AShareWaitsForASlowlyClosingEditorHoweverLongItTakes) {
    // A loaded machine: the replaced page takes well over a second to go.
    closingMs = 1500;
    share(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editorOnTop != nullptr; }));
    QStringList snacks;
    QObject::connect(&reactions(), &qm::ShareIntakeReactions::snackRequested, &reactions(),
                     [&](const QString& t) { snacks.append(t); });
    share(QStringLiteral("https://example.com/second"));
    QTest::qWait(1000);
    EXPECT_EQ(opened.size(), 1) << "nothing opens over the closing editor";
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 2; }, 5000));
    EXPECT_EQ(opened.last(), QStringLiteral("url:https://example.com/second"));
    EXPECT_EQ(editorOnTop->url(), QStringLiteral("https://example.com/second"));
    EXPECT_EQ(session().state().activePrefill->identityKey(), QStringLiteral("url:https://example.com/second"));
    EXPECT_TRUE(session().state().queue.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(EditorIntakeTest, AShareWaitsBehindAnEditorWithChangesAndOpensAfterIt) {
    share(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(qmtest::waitFor([&] { return editorOnTop != nullptr; }));
    editorOnTop->editTitle(QStringLiteral("typing"));
    QStringList snacks;
    QObject::connect(&reactions(), &qm::ShareIntakeReactions::snackRequested, &reactions(),
                     [&](const QString& t) { snacks.append(t); });
    share(QStringLiteral("https://example.com/second"));
    QTest::qWait(60);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(snacks.size(), 1) << "the busy notice";
    EXPECT_EQ(session().state().queue.size(), 1);

    // Cancelling the open editor lets the waiting share open.
    editorOnTop->cancel();
    editorOnTop.reset();
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 2; }, 3000));
    EXPECT_EQ(opened.last(), QStringLiteral("url:https://example.com/second"));
    EXPECT_TRUE(allLinks().isEmpty()) << "the cancelled editor stored nothing";
}

TEST_F(EditorIntakeTest, AnEditOpenedByHandIsReplacedByAShare) {
    // The add button's editor, with no prefill.
    open(std::nullopt);
    EXPECT_EQ(session().state().activePrefill->identityKey(), QStringLiteral("manual:empty"));
    share(QStringLiteral("https://example.com/shared"));
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.size() == 1; }, 3000));
    EXPECT_EQ(editorOnTop->url(), QStringLiteral("https://example.com/shared"));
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
