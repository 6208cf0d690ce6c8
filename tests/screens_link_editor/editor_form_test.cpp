// The editor's save-to field and its move-or-copy hand-over, for a signed-in member of a team over the
// container and the fake API.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"

#include "app/app_shell.h"
#include "core/services/connectivity_service.h"
#include "presentation/state/connectivity_state.h"
#include "support/wait_for.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

namespace {

using qm::LinkEditorViewModel;
using qm::LinkEntity;
using qmtest::EditorSignedInTest;

TEST_F(EditorSignedInTest, TheSaveToFieldShowsABarWhileTheWorkspacesLoadAndNothingWhenTheyFail) {
    struct Case {
        const char* name;
        bool loading;
        bool failed;
        bool shown;
        bool bar;
    };
    const QList<Case> cases{
        {"loading", true, false, true, true},
        {"failed", false, true, false, false},
        {"loaded", false, false, true, false},
    };
    joinTeam();
    ASSERT_FALSE(container().workspaceLists().teamsLoading());
    ASSERT_FALSE(container().workspaceLists().teamsFailed());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list's first read and a failed read pass quickly in the application; the form is shown
        // during them as the list reports them.
        LinkEditorViewModel& vm = editor(std::nullopt, std::nullopt, [c](qm::LinkEditorDeps& deps) {
            if (c.loading || c.failed) {
                deps.workspacesLoading = [c] { return c.loading; };
                deps.workspacesFailed = [c] { return c.failed; };
            }
        });
        EXPECT_EQ(vm.showWorkspaceField(), c.shown);
        EXPECT_EQ(vm.workspacesLoading(), c.bar);
        // Whatever the list did, the link still has a workspace to go to.
        vm.editUrl(QStringLiteral("https://example.com/save-to-%1").arg(QLatin1String(c.name)));
        saveAndSettle(vm);
        close(vm);
    }
    ASSERT_EQ(allLinks().size(), 3);
    for (const LinkEntity& link : allLinks())
        EXPECT_EQ(link.workspaceId(), user) << link.url()->toStdString();
    // An edit form never offers it.
    LinkEditorViewModel& edit = editor(allLinks().first().id(), std::nullopt,
                                       [](qm::LinkEditorDeps& deps) { deps.workspacesLoading = [] { return true; }; });
    EXPECT_FALSE(edit.showWorkspaceField());
}

class EditorMoveCopyTest : public EditorSignedInTest {
protected:
    void SetUp() override {
        EditorSignedInTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // Whether the network answers; the connectivity check asks it.
        env.overrides.connectivity = [this] {
            qm::ConnectivityService::Options options;
            options.clock = &env.clock;
            const std::shared_ptr<bool> up = reachable;
            return std::make_unique<qm::ConnectivityService>([up]() -> QCoro::Task<bool> { co_return *up; },
                                                             options);
        };
        team = joinTeam();
        setOnline(true);
        store(QStringLiteral("m1"), [](LinkEntity::Fields& f) {
            f.isPrivate = true;
            f.sourceType = QStringLiteral("document_pdf");
        });
    }
    void setOnline(bool online) {
        *reachable = online;
        qmtest::runTask(container().connectivityService().checkConnectivity());
        ASSERT_TRUE(env.until([&] { return container().connectivityState().online() == online; }, 5000));
    }

    std::shared_ptr<bool> reachable = std::make_shared<bool>(true);
    QString team;
};

TEST_F(EditorMoveCopyTest, APressAsksForTheSheetWithTheLinksFacts) {
    LinkEditorViewModel& vm = editor(QStringLiteral("m1"));
    ASSERT_TRUE(vm.showMoveCopy());
    QSignalSpy requested(&vm, &LinkEditorViewModel::moveCopyRequested);
    vm.openMoveCopy(QStringLiteral("copy"));
    ASSERT_EQ(requested.count(), 1);
    const QList<QVariant> args = requested.first();
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("copy"));
    EXPECT_EQ(args.at(1).toString(), user);
    EXPECT_TRUE(args.at(2).toBool());
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("m1"));
    EXPECT_EQ(args.at(4).toString(), QStringLiteral("document_pdf"));
    // A second press while the sheet is open opens no second sheet.
    vm.openMoveCopy(QStringLiteral("move"));
    EXPECT_EQ(requested.count(), 1);
    EXPECT_TRUE(vm.moveCopyOpen());
}

TEST_F(EditorMoveCopyTest, TheEditorClosesOnlyAfterItsOwnSheetMovedOrCopied) {
    struct Case {
        const char* mode;
        QString finishedLink;
        bool succeeded;
        bool closes;
    };
    const Case cases[] = {
        {"move", QStringLiteral("m1"), true, true},
        {"copy", QStringLiteral("m1"), true, true},
        {"move", QStringLiteral("m1"), false, false},    // closed without a move: back to the form
        {"copy", QStringLiteral("other"), true, false}, // another page's sheet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.finishedLink.toStdString());
        LinkEditorViewModel& vm = editor(QStringLiteral("m1"));
        vm.editTitle(QStringLiteral("Unsaved change"));
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        vm.openMoveCopy(QString::fromLatin1(c.mode));
        vm.moveCopyFinished(c.finishedLink, c.succeeded);
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0);
        EXPECT_EQ(vm.moveCopyOpen(), c.finishedLink != QStringLiteral("m1"));
        settle(vm);
        // The edit form is left without saving.
        EXPECT_EQ(read(QStringLiteral("m1"))->title(), QStringLiteral("Title of m1"));
        close(vm);
    }
}

TEST_F(EditorMoveCopyTest, ThePageHandsAPressToTheSheetsAndBringsTheirAnswerBack) {
    // A shell that has not started: no account, no window, so the sheets answer at once that nothing moved.
    qm::AppShell shell{qm::AppShell::Hooks{}};
    qm::AppShell::setInstance(&shell);
    LinkEditorViewModel& vm = editor(QStringLiteral("m1"));
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quillmere\nLinkEditorScreen { width: 800; height: 900 }\n", QUrl());
        std::unique_ptr<QObject> page(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&vm)}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        QSignalSpy firstRequest(&vm, &LinkEditorViewModel::moveCopyRequested);
        vm.openMoveCopy(QStringLiteral("copy"));
        EXPECT_EQ(firstRequest.count(), 1);
        // Without the page the editor would wait for an answer for ever (see the test above).
        ASSERT_TRUE(qmtest::waitFor([&] { return !vm.moveCopyOpen(); }, 3000)) << "the sheets' answer came back";
        EXPECT_EQ(closed.count(), 0) << "nothing moved: the editor stays";
        // The buttons work again.
        QSignalSpy requested(&vm, &LinkEditorViewModel::moveCopyRequested);
        vm.openMoveCopy(QStringLiteral("move"));
        EXPECT_EQ(requested.count(), 1);
        ASSERT_TRUE(qmtest::waitFor([&] { return !vm.moveCopyOpen(); }, 3000));
    }
    qm::AppShell::setInstance(nullptr);
}

TEST_F(EditorMoveCopyTest, ASheetThisEditorDidNotOpenIsIgnored) {
    LinkEditorViewModel& vm = editor(QStringLiteral("m1"));
    QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
    vm.moveCopyFinished(QStringLiteral("m1"), true);
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(EditorMoveCopyTest, OfflineOrNotTheOwnerAsksForNothing) {
    setOnline(false);
    LinkEditorViewModel& offline = editor(QStringLiteral("m1"));
    QSignalSpy requested(&offline, &LinkEditorViewModel::moveCopyRequested);
    offline.openMoveCopy(QStringLiteral("copy"));
    offline.openMoveCopy(QStringLiteral("move"));
    EXPECT_EQ(requested.count(), 0);
    EXPECT_FALSE(offline.moveCopyHint().isEmpty());
    close(offline);

    setOnline(true);
    store(QStringLiteral("t1"), [this](LinkEntity::Fields& f) { f.workspaceId = team; });
    LinkEditorViewModel& member = editor(QStringLiteral("t1"));
    QSignalSpy memberRequested(&member, &LinkEditorViewModel::moveCopyRequested);
    EXPECT_FALSE(member.canMove());
    member.openMoveCopy(QStringLiteral("move"));
    EXPECT_EQ(memberRequested.count(), 0) << "a member who is not the owner cannot move";
    member.openMoveCopy(QStringLiteral("copy"));
    EXPECT_EQ(memberRequested.count(), 1);
}

} // namespace
