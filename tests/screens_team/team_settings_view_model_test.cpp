/*
 * Drives the view model of a team's settings page against the fake backend and checks what the
 * page shows, what it asks and which requests reach the server. A test usually arranges the
 * server, calls start(), waits for the team list and then opens the page, since ownership and the
 * size limit depend on that list. Actions are asynchronous: a test queues the answers to the
 * prompts first, triggers the action, lets the event loop run until the page is no longer busy,
 * and then compares prompts, navigation and server state. One test also loads the page's QML to
 * read what is drawn.
 */
#include "team_screens_fixture.h"

#include "app/app_backend_services.h"
#include "data/sync/sync_engine.h"
#include "domain/repositories/sync_repository.h"
#include "l10n/l10n.h"
#include "presentation/state/team_members_model.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/team/team_settings_view_model.h"
#include "support/language_switch.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QScopeGuard>
#include <QSignalSpy>

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <functional>

using namespace qmtest;
using qm::TeamSettingsViewModel;

namespace {

// Adds the opening of the page and the waits that the tests below share; server, clock, prompts
// and navigation record come from the base class.
class TeamSettingsTest : public TeamScreensTest {
protected:
    // Needs start() to have run, as it dereferences the container. It returns when the members are
    // there and the invite list has been answered, so a test may read inviteMeta() straight away.
    // One member is enough here; a test that needs a certain number waits for it itself.
    std::unique_ptr<TeamSettingsViewModel> open(const QString& workspaceId, bool nudge = false) {
        auto viewModel =
            std::make_unique<TeamSettingsViewModel>(qm::teamSettingsDependencies(*container), navigation(),
                                                    workspaceId, QStringLiteral("Alpha"), nudge);
        // An EXPECT, because ASSERT can only be used in a function that returns void. After a
        // timeout the view model is still handed back.
        EXPECT_TRUE(waitUntil([&] {
            return viewModel->membersReady() && viewModel->members()->count() > 0 && !viewModel->inviteLoading();
        }));
        return viewModel;
    }
    // The count includes the team "Alpha" from SetUp, so a test that adds one more team for the
    // signed-in user waits for 2.
    void waitForTeams(int count) {
        ASSERT_TRUE(waitUntil([&] { return container->workspaceLists().teams().size() == count; }));
    }
    // The share sheet's first choice copies the text.
    void answerShareSheetWithCopy() { prompter.sheetAnswers.push_back(0); }
    // Counts what the server stores, invites the page has let go of included.
    int inviteCount() const { return int(server.state().invites.size()); }
};

// The header's 2 is the number of members and its 20 the limit that comes with the loaded team;
// without the team list that limit is 5, as a later test shows.
TEST_F(TeamSettingsTest, AnOwnerSeesTheMembersWithTheTeamsSizeAndMayRemoveOnlyNonOwners) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // open() is content with one member, but the header counts them, so both must have arrived.
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 2; }));
    EXPECT_TRUE(viewModel->isOwner());
    EXPECT_EQ(viewModel->membersHeader(), QStringLiteral("Members (2/20)"));
    EXPECT_TRUE(viewModel->canRemove(QStringLiteral("member")));
    EXPECT_FALSE(viewModel->canRemove(QStringLiteral("owner")));
    EXPECT_EQ(viewModel->roleLabel(QStringLiteral("owner")), QStringLiteral("Owner"));
    // A role other than owner is worded as "Member", here even "admin".
    EXPECT_EQ(viewModel->roleLabel(QStringLiteral("admin")), QStringLiteral("Member"));

    // The signed-in user, who has an address but no name here, reads "You"; another member its name.
    qm::TeamMembersModel* members = viewModel->members();
    QStringList labels;
    // Labels are made the way the page makes them, from the three roles of a row.
    for (int row = 0; row < members->count(); ++row) {
        const QModelIndex at = members->index(row);
        labels << viewModel->rowLabel(at.data(qm::TeamMembersModel::DisplayNameRole).toString(),
                                      at.data(qm::TeamMembersModel::EmailRole).toString(),
                                      at.data(qm::TeamMembersModel::UserIdRole).toString());
    }
    // Sorted, so the check does not depend on the order of the rows.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Bo Member"), QStringLiteral("You")}));
}

// A signed-in user with a long id and no name is "You" on a team's page, never its address or "User " and
// a fragment of the id; another member without name or address keeps the id's label.
TEST_F(TeamSettingsTest, TheSignedInUserWithoutANameIsYouNeverAnIdFragment) {
    // Both ids are longer than eight characters and begin alike, so a label cut from the signed-in
    // user's id would read "User fixture-", just like the stranger's.
    const QString me = QStringLiteral("fixture-user-0123456789");
    const QString stranger = QStringLiteral("fixture-third-0123456789");
    const QString token = server.addUserWithToken(me);
    const QString shared = server.addTeam(kOther, QStringLiteral("Field notes"));
    server.addMember(shared, me);
    // Known to the team only: the server has neither name nor address for it.
    server.addMember(shared, stranger);
    // SetUp stored the personal workspace of kUser; the user who signs in here needs an entry of
    // their own.
    storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                        {qm::SecureStorageKeys::personalWorkspaceId(me), server.personalWorkspaceId(me)}});
    // The client from SetUp would speak for kUser, so it is replaced before start() reads the
    // overrides.
    overrides.mobileApiClient = std::make_shared<qm::MobileApiClient>(
        server.baseUrl().toString(), std::make_shared<FixedSession>(token), nullptr);
    start(me);
    ASSERT_TRUE(waitUntil([&] { return !container->workspaceLists().teams().isEmpty(); }));
    auto viewModel = open(shared);
    // Three members: kOther as the owner, the signed-in user and the stranger.
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 3; }));
    qm::TeamMembersModel* members = viewModel->members();
    // Keyed by user id, so each label can be checked whatever order the rows have.
    QMap<QString, QString> labelOf;
    for (int row = 0; row < members->count(); ++row) {
        const QModelIndex at = members->index(row);
        const QString id = at.data(qm::TeamMembersModel::UserIdRole).toString();
        labelOf.insert(id, viewModel->rowLabel(at.data(qm::TeamMembersModel::DisplayNameRole).toString(),
                                               at.data(qm::TeamMembersModel::EmailRole).toString(), id));
    }
    EXPECT_EQ(labelOf.value(me), QStringLiteral("You"));
    EXPECT_EQ(labelOf.value(kOther), QStringLiteral("Bo Member"));
    // The first eight characters of the id are "fixture-", hyphen included, which gives this
    // label.
    EXPECT_EQ(labelOf.value(stranger), QStringLiteral("User fixture-"));
}

// The page's member rows: the signed-in user's row reads "You" ("Sie" in German), and its initials are made
// from the user's address, as another member's are from the name; never from the row's label. A name that
// starts with an emoji gives the whole emoji.
TEST_F(TeamSettingsTest, MemberRowInitialsComeFromTheNameOrAddressNeverFromTheYouLabel) {
    // Three kinds of source meet here: an address without a name for the signed-in user, a plain
    // name for kOther, and a name that begins with an emoji.
    const QString me = QStringLiteral("fixture-ada");
    const QString token = server.addUserWithToken(me, QStringLiteral("ada.lovelace@example.org"));
    const QString smiling = QStringLiteral("fixture-smile");
    server.addUserWithToken(smiling, QStringLiteral("smile@example.org"), QStringLiteral("😀 Eve"));
    const QString shared = server.addTeam(kOther, QStringLiteral("Field notes"));
    server.addMember(shared, me);
    server.addMember(shared, smiling);
    storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                        {qm::SecureStorageKeys::personalWorkspaceId(me), server.personalWorkspaceId(me)}});
    overrides.mobileApiClient = std::make_shared<qm::MobileApiClient>(
        server.baseUrl().toString(), std::make_shared<FixedSession>(token), nullptr);
    start(me);
    ASSERT_TRUE(waitUntil([&] { return !container->workspaceLists().teams().isEmpty(); }));
    auto viewModel = open(shared);
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 3; }));

    // Declared after the view model, so the engine and the screen bound to it are destroyed first
    // and no binding reads a view model that is gone.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillmere\nTeamSettingsScreen {}\n", QUrl());
    // The view model is passed as an initial property so that it is set before the bindings are
    // first evaluated. The cast gives null both when the QML does not load and when its root is no
    // item.
    std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel.get())}})));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(700, 900);
    // This sets the visual parent only; the unique_ptr still owns the screen.
    screen->setParentItem(window.contentItem());
    screen->setSize(QSizeF(700, 900));
    window.show();
    // Text and rows are read from the live page, so it has to be on show before the polling below
    // begins.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Each row's label and initials, as the page draws them (a repeater's rows are no QObject children).
    const std::function<void(QQuickItem*, const QString&, QList<QQuickItem*>&)> drawn =
        [&](QQuickItem* root, const QString& name, QList<QQuickItem*>& found) {
            // Walks the visual tree depth first and goes on below a match too, so nested items of
            // the same name are found as well.
            for (QQuickItem* child : root->childItems()) {
                if (child->objectName() == name)
                    found.append(child);
                drawn(child, name, found);
            }
        };
    // The first match in that walk, or null if there is none.
    const auto named = [&](QQuickItem* root, const QString& name) {
        QList<QQuickItem*> found;
        drawn(root, name, found);
        return found.isEmpty() ? nullptr : found.first();
    };
    // Takes a fresh reading on each call, since rows may be rebuilt between two polls. A row
    // without both texts is left out.
    const auto rows = [&] {
        QMap<QString, QString> initialsOf;
        QList<QQuickItem*> memberRows;
        drawn(screen.get(), QStringLiteral("memberRow"), memberRows);
        for (QQuickItem* row : memberRows) {
            const QQuickItem* label = named(row, QStringLiteral("memberLabel"));
            const QQuickItem* initials = named(row, QStringLiteral("memberInitials"));
            if (label && initials)
                initialsOf.insert(label->property("text").toString(), initials->property("text").toString());
        }
        return initialsOf;
    };
    InterfaceLanguage language;
    // English and German give the label different first letters, Y and S, so initials taken from
    // the label would differ between the two rounds.
    const struct {
        const char* locale;
        const char* you;
    } cases[] = {{"en", "You"}, {"de", "Sie"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        language.switchTo(c.locale);
        QMap<QString, QString> shown;
        // The switch need not reach the drawn text at once, so the page is read again until the
        // expected label turns up. The last reading stays in shown for the checks and for the
        // failure message.
        EXPECT_TRUE(waitUntil([&] {
            shown = rows();
            return shown.contains(QString::fromUtf8(c.you));
        })) << QStringList(shown.keys()).join(u'|').toStdString();
        EXPECT_EQ(shown.value(QString::fromUtf8(c.you)), QStringLiteral("AL"));
        EXPECT_EQ(shown.value(QStringLiteral("Bo Member")), QStringLiteral("BM"));
        // The emoji takes two UTF-16 units. Taking the first unit alone would leave half a
        // character, so the whole emoji followed by the E of "Eve" is expected.
        EXPECT_EQ(shown.value(QStringLiteral("😀 Eve")), QStringLiteral("😀E"));
    }
}

// The page is opened on a team of kOther in which the signed-in user is a plain member, so each
// owner action has to stop before its question.
TEST_F(TeamSettingsTest, AMemberSeesNoOwnerControlsAndItsOwnerActionsSendNothing) {
    const QString other = server.addTeam(kOther, QStringLiteral("Beta"));
    server.addMember(other, kUser);
    start();
    waitForTeams(2);
    auto viewModel = open(other);
    EXPECT_FALSE(viewModel->isOwner());
    EXPECT_FALSE(viewModel->canRemove(QStringLiteral("member")));
    // The invite list is an owner's: a member's page still asks, and the server's refusal shows nothing.
    EXPECT_TRUE(viewModel->inviteMeta().isEmpty());

    // Two yes answers lie ready, so a question asked by mistake would be confirmed and would show
    // up as a request too.
    prompter.confirmAnswers = {true, true};
    viewModel->removeMember(kUser);
    viewModel->openQr();
    viewModel->dissolve();
    // Something that must not happen cannot be waited for, so the event loop gets 50 ms in which a
    // stray question or request could appear.
    QTest::qWait(50);
    EXPECT_TRUE(prompter.confirms.isEmpty());
    EXPECT_EQ(calls("DELETE", QStringLiteral("/teams/{teamId}/members/{userId}")), 0);
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), 0);
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/dissolve")), 0);
}

TEST_F(TeamSettingsTest, WithoutTheTeamListTheMaximumIsFiveAndTheMembersDecideTheOwner) {
    // No team list is waited for, because this id would not be in it anyway.
    start();
    // A workspace id the team list does not (yet) hold.
    auto viewModel = std::make_unique<TeamSettingsViewModel>(qm::teamSettingsDependencies(*container), navigation(), QStringLiteral("unknown"),
                                                             QString(), false);
    // With an empty name passed in, the page falls back to the id.
    EXPECT_EQ(viewModel->workspaceName(), QStringLiteral("unknown"));
    EXPECT_EQ(viewModel->maxTeamSize(), 5);
    EXPECT_FALSE(viewModel->isOwner());
}

// Both functions are static and take all they need as arguments, so this test runs without
// start().
TEST_F(TeamSettingsTest, MemberLabelsAndDaysUntilExpiry) {
    const struct {
        const char* name;
        const char* email;
        const char* id;
        const char* expected;
    } labels[] = {
        {"  Ann  ", "ann@example.com", "u1", "Ann"},
        {" ", " bo@example.com ", "u2", "bo@example.com"},
        {"", "", "0123456789", "User 01234567"},
        {"", "", "abc", "abc"},
        {"", "", "01234567", "User 01234567"},
    };
    for (const auto& row : labels)
        EXPECT_EQ(TeamSettingsViewModel::memberLabel(row.name, row.email, row.id), QString::fromUtf8(row.expected))
            << row.id;
    // A member known only by the id is named in the interface language.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    EXPECT_EQ(TeamSettingsViewModel::memberLabel({}, {}, QStringLiteral("0123456789")),
              QStringLiteral("Benutzer 01234567"));
    // The language belongs to the one L10n instance of the process, so it is set back before the
    // tests that expect English.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));

    // The nearest whole day, as a person reads "expires in … days"; an invite that still works never says 0.
    const QDateTime now = QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC);
    // Rounded to the nearest day: 36 hours are 1.5 days and give 2, while 6 days and 1 hour give
    // 6. Time still left never gives less than 1, so a single second is 1. The result stops at
    // 365, and a time that has passed or an invalid one gives 0.
    const struct {
        QDateTime expiresAt;
        int days;
    } expiry[] = {
        {now.addDays(-1), 0},
        {now, 0},
        {now.addSecs(1), 1},
        {now.addSecs(23 * 3600), 1},
        {now.addDays(1), 1},
        {now.addSecs(24 * 3600 + 1), 1},
        {now.addSecs(36 * 3600), 2},
        {now.addSecs(6 * 24 * 3600 + 3600), 6},
        {now.addSecs(7 * 24 * 3600 - 60), 7},
        {now.addDays(7), 7},
        {now.addYears(3), 365},
        {QDateTime(), 0},
    };
    for (const auto& row : expiry)
        EXPECT_EQ(TeamSettingsViewModel::daysUntil(now, row.expiresAt), row.days)
            << row.expiresAt.toString(Qt::ISODate).toStdString();
}

TEST_F(TeamSettingsTest, AnInviteWithLessThanADayLeftSaysOneDay) {
    // Put straight into the server's state before the page opens, so the page learns of it from
    // the invite list and sends no request to make one.
    FakeInvite invite;
    invite.id = QStringLiteral("id-soon");
    invite.token = QStringLiteral("soon");
    invite.teamId = team;
    invite.role = QStringLiteral("member");
    invite.createdBy = kUser;
    invite.createdAt = server.now().addDays(-6);
    // 20 hours are about 0.83 of a day, which is worded as "1 day" in the singular.
    invite.expiresAt = server.now().addSecs(20 * 3600);
    invite.uses = 1;
    invite.maxUses = 20;
    server.state().invites.insert(invite.token, invite);
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    EXPECT_EQ(viewModel->inviteMeta(),
              QStringLiteral("Multi-use link \u00b7 expires in 1 day \u00b7 1 of 20 uses"));
}

TEST_F(TeamSettingsTest, TheMetaLineShowsTheFirstUsableListedInviteEvenWhenExpired) {
    // Writes an invite the server would otherwise make itself, which allows states such as used up
    // or expired. The token is the key, and the id is the token with "id-" before it, so the
    // checks can tell which one the page holds.
    const auto addInvite = [&](const QString& token, int uses, int maxUses, QDateTime expires, bool revoked) {
        FakeInvite invite;
        invite.id = QStringLiteral("id-") + token;
        invite.token = token;
        invite.teamId = team;
        invite.role = QStringLiteral("member");
        invite.createdBy = kUser;
        invite.createdAt = server.now();
        invite.expiresAt = expires;
        invite.uses = uses;
        invite.maxUses = maxUses;
        // Left unset for the others, since a revoked invite is recognised by having this time.
        if (revoked)
            invite.revokedAt = server.now();
        server.state().invites.insert(token, invite);
    };
    // Two of the three are out: one is revoked, and one has 20 of 20 uses. The third expired a day
    // ago but has 17 uses left, and that is enough for the page to hold it.
    addInvite(QStringLiteral("revoked-1"), 0, 20, server.now().addDays(5), true);
    addInvite(QStringLiteral("used-up-1"), 20, 20, server.now().addDays(5), false);
    addInvite(QStringLiteral("expired-1"), 3, 20, server.now().addDays(-1), false);
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // The server lists in its own order; whichever comes first, only the expired one with uses left counts.
    ASSERT_TRUE(viewModel->heldInvite().has_value());
    EXPECT_EQ(viewModel->heldInvite()->id(), QStringLiteral("id-expired-1"));
    // An expiry in the past is worded as 0 days, not as a negative number.
    EXPECT_EQ(viewModel->inviteMeta(), QStringLiteral("Multi-use link \u00b7 expires in 0 days \u00b7 3 of 20 uses"));

    // A listed invite carries no link: the first channel makes a fresh one.
    answerShareSheetWithCopy();
    viewModel->shareLink();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    // The count was 0 until now, as the three invites were written into the server's state without
    // a request.
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), 1);
    // The line has moved on to the fresh invite, with no use yet and the full seven days.
    EXPECT_EQ(viewModel->inviteMeta(), QStringLiteral("Multi-use link \u00b7 expires in 7 days \u00b7 0 of 20 uses"));
    EXPECT_TRUE(platform.clipboard.contains(QStringLiteral("/join/")));
    // A moment later the fresh seven-day invite still has seven days.
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(viewModel->inviteMeta(),
              QStringLiteral("Multi-use link \u00b7 expires in 7 days \u00b7 0 of 20 uses"));
}

TEST_F(TeamSettingsTest, ADoubleClickOnAChannelCreatesOneInviteAndLaterChannelsReuseIt) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    QSignalSpy qr(viewModel.get(), &TeamSettingsViewModel::qrInviteRequested);
    // The delay keeps the first request open while the next calls arrive; otherwise it might be
    // answered too soon to test the overlap.
    server.setStickyFault(FakeApiBackend::key("POST", QStringLiteral("/teams/{teamId}/invites")),
                          FakeFault::delayed(std::chrono::milliseconds(200)));
    // Three presses without a turn of the event loop between them. The first makes the page busy,
    // and the other two are dropped, the different channel included, so no answer for a share
    // sheet is queued.
    viewModel->openQr();
    viewModel->openQr();
    viewModel->shareLink();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), 1);
    // One signal for two presses: the second is not kept for later either.
    ASSERT_EQ(qr.size(), 1);
    // The signal's first argument is the link, its second the team's name.
    const QString link = qr.at(0).at(0).toString();
    EXPECT_TRUE(link.contains(QStringLiteral("/join/")));
    EXPECT_EQ(qr.at(0).at(1).toString(), QStringLiteral("Alpha"));

    // The e-mail channel reuses the held invite.
    viewModel->emailInvite();
    // The fault set above stays in force, but a second request would be counted in the next check,
    // slow or not.
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), 1);
    ASSERT_EQ(platform.launched.size(), 1);
    EXPECT_EQ(platform.launched.at(0).scheme(), QStringLiteral("mailto"));
    // The link stands percent-encoded inside the mailto address, so the address is decoded before
    // the search.
    EXPECT_TRUE(QUrl::fromPercentEncoding(platform.launched.at(0).toEncoded()).contains(link));
}

// An invite's role is fixed when it is made, so a held one cannot serve after the switch has
// turned.
TEST_F(TeamSettingsTest, TheCoOwnerSwitchDropsTheHeldInviteAndTheNextInviteTakesTheChosenRole) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    viewModel->openQr();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    ASSERT_FALSE(viewModel->inviteMeta().isEmpty());

    viewModel->setInviteAsOwner(true);
    // An empty line shows that the page holds no invite any more; the server still has it.
    EXPECT_TRUE(viewModel->inviteMeta().isEmpty());
    viewModel->openQr();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    // Turning back does not bring the first member invite back either, so the next press makes a
    // third.
    viewModel->setInviteAsOwner(false);
    viewModel->openQr();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));

    QStringList roles;
    for (const FakeInvite& invite : server.state().invites)
        roles << invite.role;
    roles.sort();
    // One role for each press: member, then owner, then member again. Sorting removes the
    // dependence on the order in which the server keeps them.
    EXPECT_EQ(roles, (QStringList{QStringLiteral("member"), QStringLiteral("member"), QStringLiteral("owner")}));
}

// Each press hands out the held invite itself: the page never empties it and makes another.
TEST_F(TeamSettingsTest, ThreeSharesOfTheLinkHandOutOneInvite) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    QStringList handedOut;
    for (int press = 0; press < 3; ++press) {
        // One answer is queued for each press, as the share sheet opens every time even though the
        // invite stays the same.
        answerShareSheetWithCopy();
        viewModel->shareLink();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
        handedOut << platform.clipboard;
        // The line is still filled after each press, so handing out the link does not use up the
        // held invite.
        EXPECT_FALSE(viewModel->inviteMeta().isEmpty()) << press;
    }
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), 1);
    // The server's own store is checked beside the request count: three presses leave one invite
    // behind.
    EXPECT_EQ(inviteCount(), 1);
    EXPECT_TRUE(handedOut.at(0).contains(QStringLiteral("/join/")));
    EXPECT_EQ(handedOut.at(1), handedOut.at(0));
    EXPECT_EQ(handedOut.at(2), handedOut.at(0));
    // The share sheet's "Copy link" says that it copied, each time.
    EXPECT_EQ(prompter.snackBarTexts(), QStringList(3, QStringLiteral("Copied to clipboard")));
}

// The held invite's address is shown as text, and copying it says so.
TEST_F(TeamSettingsTest, TheInviteAddressIsShownAndItsCopyIsConfirmed) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // Nothing is held yet: the server has no invite for this team and none has been made here.
    EXPECT_TRUE(viewModel->inviteLink().isEmpty());
    QSignalSpy qr(viewModel.get(), &TeamSettingsViewModel::qrInviteRequested);
    viewModel->openQr();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    ASSERT_EQ(qr.size(), 1);
    const QString link = qr.at(0).at(0).toString();
    // The text on the page and the QR code have to carry the same address, or people would join
    // through different invites.
    EXPECT_EQ(viewModel->inviteLink(), link);
    viewModel->copyInviteLink();
    // Copying goes by the held link itself and opens no share sheet, so no answer is queued.
    EXPECT_EQ(platform.clipboard, link);
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Invite link copied"));
}

// The role is settled while an invite is being made: a flip during the request is refused, and what is
// handed out has the role the switch shows.
TEST_F(TeamSettingsTest, TheCoOwnerSwitchFlippedMidRequestChangesNothing) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // The 200 ms hold the request open long enough for the flip to fall in the middle of it.
    server.setStickyFault(FakeApiBackend::key("POST", QStringLiteral("/teams/{teamId}/invites")),
                          FakeFault::delayed(std::chrono::milliseconds(200)));
    answerShareSheetWithCopy();
    viewModel->shareLink();
    // Busy as soon as the call returns, before the event loop has turned; the flip that follows
    // relies on this.
    ASSERT_TRUE(viewModel->isBusy());
    viewModel->setInviteAsOwner(true);
    EXPECT_FALSE(viewModel->inviteAsOwner());
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    // Checked again after the request, because a flip kept back and applied later would leave the
    // switch on "owner" beside a member's link.
    EXPECT_FALSE(viewModel->inviteAsOwner());
    ASSERT_EQ(inviteCount(), 1);
    EXPECT_EQ(server.state().invites.begin()->role, QStringLiteral("member"));
    EXPECT_TRUE(platform.clipboard.contains(QStringLiteral("/join/")));
    EXPECT_FALSE(viewModel->inviteMeta().isEmpty());

    // Once done, the switch turns and the next link is an owner's.
    viewModel->setInviteAsOwner(true);
    EXPECT_TRUE(viewModel->inviteAsOwner());
    // Kept for comparison, since the next share overwrites the clipboard.
    const QString memberLink = platform.clipboard;
    answerShareSheetWithCopy();
    viewModel->shareLink();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    // The member invite stays on the server after the page has dropped it, so both are counted.
    ASSERT_EQ(inviteCount(), 2);
    EXPECT_NE(platform.clipboard, memberLink);
    QStringList roles;
    for (const FakeInvite& invite : server.state().invites)
        roles << invite.role;
    roles.sort();
    EXPECT_EQ(roles, (QStringList{QStringLiteral("member"), QStringLiteral("owner")}));
}

TEST_F(TeamSettingsTest, AFailedInviteAndAFailedShareEachShowTheirNotice) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // A single scripted answer: the next creation fails, and the one after it is handled normally.
    server.scriptStatuses(FakeApiBackend::key("POST", QStringLiteral("/teams/{teamId}/invites")), {500});
    viewModel->openQr();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not create invite link. Try again.")});

    // The mail program refuses: its own notice.
    platform.launchSucceeds = false;
    // Nothing is held after the failure, so this call makes an invite first. That now succeeds,
    // and only the mail program stands in the way, which is why a different notice is expected.
    viewModel->emailInvite();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not open your mail app."));
}

// Three rounds on the same member: the question declined, the request refused with 403, and the
// removal carried out. The first two must leave the member in place for the next.
TEST_F(TeamSettingsTest, RemovingAMemberAsksFirstAndTheServersRefusalIsAFailure) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 2; }));

    // A "no" has to stop the action before the request, so the DELETE count is still 0 below.
    prompter.confirmAnswers = {false};
    viewModel->removeMember(kOther);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(prompter.confirms.at(0).title, QStringLiteral("Remove member?"));
    EXPECT_TRUE(prompter.confirms.at(0).destructive);
    EXPECT_EQ(calls("DELETE", QStringLiteral("/teams/{teamId}/members/{userId}")), 0);

    server.scriptStatuses(FakeApiBackend::key("DELETE", QStringLiteral("/teams/{teamId}/members/{userId}")), {403});
    prompter.confirmAnswers = {true};
    viewModel->removeMember(kOther);
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not remove member. Try again."));
    // The member is looked up on the server as well, which shows that the scripted refusal changed
    // nothing there.
    EXPECT_TRUE(server.state().workspaces.value(team).members.contains(kOther));

    // The scripted 403 has been used up, so the same call now reaches the server's normal
    // handling.
    prompter.confirmAnswers = {true};
    viewModel->removeMember(kOther);
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 1; }));
    EXPECT_FALSE(server.state().workspaces.value(team).members.contains(kOther));
    // Removing someone else leaves the page open, unlike leaving or deleting the team.
    EXPECT_TRUE(visited.isEmpty());
}

// An owner of the team, a co-owner among them, is never removed, whoever asks: no question, no request.
TEST_F(TeamSettingsTest, AnOwnerIsNeverRemoved) {
    const QString coOwner = QStringLiteral("user-3");
    server.addUserWithToken(coOwner, QStringLiteral("cy@example.com"), QStringLiteral("Cy Owner"));
    // Added before start(), so the page loads three members, two of them owners.
    server.addMember(team, coOwner, QStringLiteral("owner"));
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 3; }));
    ASSERT_TRUE(viewModel->isOwner());
    // The co-owner, the signed-in owner and an id that is in no row: for each of them the page has
    // no removable member and returns without asking.
    for (const QString& owner : {coOwner, kUser, QStringLiteral("not-a-member")}) {
        // A yes lies ready in each round, so a question asked by mistake would lead to a DELETE
        // and be counted.
        prompter.confirmAnswers = {true};
        viewModel->removeMember(owner);
        ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    }
    QTest::qWait(50);
    EXPECT_TRUE(prompter.confirms.isEmpty());
    EXPECT_EQ(calls("DELETE", QStringLiteral("/teams/{teamId}/members/{userId}")), 0);
    EXPECT_TRUE(server.state().workspaces.value(team).members.contains(coOwner));
    EXPECT_EQ(viewModel->members()->count(), 3);
}

TEST_F(TeamSettingsTest, AMemberLeavesAndThePageCloses) {
    // kOther owns this team, so the same action that deletes a team for its owner means leaving
    // here, as the question's title shows.
    const QString other = server.addTeam(kOther, QStringLiteral("Beta"));
    server.addMember(other, kUser);
    start();
    waitForTeams(2);
    auto viewModel = open(other);
    prompter.confirmAnswers = {true};
    viewModel->leaveOrDelete();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(prompter.confirms.at(0).title, QStringLiteral("Leave team?"));
    EXPECT_FALSE(server.state().workspaces.value(other).members.contains(kUser));
    // One "pop" and no other move: the page closes by going back.
    EXPECT_EQ(visited, QStringList{QStringLiteral("pop")});
    // The list falls from two teams to one, so "Alpha" alone remains.
    ASSERT_TRUE(waitUntil([&] { return container->workspaceLists().teams().size() == 1; }));
}

TEST_F(TeamSettingsTest, AnOwnersDoubleClickDeletesOnceAndAFailureKeepsThePage) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // The first delete is refused. The page has to stay open then, or the person could not try
    // again.
    server.scriptStatuses(FakeApiBackend::key("DELETE", QStringLiteral("/teams/{teamId}")), {403});
    prompter.confirmAnswers = {true};
    viewModel->leaveOrDelete();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(prompter.confirms.at(0).title, QStringLiteral("Delete team?"));
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not complete that action. Try again."));
    EXPECT_TRUE(visited.isEmpty());

    // Keeps the successful delete running while the second click arrives.
    server.setStickyFault(FakeApiBackend::key("DELETE", QStringLiteral("/teams/{teamId}")),
                          FakeFault::delayed(std::chrono::milliseconds(150)));
    // Two answers, so the second click would not be held back by a lack of one.
    prompter.confirmAnswers = {true, true};
    viewModel->leaveOrDelete();
    viewModel->leaveOrDelete();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    // One is the refused request from above and one the success; a second click that got through
    // would make it 3.
    EXPECT_EQ(calls("DELETE", QStringLiteral("/teams/{teamId}")), 2);
    // The page is left once as well, so the screen beneath it is not closed too.
    EXPECT_EQ(visited, QStringList{QStringLiteral("pop")});
    EXPECT_TRUE(server.state().workspaces.value(team).deleted);
}

TEST_F(TeamSettingsTest, DissolvingShowsItsProgressAndClosesThePageWhenDone) {
    start();
    waitForTeams(1);
    // A dissolve does not begin while the device counts as offline, so the state is brought up to
    // date first.
    refreshConnectivity();
    auto viewModel = open(team);
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 2; }));
    // The server's answers to the progress requests. The total of 0 stands for "not counted yet"
    // and is worded as "Starting…". The second has 7 done of 4, which is more than can be shown,
    // and the third ends the dissolve.
    server.scriptDissolve({QJsonObject{{"status", "running"}, {"done", 0}, {"total", 0}},
                           QJsonObject{{"status", "running"}, {"done", 7}, {"total", 4}},
                           QJsonObject{{"status", "done"}, {"done", 4}, {"total", 4}}});
    prompter.confirmAnswers = {true};
    viewModel->dissolve();
    ASSERT_TRUE(waitUntil([&] { return viewModel->dissolveDialogOpen(); }));
    const qm::ConfirmRequest& asked = prompter.confirms.at(0);
    EXPECT_EQ(asked.title, QStringLiteral("Dissolve workspace?"));
    EXPECT_TRUE(asked.message.contains(QStringLiteral("All links move into your My Links.")));
    // The owner and one member: the one who loses access is the member.
    EXPECT_TRUE(asked.message.endsWith(QStringLiteral("\n\n1 member will permanently lose access.")))
        << asked.message.toStdString();
    EXPECT_EQ(viewModel->dissolveDetail(), QStringLiteral("Starting\u2026"));
    EXPECT_EQ(viewModel->property("dissolveTitle").toString(), QStringLiteral("Dissolving workspace\u2026"));
    // With a total of 0 there is nothing to divide by, so the bar stays at 0.
    EXPECT_EQ(viewModel->dissolveFraction(), 0);

    // A done counter above the total shows as the total.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The pauses between progress requests run on the fake clock, which stands still
            // unless it is moved, so each poll pushes it on. The wait also ends if the dialog has
            // closed already.
            clock.advance(std::chrono::milliseconds(600));
            return viewModel->dissolveDetail() == QStringLiteral("4 of 4 moved") || !viewModel->dissolveDialogOpen();
        },
        8000));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The clock has to go on moving until the final "done" is fetched and the dialog
            // closes by itself.
            clock.advance(std::chrono::seconds(1));
            return !viewModel->dissolveDialogOpen();
        },
        8000));
    EXPECT_EQ(visited, QStringList{QStringLiteral("pop")});
}

TEST_F(TeamSettingsTest, OfflineTheDissolveDoesNotStartAndOneMemberGetsNoWarning) {
    // Set before start(), so the first connectivity check already finds no connection.
    online = false;
    start();
    waitForTeams(1);
    refreshConnectivity();
    // The owner is then alone in the team, which the second half of the test needs.
    server.removeMember(team, kOther);
    auto viewModel = open(team);
    prompter.confirmAnswers = {true};
    viewModel->dissolve();
    QTest::qWait(50);
    // Offline, the action stops before its question, so the answer queued above is not asked for.
    EXPECT_TRUE(prompter.confirms.isEmpty());

    online = true;
    // Changing the flag is not enough: the screens keep the earlier state until a check has run.
    refreshConnectivity();
    ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 1; }));
    prompter.confirmAnswers = {false};
    viewModel->dissolve();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    ASSERT_EQ(prompter.confirms.size(), 1);
    // One member less the owner who dissolves is nobody, so the sentence about losing access is
    // left out rather than worded with 0.
    EXPECT_FALSE(prompter.confirms.at(0).message.contains(QStringLiteral("will permanently lose access")));
    EXPECT_FALSE(viewModel->dissolveDialogOpen());
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/dissolve")), 0);
}

// The dissolve warning counts those who lose access: every member but the owner who dissolves, a co-owner
// included, in the form the count asks for, in the language the page shows.
TEST_F(TeamSettingsTest, TheDissolveWarningCountsTheMembersOtherThanTheOwnerWhoDissolves) {
    // The cases build on one another: members who join stay in the team, so the order of the rows
    // matters.
    struct Case {
        const char* name;
        QStringList joining; // joining before this case, beside the owner, Bo Member and the earlier ones
        QString locale;
        QString warning;
    };
    const Case cases[] = {
        {"one member", {}, "en", "1 member will permanently lose access."},
        {"one member in German", {}, "de", "1 Mitglied verliert dauerhaft den Zugriff."},
        {"a member and a co-owner", {"user-3:owner"}, "en", "2 members will permanently lose access."},
        {"two members in French", {}, "fr", "2 membres perdront définitivement l’accès."},
        {"three members", {"user-4:member"}, "en", "3 members will permanently lose access."},
    };
    // Counts those who have joined over all cases so far. With the owner and Bo Member the page
    // has to show 2, 2, 3, 3 and 4 members in turn.
    qsizetype joined = 0;
    // A guard instead of a last line, because a failed ASSERT leaves the test early and would
    // otherwise pass French or German on to the next test.
    const auto backToEnglish = qScopeGuard([] { qm::L10n::instance().setLocale(QLocale(QStringLiteral("en"))); });
    start();
    waitForTeams(1);
    refreshConnectivity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "user-3:owner" is split at the colon into the id "user-3" and the role "owner".
        for (const QString& joining : c.joining)
            server.addMember(team, joining.section(u':', 0, 0), joining.section(u':', 1));
        joined += c.joining.size();
        // Set before the page is opened, and a new page is opened for each case, so the question
        // is worded in this language from the start.
        qm::L10n::instance().setLocale(QLocale(c.locale));
        auto viewModel = open(team);
        // The warning is counted from the members, so a question asked before the newcomer has
        // arrived would give a number one too low.
        ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() == 2 + joined; }));
        prompter.confirms.clear();
        // Declined each time, since the next case needs the team to be there still.
        prompter.confirmAnswers = {false};
        viewModel->dissolve();
        ASSERT_TRUE(waitUntil([&] { return !prompter.confirms.isEmpty() && !viewModel->isBusy(); }));
        const QString message = prompter.confirms.at(0).message;
        EXPECT_TRUE(message.endsWith(QStringLiteral("\n\n") + c.warning)) << message.toStdString();
        EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/dissolve")), 0);
    }
}

// A dissolve that cannot run or fails is never shown as progress: the bar stands still, a sentence of the
// catalogue says why, the button reads "Close", and closing leaves the team's page open.
TEST_F(TeamSettingsTest, ADissolveThatFailsOrFindsTheDeviceOfflineSaysWhyAndOffersClose) {
    const QString dissolveRoute = FakeApiBackend::key("POST", QStringLiteral("/teams/{teamId}/dissolve"));
    // The expected sentences are taken from the catalogue in the language set now, before the
    // cases run.
    const qm::AppLocalizations& t = qm::L10n::instance().current();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString detail;
    };
    // The order matters: the closed server is not opened again, so that case comes last. The
    // scripted refusal serves one request, and the offline flag is turned back at the start of
    // each round.
    const Case cases[] = {
        {"refused", [&] { server.scriptFaults(dissolveRoute, {FakeFault::status(403)}); },
         t.teamSettingsDissolveFailed(t.errorNotAllowed())},
        // The page still counted as online; the check the dissolve makes afresh finds no connection.
        {"offline", [&] { online = false; }, t.teamSettingsDissolveOffline()},
        {"backend stopped", [&] { server.close(); }, t.teamSettingsDissolveFailed(t.errorNoConnection())},
    };
    start();
    waitForTeams(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the offline case and lets the page open as online, so that the obstacle is met by
        // the dissolve itself.
        online = true;
        refreshConnectivity();
        auto viewModel = open(team);
        // Only after open(), as the page could not load its members from a server that is closed.
        c.arrange();
        prompter.confirmAnswers = {true};
        viewModel->dissolve();
        // The dialog opens in these cases too: the reason for the failure is shown in it.
        ASSERT_TRUE(waitUntil([&] { return viewModel->dissolveDialogOpen(); }));
        ASSERT_TRUE(waitUntil(
            [&] {
                // Moves the fake clock a second with each poll, so pauses measured on it do not
                // hold up the result.
                clock.advance(std::chrono::seconds(1));
                return viewModel->dissolveDetail() == c.detail;
            },
            15000))
            << viewModel->dissolveDetail().toStdString();
        EXPECT_EQ(viewModel->dissolveDetail(), c.detail);
        // Its title no longer says that it goes on.
        EXPECT_EQ(viewModel->property("dissolveTitle").toString(), QStringLiteral("Workspace not dissolved"));
        EXPECT_EQ(viewModel->dissolveButtonLabel(), QStringLiteral("Close"));
        EXPECT_EQ(viewModel->dissolveFraction(), 0);
        // Closing after a failure only puts the dialog away; the team is still there, and so the
        // page is not popped.
        viewModel->closeDissolveDialog();
        EXPECT_FALSE(viewModel->dissolveDialogOpen());
        EXPECT_TRUE(visited.isEmpty()) << "the page stays";
        EXPECT_FALSE(server.state().workspaces.value(team).deleted);
    }
}

// The account's language can arrive while the page is shown: the members' header and the invite line read in
// the new language at once.
TEST_F(TeamSettingsTest, AShownPageIsWordedAgainWhenTheInterfaceLanguageChanges) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // An invite is made first, because inviteMeta is empty without one and would then read the
    // same in each language.
    answerShareSheetWithCopy();
    viewModel->shareLink();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    ASSERT_FALSE(viewModel->inviteMeta().isEmpty());
    InterfaceLanguage language;
    // Takes the names of the view model's properties as strings, so renaming one of them has to be
    // followed here.
    expectWordedAgain(*viewModel, {"membersHeader", "inviteMeta"}, language);
}

TEST_F(TeamSettingsTest, TheInviteNudgeShowsOnceWithItsAction) {
    start();
    // The last argument asks for the nudge; open() leaves it off by default.
    auto viewModel = open(team, true);
    ASSERT_TRUE(waitUntil([&] { return !prompter.snackBars.isEmpty(); }));
    EXPECT_EQ(prompter.snackBars.at(0).text, QStringLiteral("Invite members to start collaborating."));
    EXPECT_EQ(prompter.snackBars.at(0).actionLabel, QStringLiteral("Invite Members to this Team"));
    // Gives a second notice the time to appear, since the wait above ends at the first.
    QTest::qWait(20);
    EXPECT_EQ(prompter.snackBars.size(), 1);
}

TEST_F(TeamSettingsTest, AGuestGetsAnEmptyPageAndNothingIsAsked) {
    // An empty id skips the sign-in, so the container starts with nobody signed in.
    start(QString());
    // Made directly, because open() waits for at least one member and a guest's page gets none.
    auto viewModel = std::make_unique<TeamSettingsViewModel>(qm::teamSettingsDependencies(*container), navigation(), team,
                                                             QStringLiteral("Alpha"), true);
    EXPECT_TRUE(viewModel->isGuest());
    EXPECT_FALSE(viewModel->isOwner());
    // Creating an invite and leaving are both tried: neither may ask anything, although a team id
    // and a name were passed in.
    viewModel->openQr();
    viewModel->leaveOrDelete();
    QTest::qWait(50);
    EXPECT_TRUE(prompter.asked.isEmpty());
    EXPECT_EQ(calls("GET", QStringLiteral("/teams/{teamId}/invites")), 0);
}

// Signed out while the page is shown (the session ended elsewhere), the person is taken back once, not left
// on the empty page a guest gets.
TEST_F(TeamSettingsTest, ASignOutWhileThePageIsShownClosesIt) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    EXPECT_FALSE(viewModel->isGuest());
    auth->signOutNow();
    // Both conditions are awaited, as the change to guest and the way back need not come in the
    // same turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return viewModel->isGuest() && !visited.isEmpty(); }));
    // Leaves room for a second "pop", which would take the person one screen too far back.
    QTest::qWait(50);
    EXPECT_EQ(visited, QStringList{QStringLiteral("pop")});
}

// A team that leaves the person's workspaces while its page is shown (deleted, or the person removed, by
// someone else): at the next sync the page closes back to where the person came from, with a sentence that
// says so, rather than staying on a page whose every action fails.
TEST_F(TeamSettingsTest, ATeamThatGoesAwayElsewhereClosesThePageAtTheNextSync) {
    // Each case loses one team for good, so three are needed: the user's own "Alpha" and two in
    // which the user is a member.
    const QString beta = server.addTeam(kOther, QStringLiteral("Beta"));
    server.addMember(beta, kUser);
    const QString gamma = server.addTeam(kOther, QStringLiteral("Gamma"));
    server.addMember(gamma, kUser);
    start();
    waitForTeams(3);
    const qm::AppLocalizations& t = qm::L10n::instance().current();
    // The changes are made in the server's state and not through the page, so the application
    // learns of them from the sync. The sentence depends on the person's part in the team: an
    // owner reads that the team is gone, a member that the membership has ended.
    const struct {
        const char* name;
        QString teamId;
        std::function<void()> goAway;
        QString sentence;
    } cases[] = {
        {"the owner's team deleted on another device", team,
         [&] { server.state().workspaces[team].deleted = true; }, t.teamSettingsTeamGone()},
        {"the member removed by the owner", beta, [&] { server.removeMember(beta, kUser); },
         t.teamSettingsNoLongerMember()},
        {"the member's team deleted by its owner", gamma,
         [&] { server.state().workspaces[gamma].deleted = true; }, t.teamSettingsNoLongerMember()},
    };
    // The expected length of the list, which goes from 3 down to 0 over the cases.
    int teams = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Visits and notices are collected for the whole test, so they are emptied to leave only
        // this case's entries.
        visited.clear();
        prompter.snackBars.clear();
        auto viewModel = open(c.teamId);
        // The page has to be fully loaded first; otherwise this would test a page that opens on a
        // lost team and not one that loses it.
        ASSERT_TRUE(waitUntil([&] { return viewModel->members()->count() >= 2; }));
        c.goAway();
        runTask(container->syncRepository().triggerDifferentialSync());
        // The list is checked only when the engine has come to rest, so a sync under way has been
        // taken in.
        runTask(container->backend().syncEngine().waitUntilIdle());
        ASSERT_TRUE(waitUntil([&] { return container->workspaceLists().teams().size() == teams - 1; }, 15000));
        --teams;
        ASSERT_TRUE(waitUntil([&] { return !visited.isEmpty(); }));
        // Time for a second "pop" or a second notice, which the exact comparisons below would
        // catch.
        QTest::qWait(50);
        EXPECT_EQ(visited, QStringList{QStringLiteral("pop")});
        EXPECT_EQ(prompter.snackBarTexts(), QStringList{c.sentence});
    }
}

// Leaving or deleting a team the server no longer knows, or no longer knows the person in, cannot succeed
// on another try: the page says why and closes, and never asks to try again.
TEST_F(TeamSettingsTest, ALeaveOrDeleteAnsweredNotFoundOrRevokedSaysWhyAndCloses) {
    // The user's own team is for deleting and "Beta" for leaving, so both meanings of the action
    // are covered.
    const QString beta = server.addTeam(kOther, QStringLiteral("Beta"));
    server.addMember(beta, kUser);
    start();
    waitForTeams(2);
    const qm::AppLocalizations& t = qm::L10n::instance().current();
    // The refusal comes from the server's real state and not from a scripted status, which gives
    // the two different answers: not found for the deleted team, and revoked for the person who
    // was removed.
    const struct {
        const char* name;
        QString teamId;
        std::function<void()> goAway;
        QString title;
        QString sentence;
    } cases[] = {
        {"delete of a team deleted elsewhere (404)", team, [&] { server.state().workspaces[team].deleted = true; },
         t.teamSettingsDeleteConfirmTitle(), t.teamSettingsTeamGone()},
        {"leave after being removed (revoked)", beta, [&] { server.removeMember(beta, kUser); },
         t.teamSettingsLeaveConfirmTitle(), t.teamSettingsNoLongerMember()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        visited.clear();
        prompter.snackBars.clear();
        prompter.confirms.clear();
        auto viewModel = open(c.teamId);
        // No sync is run after this. The page still believes in the team, so the action gets as
        // far as the request and meets the server's answer.
        c.goAway();
        prompter.confirmAnswers = {true};
        viewModel->leaveOrDelete();
        ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy() && !visited.isEmpty(); }));
        QTest::qWait(50);
        // An ASSERT, as the next line reads the first entry and must not do so on an empty list.
        ASSERT_EQ(prompter.confirms.size(), 1);
        EXPECT_EQ(prompter.confirms.at(0).title, c.title);
        // Exactly one sentence, so the reason is not followed by a general notice of failure.
        EXPECT_EQ(prompter.snackBarTexts(), QStringList{c.sentence});
        EXPECT_FALSE(prompter.snackBarTexts().contains(t.teamSettingsDangerFailed()));
        EXPECT_EQ(visited, QStringList{QStringLiteral("pop")});
    }
}

TEST_F(TeamSettingsTest, APageClosedDuringAnInviteEndsSilently) {
    start();
    waitForTeams(1);
    auto viewModel = open(team);
    // The answer is held back for 100 ms, so the page is gone before it arrives.
    server.setStickyFault(FakeApiBackend::key("POST", QStringLiteral("/teams/{teamId}/invites")),
                          FakeFault::delayed(std::chrono::milliseconds(100)));
    viewModel->shareLink();
    // Destroys the view model in the middle of its request. What is left of the action must not
    // touch it when the answer comes.
    viewModel.reset();
    // Longer than the delay, so the late answer falls within the test and a reaction to it would
    // be seen.
    QTest::qWait(250);
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), 1);
    EXPECT_TRUE(prompter.asked.isEmpty());
}

} // namespace
