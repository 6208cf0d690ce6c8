/*
 * Builds the team-related screenshot scenarios: each pairs a name with QML source and, where the
 * QML needs data, a function that prepares a fake server and a view model. Such a function first
 * seeds teams and invites in the fake backend, then creates the view model, parents it to the
 * owner it was given, and pumps the event loop until the data has arrived. The result is a
 * property map whose keys must match the properties the QML declares. Seeding is guarded by
 * lookups in the server state, so scenarios can share one fixture library in whatever order they
 * run.
 */
#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/routes/team_factory.h"
#include "domain/repositories/workspace_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/team/create_team_view_model.h"
#include "presentation/view_models/team/invite_acceptance_view_model.h"
#include "presentation/view_models/team/join_team_view_model.h"
#include "presentation/view_models/team/move_copy_link_view_model.h"
#include "presentation/view_models/team/team_navigation.h"
#include "presentation/view_models/team/team_settings_view_model.h"
#include "presentation/view_models/team/workspace_switcher_view_model.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QThread>

namespace qmshots {

namespace {

// ensureTeams() looks this team up but does not create it, so the server must already hold a
// workspace of exactly this name; otherwise no invite with kInviteToken is added.
const QString kTeamName = QStringLiteral("Reading club — 読書会");
const QString kMemberTeam = QStringLiteral("Field notes");
const QString kInviteToken = QStringLiteral("fixture-invite-1");
const QString kSoloInviteToken = QStringLiteral("fixture-invite-solo");

// The states only look: navigation goes nowhere.
qm::TeamNavigation noNavigation() {
    // Each callback gets an empty body, so a view model can call it and the screen under capture
    // stays where it is.
    qm::TeamNavigation navigation;
    navigation.push = [](const QString&) {};
    navigation.go = [](const QString&) {};
    navigation.pop = [] {};
    return navigation;
}

// Polls the condition while keeping the event loop running, and returns false once more than ms
// milliseconds have passed. The condition is tested before the clock, so one that already holds
// returns at once without processing events, and one met in the last round still counts. The
// callers here ignore the result: after a timeout the scenario goes on with the state reached so
// far.
bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        // Replies and signals queued for this thread are delivered only here; with a plain sleep
        // the awaited state could not change. The short sleep after it keeps the loop from
        // spinning when no events are pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString userId(FixtureLibrary& lib) {
    return lib.container().currentUser().userIdText();
}

// More teams for the switcher and a team the user is only a member of; an invite of the first team. Added
// once; the application's team list is refreshed and awaited.
void ensureTeams(FixtureLibrary& lib) {
    qmtest::FakeApiBackend& server = lib.server();
    const QString user = userId(lib);
    bool added = false;
    // Deleted workspaces do not count, so a team that was removed is added again.
    const auto has = [&](const QString& name) {
        for (const qmtest::FakeWorkspace& workspace : server.state().workspaces) {
            if (workspace.name == name && !workspace.deleted)
                return true;
        }
        return false;
    };
    // This one name guards both teams added below: if it is found, the second team is taken to
    // exist as well.
    if (!has(kMemberTeam)) {
        const QString colleague = QStringLiteral("fixture-colleague");
        const QString fieldNotes = server.addTeam(colleague, kMemberTeam);
        // The colleague creates this team and the user is added afterwards, which gives
        // team_settings_member a team the user does not own.
        server.addMember(fieldNotes, user);
        server.addMember(fieldNotes, QStringLiteral("fixture-third"));
        const QString family = server.addTeam(user, QStringLiteral("Family recipes — สูตรอาหารครอบครัว"));
        server.addMember(family, colleague);
        added = true;
    }
    // Checked apart from the teams, because the invite belongs to a team that was not created here
    // and needs its id from the server.
    if (!server.state().invites.contains(kInviteToken)) {
        for (const qmtest::FakeWorkspace& workspace : server.state().workspaces) {
            if (workspace.name != kTeamName)
                continue;
            qmtest::FakeInvite invite;
            invite.id = QStringLiteral("fixture-invite-id");
            invite.token = kInviteToken;
            invite.teamId = workspace.id;
            invite.role = QStringLiteral("member");
            invite.createdBy = user;
            // The application's clock is the real one: the invite runs out six days from now.
            invite.createdAt = QDateTime::currentDateTimeUtc();
            // The extra hour keeps more than six full days on the clock while the scenario is
            // built: ten seconds after this line, 6 days, 59 minutes and 50 seconds remain.
            invite.expiresAt = invite.createdAt.addDays(6).addSecs(3600);
            invite.uses = 2;
            server.state().invites.insert(kInviteToken, invite);
        }
    }
    qm::WorkspaceLists& lists = lib.container().workspaceLists();
    if (added)
        (void)lib.container().backend().workspaceRepository().refreshFromRemote({true});
    // Three teams are expected: the one already on the server and the two added above. The wait
    // runs even when nothing was added, since teamId() reads this list and not the server.
    waitUntil([&] { return lists.teams().size() >= 3; });
}

// A team of one, whose owner invites the user: its invite counts a single member. Added once; the user is no
// member, so no list of the user's teams shows it.
void ensureSoloInvite(FixtureLibrary& lib) {
    qmtest::FakeApiBackend& server = lib.server();
    // Returning early also prevents a second "Book swap" team, because addTeam() is called while
    // the invite is being filled in.
    if (server.state().invites.contains(kSoloInviteToken))
        return;
    const QString owner = QStringLiteral("fixture-colleague");
    qmtest::FakeInvite invite;
    invite.id = QStringLiteral("fixture-invite-solo-id");
    invite.token = kSoloInviteToken;
    invite.teamId = server.addTeam(owner, QStringLiteral("Book swap"));
    invite.role = QStringLiteral("member");
    invite.createdBy = owner;
    invite.createdAt = QDateTime::currentDateTimeUtc();
    // Seven days without a spare hour: moments later slightly less than seven days remain, so six
    // full days.
    invite.expiresAt = invite.createdAt.addDays(7);
    server.state().invites.insert(kSoloInviteToken, invite);
}

// Searches the application's own team list, so ensureTeams() has to run first. Gives the first
// match, or an empty string if no team has the name.
QString teamId(FixtureLibrary& lib, const QString& name) {
    for (const qm::WorkspaceEntity& team : lib.container().workspaceLists().teams()) {
        if (team.name() == name)
            return team.id();
    }
    return {};
}

// A link of the personal workspace by its address.
QString linkId(FixtureLibrary& lib, const QString& url) {
    // Reads the fake server's links directly, so no application list has to be loaded. The address
    // must match exactly; without a match the id is empty.
    for (const QJsonObject& link : lib.server().state().links) {
        if (link.value("url").toString() == url)
            return link.value("id").toString();
    }
    return {};
}

// The key is the property name the QML side uses: screen() has it set on the root item itself,
// while sheet() declares it as a required property.
QVariantMap viewModel(QObject* object) {
    return {{QStringLiteral("viewModel"), QVariant::fromValue(object)}};
}

// The type becomes the root item. For "CreateTeamScreen" the source is the two imports followed by
// CreateTeamScreen { anchors.fill: parent }.
QByteArray screen(const QByteArray& type) {
    return QByteArrayLiteral("import QtQuick\nimport Quillmere\n") + type +
           QByteArrayLiteral(" { anchors.fill: parent }\n");
}

// A sheet or dialog over a page-coloured window, opened once the state is shown.
QByteArray sheet(const QByteArray& type, const QByteArray& extra = {}) {
    // extra lands between the viewModel binding and Component.onCompleted on the same line, so a
    // binding passed in it must end with its own semicolon.
    return page(QByteArrayLiteral("    required property var viewModel\n    ") + type +
                QByteArrayLiteral(" { viewModel: root.viewModel; ") + extra +
                QByteArrayLiteral(" Component.onCompleted: open() }\n"));
}

QVariantMap teamSettings(FixtureLibrary& lib, QObject* owner, const QString& name) {
    ensureTeams(lib);
    // teamId() is evaluated here, after ensureTeams() has waited for the list; in the other order
    // the id could be empty.
    auto* vm = new qm::TeamSettingsViewModel(qm::teamSettingsDependencies(lib.container()), noNavigation(),
                                             teamId(lib, name), name, false);
    vm->setParent(owner);
    // Members and invite load separately, so both must be finished before the screen is captured.
    waitUntil([vm] { return vm->membersReady() && !vm->inviteLoading(); });
    return viewModel(vm);
}

QVariantMap invite(FixtureLibrary& lib, QObject* owner, const QString& token, qm::CurrentUser* user = nullptr) {
    ensureTeams(lib);
    auto* vm = new qm::InviteAcceptanceViewModel(qm::inviteAcceptanceDependencies(lib.container(), user),
                                                 noNavigation(), token, false);
    vm->setParent(owner);
    // Waits for loading to end, not for success, so the unknown token of team_invite_failed takes
    // the same path as a valid one.
    waitUntil([vm] { return !vm->isLoading(); });
    return viewModel(vm);
}

QVariantMap moveCopy(FixtureLibrary& lib, QObject* owner, const QString& url, bool copy, bool isPrivate,
                     bool offline) {
    ensureTeams(lib);
    qm::MoveCopyLinkViewModel::Arguments arguments;
    arguments.linkId = linkId(lib, url);
    arguments.currentWorkspaceId = lib.container().workspaceLists().personalId();
    arguments.copy = copy;
    arguments.isPrivate = isPrivate;
    arguments.sourceType = QStringLiteral("url");
    // Without a service the connectivity stays offline.
    qm::MoveCopyLinkDependencies deps = qm::moveCopyLinkDependencies(lib.container());
    // The replacement must be in place before the dependencies are moved into the view model. It
    // belongs to owner, like the view model, and so is not deleted here.
    if (offline)
        deps.connectivity = new qm::ConnectivityState(nullptr, owner);
    auto* vm = new qm::MoveCopyLinkViewModel(std::move(deps), noNavigation(), arguments);
    vm->setParent(owner);
    // The sheet needs targets to choose from, so the capture waits for at least two choices.
    waitUntil([vm] { return vm->choices().size() >= 2; });
    return viewModel(vm);
}

} // namespace

// The functions in this list run only when a scenario is built, not when the list is made. The
// last entry has none, since its QML carries its values as literals.
QList<Scenario> teamScenarios() {
    return {
        {QStringLiteral("team_settings_owner"), screen("TeamSettingsScreen"),
         [](FixtureLibrary& lib, QObject* owner) { return teamSettings(lib, owner, kTeamName); }},
        {QStringLiteral("team_settings_member"), screen("TeamSettingsScreen"),
         [](FixtureLibrary& lib, QObject* owner) { return teamSettings(lib, owner, kMemberTeam); }},
        {QStringLiteral("team_create"), screen("CreateTeamScreen"),
         [](FixtureLibrary& lib, QObject* owner) {
             auto* vm =
                 new qm::CreateTeamViewModel(qm::createTeamDependencies(lib.container()), noNavigation());
             vm->setParent(owner);
             return viewModel(vm);
         }},
        {QStringLiteral("team_join_dialog"), sheet("JoinTeamDialog"),
         [](FixtureLibrary& lib, QObject* owner) {
             auto* vm = new qm::JoinTeamViewModel(lib.container().screenServices(),
                                                  lib.container().currentUser(), noNavigation(), true);
             vm->setParent(owner);
             // The text is submitted before the dialog opens, and nothing is awaited afterwards:
             // the picture shows the state that submit() has reached when it returns.
             vm->submit(QStringLiteral("not-a-link/at all"));
             return viewModel(vm);
         }},
        {QStringLiteral("team_invite_preview"), screen("InviteAcceptanceScreen"),
         [](FixtureLibrary& lib, QObject* owner) { return invite(lib, owner, kInviteToken); }},
        {QStringLiteral("team_invite_one_member"), screen("InviteAcceptanceScreen"),
         [](FixtureLibrary& lib, QObject* owner) {
             // Must come before invite(), which looks the token up as soon as its view model
             // loads.
             ensureSoloInvite(lib);
             return invite(lib, owner, kSoloInviteToken);
         }},
        {QStringLiteral("team_invite_guest"), screen("InviteAcceptanceScreen"),
         [](FixtureLibrary& lib, QObject* owner) {
             // Nobody signed in: the guest.
             return invite(lib, owner, kInviteToken, new qm::CurrentUser(owner));
         }},
        {QStringLiteral("team_invite_failed"), screen("InviteAcceptanceScreen"),
         [](FixtureLibrary& lib, QObject* owner) { return invite(lib, owner, QStringLiteral("no-such-invite")); }},
        {QStringLiteral("team_invite_joined"), page(R"qml(
    required property var viewModel
    InviteAcceptanceScreen { anchors.fill: parent; viewModel: root.viewModel }
    property var notices
    SnackBarHost { queue: root.notices }
)qml"),
         [](FixtureLibrary& lib, QObject* owner) {
             // The invite itself is not accepted: the preview is loaded as usual and the notice is
             // laid over it through the second property, notices.
             QVariantMap properties = invite(lib, owner, kInviteToken);
             // The notice of a successful acceptance, as the invite screen shows it.
             properties.insert(QStringLiteral("notices"),
                               QVariant::fromValue(shownNotice(
                                   owner, [] { return qm::L10n::instance().current().inviteAcceptSuccess(); },
                                   false)));
             return properties;
         }},
        {QStringLiteral("team_switcher"), sheet("WorkspaceSwitcherSheet"),
         [](FixtureLibrary& lib, QObject* owner) {
             ensureTeams(lib);
             auto* vm = new qm::WorkspaceSwitcherViewModel(qm::workspaceSwitcherDependencies(lib.container()),
                                                          noNavigation());
             vm->setParent(owner);
             waitUntil([vm] {
                 const QVariantList rows = vm->rows();
                 // Four rows are the three teams awaited by ensureTeams() and one more. The size
                 // test comes first because last() must not be called on an empty list. The en
                 // dash stands in the entries field until a value replaces it, so the wait goes on
                 // while the last row still shows it.
                 return rows.size() >= 4 && rows.last().toMap().value("entries") != QStringLiteral("\u2013");
             });
             return viewModel(vm);
         }},
        {QStringLiteral("team_move_copy_online"), sheet("MoveCopyLinkSheet"),
         [](FixtureLibrary& lib, QObject* owner) {
             return moveCopy(lib, owner, QStringLiteral("https://example.org/articles/how-quiet-software-is-made"),
                             false, false, false);
         }},
        {QStringLiteral("team_move_copy_offline"), sheet("MoveCopyLinkSheet"),
         [](FixtureLibrary& lib, QObject* owner) {
             return moveCopy(lib, owner, QStringLiteral("https://private.example.org/health/results"), true, true,
                             true);
         }},
        {QStringLiteral("team_qr_invite"), page(R"qml(
    QrInviteSheet {
        link: "https://quillmere.app/join/3f6c1d0e9b7a4c2d8e5f1a0b"
        teamName: "Reading club — 読書会"
        Component.onCompleted: open()
    }
)qml")},
    };
}

} // namespace qmshots
