// The editor's save-to field and its move-or-copy hand-over, over a real database.

#include "editor_fixture.h"

#include "app/app_shell.h"
#include "support/wait_for.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

namespace {

using qmtest::EditorFixture;
using qmtest::kPersonalWs;
using qmtest::kTeamWs;

TEST_F(EditorFixture, TheSaveToFieldShowsABarWhileTheWorkspacesLoadAndNothingWhenTheyFail) {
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
    teams = {team()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspacesLoading = c.loading;
        workspacesFailed = c.failed;
        auto vm = makeEditor();
        EXPECT_EQ(vm->showWorkspaceField(), c.shown);
        EXPECT_EQ(vm->workspacesLoading(), c.bar);
        // Whatever the list did, the link still has a workspace to go to.
        vm->editUrl(QStringLiteral("https://example.com/save-to-%1").arg(QLatin1String(c.name)));
        saveAndSettle(*vm);
    }
    ASSERT_EQ(allLinks().size(), 3);
    for (const qm::LinkEntity& link : allLinks())
        EXPECT_TRUE(link.workspaceId().has_value()) << link.url()->toStdString();
    // An edit form never offers it.
    workspacesLoading = true;
    auto edit = makeEditor(allLinks().first().id());
    EXPECT_FALSE(edit->showWorkspaceField());
}

class EditorMoveCopyTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        teams = {team()};
        storeLink(QStringLiteral("m1"), [](qm::LinkEntity::Fields& f) {
            f.isPrivate = true;
            f.sourceType = QStringLiteral("document_pdf");
        });
    }
};

TEST_F(EditorMoveCopyTest, APressAsksForTheSheetWithTheLinksFacts) {
    auto vm = makeEditor(QStringLiteral("m1"));
    ASSERT_TRUE(vm->showMoveCopy());
    QSignalSpy requested(vm.get(), &qm::LinkEditorViewModel::moveCopyRequested);
    vm->openMoveCopy(QStringLiteral("copy"));
    ASSERT_EQ(requested.count(), 1);
    const QList<QVariant> args = requested.first();
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("copy"));
    EXPECT_EQ(args.at(1).toString(), kPersonalWs);
    EXPECT_TRUE(args.at(2).toBool());
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("m1"));
    EXPECT_EQ(args.at(4).toString(), QStringLiteral("document_pdf"));
    // A second press while the sheet is open opens no second sheet.
    vm->openMoveCopy(QStringLiteral("move"));
    EXPECT_EQ(requested.count(), 1);
    EXPECT_TRUE(vm->moveCopyOpen());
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
        auto vm = makeEditor(QStringLiteral("m1"));
        vm->editTitle(QStringLiteral("Unsaved change"));
        QSignalSpy closed(vm.get(), &qm::LinkEditorViewModel::closeRequested);
        vm->openMoveCopy(QString::fromLatin1(c.mode));
        vm->moveCopyFinished(c.finishedLink, c.succeeded);
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0) << c.mode << " " << c.finishedLink.toStdString();
        EXPECT_EQ(vm->moveCopyOpen(), c.finishedLink != QStringLiteral("m1"));
        settle(*vm);
        // The edit form is left without saving.
        EXPECT_EQ(read(QStringLiteral("m1"))->title(), QStringLiteral("Title of m1"));
    }
}

TEST_F(EditorMoveCopyTest, ThePageHandsAPressToTheSheetsAndBringsTheirAnswerBack) {
    // A shell that has not started: no account, no window, so the sheets answer at once that nothing moved.
    qm::AppShell shell{qm::AppShell::Hooks{}};
    qm::AppShell::setInstance(&shell);
    auto vm = makeEditor(QStringLiteral("m1"));
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quillmere\nLinkEditorScreen { width: 800; height: 900 }\n", QUrl());
        std::unique_ptr<QObject> page(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        QSignalSpy closed(vm.get(), &qm::LinkEditorViewModel::closeRequested);
        QSignalSpy firstRequest(vm.get(), &qm::LinkEditorViewModel::moveCopyRequested);
        vm->openMoveCopy(QStringLiteral("copy"));
        EXPECT_EQ(firstRequest.count(), 1);
        // Without the page the editor would wait for an answer for ever (see the test above).
        ASSERT_TRUE(qmtest::waitFor([&] { return !vm->moveCopyOpen(); }, 3000)) << "the sheets' answer came back";
        EXPECT_EQ(closed.count(), 0) << "nothing moved: the editor stays";
        // The buttons work again.
        QSignalSpy requested(vm.get(), &qm::LinkEditorViewModel::moveCopyRequested);
        vm->openMoveCopy(QStringLiteral("move"));
        EXPECT_EQ(requested.count(), 1);
        ASSERT_TRUE(qmtest::waitFor([&] { return !vm->moveCopyOpen(); }, 3000));
    }
    qm::AppShell::setInstance(nullptr);
}

TEST_F(EditorMoveCopyTest, ASheetThisEditorDidNotOpenIsIgnored) {
    auto vm = makeEditor(QStringLiteral("m1"));
    QSignalSpy closed(vm.get(), &qm::LinkEditorViewModel::closeRequested);
    vm->moveCopyFinished(QStringLiteral("m1"), true);
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(EditorMoveCopyTest, OfflineOrNotTheOwnerAsksForNothing) {
    online = false;
    auto offline = makeEditor(QStringLiteral("m1"));
    QSignalSpy requested(offline.get(), &qm::LinkEditorViewModel::moveCopyRequested);
    offline->openMoveCopy(QStringLiteral("copy"));
    offline->openMoveCopy(QStringLiteral("move"));
    EXPECT_EQ(requested.count(), 0);
    EXPECT_FALSE(offline->moveCopyHint().isEmpty());

    online = true;
    storeLink(QStringLiteral("t1"), [](qm::LinkEntity::Fields& f) { f.workspaceId = kTeamWs; });
    auto member = makeEditor(QStringLiteral("t1"));
    QSignalSpy memberRequested(member.get(), &qm::LinkEditorViewModel::moveCopyRequested);
    EXPECT_FALSE(member->canMove());
    member->openMoveCopy(QStringLiteral("move"));
    EXPECT_EQ(memberRequested.count(), 0) << "a member who is not the owner cannot move";
    member->openMoveCopy(QStringLiteral("copy"));
    EXPECT_EQ(memberRequested.count(), 1);
}

} // namespace
