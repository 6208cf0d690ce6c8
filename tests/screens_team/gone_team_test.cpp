// A team the application has found gone: what it stops offering, and what it keeps of what was saved there.
#include "team_screens_fixture.h"

#include "app/app_backend_services.h"
#include "app/routes/link_editor_factory.h"
#include "data/sync/sync_engine.h"
#include "domain/repositories/sync_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "presentation/view_models/team/invite_acceptance_view_model.h"
#include "presentation/view_models/team/move_copy_link_view_model.h"
#include "presentation/view_models/team/team_settings_view_model.h"
#include "presentation/view_models/team/workspace_switcher_view_model.h"

#include <QVariantMap>

#include <functional>

using namespace qmtest;

namespace {

class GoneTeamTest : public TeamScreensTest {
protected:
    void SetUp() override {
        TeamScreensTest::SetUp();
        // Nothing a case saves goes to processing.
        prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("denied"));
        beta = server.addTeam(kOther, QStringLiteral("Beta"));
        server.addMember(beta, kUser);
    }

    void sync() {
        // The team list the application read last is old enough to be read again.
        clock.advance(std::chrono::seconds(31));
        runTask(container->syncRepository().triggerDifferentialSync());
        runTask(container->backend().syncEngine().waitUntilIdle());
    }
    void waitForTeams(int count) {
        ASSERT_TRUE(waitUntil([&] { return container->workspaceLists().teams().size() == count; }));
    }
    void makeActive(const QString& workspaceId) {
        runTask(container->activeWorkspace().switchWorkspace(workspaceId));
        runTask(container->backend().syncEngine().waitUntilIdle());
        ASSERT_EQ(container->activeWorkspace().workspaceId(), workspaceId);
    }

    // Saves a new link through the editor, into the workspace its "Save to" offers first.
    void saveInEditor(const QString& url, bool expectTeam = false) {
        qm::PendingAddLinkPrefill prefill;
        prefill.url = url;
        prefill.sourceType = QStringLiteral("manual");
        std::unique_ptr<qm::LinkEditorViewModel> editor(qm::makeLinkEditor(*container, std::nullopt, prefill));
        ASSERT_TRUE(waitUntil([&] { return !editor->isBusy() && !editor->workspacesLoading(); }));
        editor->shownOnScreen();
        ASSERT_TRUE(waitUntil([&] { return !editor->isBusy(); }));
        EXPECT_EQ(editor->workspaceIsTeam(), expectTeam);
        editor->save();
        ASSERT_TRUE(waitUntil([&] { return !editor->isBusy(); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return !linkRows(url).isEmpty(); }));
    }

    // "id|workspace|synced" of the stored rows with this address that are not deleted.
    QStringList linkRows(const QString& url) {
        const qm::SqlResult rows = runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT id, workspace_id, synced_at IS NOT NULL FROM links WHERE url = ? AND "
                           "is_deleted = 0 ORDER BY id"),
            {url}));
        QStringList out;
        for (size_t i = 0; i < rows.rowCount(); ++i)
            out << qm::sqlValueText(rows.at(i, 0)) + u'|' + qm::sqlValueText(rows.at(i, 1)) + u'|' +
                       qm::sqlValueText(rows.at(i, 2));
        return out;
    }
    bool teamRowStored(const QString& teamId) {
        const qm::SqlResult rows = runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT COUNT(*) FROM workspaces WHERE id = ?"), {teamId}));
        return qm::sqlValueText(rows.at(0, 0)) != u"0";
    }
    // The server's links with this address, as "workspace".
    QStringList serverLinks(const QString& url) const {
        QStringList out;
        for (const QJsonObject& link : server.state().links) {
            if (link.value("url").toString() == url && !link.value("is_deleted").toBool())
                out << link.value("workspace_id").toString();
        }
        return out;
    }

    QString beta;
};

// Told that the team is gone, the person is no longer in it anywhere: the personal workspace is the active
// one, neither the switcher nor the editor's "Save to" offers the team, "Manage team" has nothing to open,
// and a link saved right after lands in My Links and stays through the sync that then purges the team.
TEST_F(GoneTeamTest, AfterALeaveOrDeleteAnsweredGoneTheAppLeavesTheTeamAndKeepsWhatIsSavedNext) {
    start();
    waitForTeams(2);
    sync();
    const struct {
        const char* name;
        QString teamId;
        std::function<void()> goAway;
        QString url;
    } cases[] = {
        {"delete of the active team, deleted elsewhere (404)", team,
         [&] { server.state().workspaces[team].deleted = true; }, QStringLiteral("https://example.com/after-delete")},
        {"leave of the active team, removed meanwhile (revoked)", beta, [&] { server.removeMember(beta, kUser); },
         QStringLiteral("https://example.com/after-leave")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeActive(c.teamId);
        visited.clear();
        auto page = std::make_unique<qm::TeamSettingsViewModel>(qm::teamSettingsDependencies(*container),
                                                                navigation(), c.teamId, c.teamId, false);
        ASSERT_TRUE(waitUntil([&] { return page->membersReady() && !page->inviteLoading(); }));
        c.goAway();
        prompter.confirmAnswers = {true};
        page->leaveOrDelete();
        ASSERT_TRUE(waitUntil([&] { return !page->isBusy() && !visited.isEmpty(); }));
        page.reset();

        qm::ActiveWorkspace& active = container->activeWorkspace();
        ASSERT_TRUE(waitUntil([&] { return active.status() == qm::ActiveWorkspace::Status::data && !active.isTeam(); }));
        EXPECT_EQ(active.workspaceId(), personal);

        qm::WorkspaceSwitcherViewModel switcher(qm::workspaceSwitcherDependencies(*container), navigation());
        QStringList offered;
        for (const QVariant& row : switcher.rows())
            offered << row.toMap().value(QStringLiteral("id")).toString();
        EXPECT_FALSE(offered.contains(c.teamId)) << offered.join(u',').toStdString();
        EXPECT_TRUE(offered.contains(personal));
        EXPECT_FALSE(switcher.canManageTeam());

        saveInEditor(c.url);
        sync();
        runTask(container->backend().syncEngine().waitUntilIdle());
        EXPECT_FALSE(teamRowStored(c.teamId));
        const QStringList stored = linkRows(c.url);
        ASSERT_EQ(stored.size(), 1) << stored.join(u',').toStdString();
        EXPECT_TRUE(stored.first().endsWith(u'|' + personal + QStringLiteral("|1"))) << stored.first().toStdString();
        EXPECT_EQ(serverLinks(c.url), QStringList{personal});
    }
}

// A link saved into a team the person can no longer reach, which the server never got, is not purged with
// the team's synced copies: the purge moves it to My Links as a new link, the next sync sends it there, and
// the person is told once how many were kept.
TEST_F(GoneTeamTest, UnsentLinksOfARevokedTeamAreKeptInMyLinksAndTold) {
    start();
    waitForTeams(2);
    sync();
    const qm::AppLocalizations& t = qm::L10n::instance().current();
    const struct {
        const char* name;
        QString teamId;
        std::function<void()> goAway;
        QStringList urls;
    } cases[] = {
        {"the person removed from the team", beta, [&] { server.removeMember(beta, kUser); },
         {QStringLiteral("https://example.com/unsent-1")}},
        {"the team deleted on another device", team, [&] { server.state().workspaces[team].deleted = true; },
         {QStringLiteral("https://example.com/unsent-2"), QStringLiteral("https://example.com/unsent-3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeActive(c.teamId);
        // A link the server has in the team: its copy here goes with the team.
        const QString synced = QStringLiteral("https://example.com/synced-in-") + c.teamId;
        saveInEditor(synced, true);
        sync();
        ASSERT_EQ(serverLinks(synced), QStringList{c.teamId});
        c.goAway();
        for (const QString& url : c.urls)
            saveInEditor(url, true);
        for (const QString& url : c.urls)
            ASSERT_TRUE(linkRows(url).first().endsWith(c.teamId + QStringLiteral("|0")));
        prompter.snackBars.clear();
        sync();

        EXPECT_FALSE(teamRowStored(c.teamId));
        EXPECT_TRUE(linkRows(synced).isEmpty());
        const int count = int(c.urls.size());
        EXPECT_EQ(prompter.snackBarTexts().count(t.workspaceRevokedUnsentLinksKept(count)), 1)
            << prompter.snackBarTexts().join(u'\n').toStdString();
        for (const QString& url : c.urls) {
            const QStringList stored = linkRows(url);
            ASSERT_EQ(stored.size(), 1) << url.toStdString();
            EXPECT_TRUE(stored.first().contains(u'|' + personal + u'|')) << stored.first().toStdString();
        }
        // The next sync sends them to My Links on the server, and nothing more is said.
        prompter.snackBars.clear();
        sync();
        for (const QString& url : c.urls) {
            EXPECT_EQ(serverLinks(url), QStringList{personal}) << url.toStdString();
            EXPECT_TRUE(linkRows(url).first().endsWith(QStringLiteral("|1")));
        }
        EXPECT_FALSE(prompter.snackBarTexts().contains(t.workspaceRevokedUnsentLinksKept(count)));
        ASSERT_TRUE(waitUntil([&] { return !container->activeWorkspace().isTeam(); }));
    }
}

// Left after the server refused the team (the owner had removed the person), then invited again and
// accepted: the team is offered again at once, by the switcher, the editor's "Save to" and the move sheet,
// whether or not a sync purged its local copy in between.
TEST_F(GoneTeamTest, ATeamLeftAsGoneIsOfferedAgainOnceThePersonAcceptsAnInviteToIt) {
    const struct {
        const char* name;
        bool purgedBeforeAccepting;
    } cases[] = {{"accepted before any sync", false}, {"accepted after the sync purged the team", true}};
    start();
    waitForTeams(2);
    sync();
    saveInEditor(QStringLiteral("https://example.com/to-move"));
    const QString linkId = linkRows(QStringLiteral("https://example.com/to-move")).first().section(u'|', 0, 0);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_unique<qm::TeamSettingsViewModel>(qm::teamSettingsDependencies(*container),
                                                                navigation(), beta, beta, false);
        ASSERT_TRUE(waitUntil([&] { return page->membersReady() && !page->inviteLoading(); }));
        server.removeMember(beta, kUser);
        prompter.confirmAnswers = {true};
        visited.clear();
        page->leaveOrDelete();
        ASSERT_TRUE(waitUntil([&] { return !page->isBusy() && !visited.isEmpty(); }));
        page.reset();
        waitForTeams(1);
        if (c.purgedBeforeAccepting) {
            sync();
            ASSERT_FALSE(teamRowStored(beta));
        }

        qmtest::FakeInvite invite;
        invite.id = QStringLiteral("invite-again-%1").arg(++n);
        invite.token = QStringLiteral("tok-again-%1").arg(n);
        invite.teamId = beta;
        invite.role = QStringLiteral("member");
        invite.createdBy = kOther;
        invite.createdAt = server.now();
        invite.expiresAt = server.now().addDays(7);
        server.state().invites.insert(invite.token, invite);
        visited.clear();
        qm::InviteAcceptanceViewModel accept(qm::inviteAcceptanceDependencies(*container), navigation(),
                                             invite.token, false);
        ASSERT_TRUE(waitUntil([&] { return accept.canAccept(); }, 15000));
        accept.accept();
        ASSERT_TRUE(waitUntil([&] { return visited == QStringList{QStringLiteral("go /")}; }, 15000));
        ASSERT_TRUE(server.state().workspaces.value(beta).members.contains(kUser));

        const auto ids = [](const QVariantList& rows) {
            QStringList out;
            for (const QVariant& row : rows)
                out << row.toMap().value(QStringLiteral("id")).toString();
            return out;
        };
        EXPECT_TRUE(waitUntil([&] { return container->workspaceLists().teams().size() == 2; }))
            << container->workspaceLists().teams().size();
        qm::WorkspaceSwitcherViewModel switcher(qm::workspaceSwitcherDependencies(*container), navigation());
        EXPECT_TRUE(ids(switcher.rows()).contains(beta)) << ids(switcher.rows()).join(u',').toStdString();

        qm::PendingAddLinkPrefill prefill;
        prefill.url = QStringLiteral("https://example.com/new-%1").arg(n);
        prefill.sourceType = QStringLiteral("manual");
        std::unique_ptr<qm::LinkEditorViewModel> editor(qm::makeLinkEditor(*container, std::nullopt, prefill));
        ASSERT_TRUE(waitUntil([&] { return !editor->isBusy() && !editor->workspacesLoading(); }));
        EXPECT_TRUE(ids(editor->workspaceChoices()).contains(beta))
            << ids(editor->workspaceChoices()).join(u',').toStdString();

        qm::MoveCopyLinkViewModel::Arguments arguments;
        arguments.linkId = linkId;
        arguments.currentWorkspaceId = personal;
        arguments.copy = true;
        qm::MoveCopyLinkViewModel sheet(qm::moveCopyLinkDependencies(*container), navigation(), arguments);
        EXPECT_TRUE(ids(sheet.choices()).contains(beta)) << ids(sheet.choices()).join(u',').toStdString();
        sync();
    }
}

} // namespace
