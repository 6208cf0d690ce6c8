// The share intake as the container wires it: the user's privacy default, the default save workspace of
// whoever is signed in, and invite links opened from outside.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/routing/auth_state_source.h"
#include "core/routing/pending_invite_source.h"
#include "core/storage/preference_store.h"
#include "intake_support.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/user_settings_entity.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/watched_auth_repository.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/share_event_host.h"
#include "support/temp_environment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Plays the host's opened-links channel: one address text per event.
class OpenedLinksHost final : public qm::StreamHandler {
public:
    // Registers itself as the channel's handler for as long as it lives.
    explicit OpenedLinksHost(qm::ChannelRegistry& messenger) : m_messenger(messenger) {
        m_messenger.eventChannel(qm::appLinksEventChannelName())->setStreamHandler(this);
    }
    ~OpenedLinksHost() override {
        // The channel was given a plain pointer to this object, so it has to be withdrawn before
        // the object goes.
        m_messenger.eventChannel(qm::appLinksEventChannelName())->setStreamHandler(nullptr);
    }
    // Keeps the sink that open() sends through. A test therefore starts the intake before it opens
    // an address.
    void onListen(const QVariant&, qm::EventSink sink) override { m_sink = sink; }
    void onCancel(const QVariant&) override { m_sink = {}; }
    void open(const QString& address) { m_sink.success(address); }

private:
    // Only a reference, so the registry has to outlive this host. In the fixture it does, because
    // the host is a local of the test.
    qm::ChannelRegistry& m_messenger;
    qm::EventSink m_sink;
};

// Each test builds its own container from the overrides kept here, after it has prepared the
// preferences. The container gets pointers to the clock and the messenger, so it must be gone
// before the fixture is. As a local of the test, it is.
class ShareIntakeContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_shared<qm::SettingsPreferenceStore>(qmtest::tempRoot() + QStringLiteral("/p.ini"));
        prefs->setInt(QStringLiteral("shareBehaviour"), 0);
        const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
        overrides.preferences = prefs;
        overrides.clock = &clock;
        overrides.messenger = &messenger;
        // The parked invite lives in the secure store: this one, never the machine's keychain.
        overrides.secureStorage = std::make_shared<qmtest::InMemorySecureStorage>();
        // Captures the path by copy because it is a local of SetUp, while the factory runs later.
        // Every container made from these overrides opens the same database file.
        overrides.database = [this, path] {
            return std::make_unique<qm::AppDatabaseOpener>(
                std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
        };
        // Reads the flag when the container asks for its state, not when SetUp runs.
        overrides.authState = [this] {
            return std::make_unique<qm::SettableAuthState>(false, signedIn);
        };
    }

    // Starts the intake and shares `url` with direct add; returns the stored row.
    std::optional<qm::LinkEntry> shareDirectly(qm::AppContainer& container, const QString& url) {
        // The database has to be open before the share arrives, as the row is stored in it and
        // then read back below.
        qmtest::runTask(container.database()->open());
        qm::ShareIntakeReactions& reactions = container.shareIntake();
        // Listens before the intake starts, so that no notice is missed.
        QSignalSpy snacks(&reactions, &qm::ShareIntakeReactions::snackRequested);
        reactions.start();
        clock.advance(2s);
        // The address is pasted into the JSON as it is, so it must not contain quotes or
        // backslashes.
        host.send(QStringLiteral(R"([{"path":"%1","type":"url"}])").arg(url));
        // Runs the event loop until a notice shows that the share was handled. If none comes
        // before the timeout, the caller gets nullopt.
        if (!QTest::qWaitFor([&] { return !snacks.isEmpty(); }))
            return std::nullopt;
        const qm::SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
            QStringLiteral("SELECT id FROM links WHERE url = ?"), {url}));
        // No row means that the link wasn't stored, and more than one would leave open which of
        // them belongs to this share.
        if (rows.rowCount() != 1)
            return std::nullopt;
        return qmtest::runTask(
            container.database()->appDatabase()->linksDao().getLinkRowById(qm::sqlValueText(rows.at(0, 0))));
    }

    intaketest::LogCapture log;
    qmtest::FakeClock clock;
    qm::ChannelRegistry messenger;
    // Declared after the messenger because it is built on it, and so it is also destroyed first.
    qmtest::ShareEventHost host{messenger};
    std::shared_ptr<qm::SettingsPreferenceStore> prefs;
    qm::AppContainer::Overrides overrides;
    bool signedIn = false;
};

TEST_F(ShareIntakeContainerTest, ASharedLinkTakesTheUsersPrivacyDefault) {
    struct Case {
        std::optional<bool> linksPrivate;
        bool expected;
    };
    // The row without a choice has to come first: the loop shares one preference store, and a
    // choice written by an earlier row would still be there.
    for (const Case& c : {Case{std::nullopt, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.linksPrivate ? (*c.linksPrivate ? "links private" : "links public") : "no choice");
        if (c.linksPrivate) {
            // The guest's choice, kept where the settings screen keeps it: the guest's own device copy.
            qm::UserSettingsEntity::Fields fields;
            // Nobody is signed in here, so the choice is stored under the guest's id.
            fields.userId = qm::kGuestUserId;
            fields.defaultLinksPrivate = *c.linksPrivate;
            fields.updatedAt = clock.now();
            qm::UserSettingsLocalCopy(*prefs).write(qm::UserSettingsEntity(fields));
        }
        prefs->sync();
        // Built anew for each row, after the choice has been stored.
        qm::AppContainer container(overrides);
        // Gives each row its own address, ending in 0, 11 and 1 in that order. All rows use the
        // same database file and the helper wants exactly one match, so a repeated address could
        // not be told from an earlier row's link.
        const QString url = QStringLiteral("https://private.example/%1").arg(int(c.expected) * 10 +
                                                                            int(c.linksPrivate.has_value()));
        const std::optional<qm::LinkEntry> row = shareDirectly(container, url);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->isPrivate, c.expected);
        // Shuts this container down before the next row opens the same file.
        qmtest::runTask(container.dispose());
    }
}

TEST_F(ShareIntakeContainerTest, TheDefaultSaveWorkspaceFollowsTheSignedInUser) {
    auto auth = std::make_shared<qmtest::WatchedAuthRepository>();
    overrides.authRepository = auth;
    // The key contains the user id, so this default belongs to user-1 alone.
    prefs->setString(qm::DefaultSaveWorkspaceNotifier::prefsKey(QStringLiteral("user-1")),
                     QStringLiteral("team-of-user-1"));
    prefs->sync();
    qm::AppContainer container(overrides);
    qm::DefaultSaveWorkspaceNotifier& saveWorkspace = container.defaultSaveWorkspace();
    EXPECT_FALSE(saveWorkspace.workspaceId().has_value());

    auth->signIn(QStringLiteral("user-1"));
    // No event loop runs in between, so the notifier must have followed the sign-in by the time
    // signIn() returns.
    EXPECT_EQ(saveWorkspace.workspaceId(), QStringLiteral("team-of-user-1"));
    auth->signIn(QStringLiteral("user-2"));
    // The second user has stored nothing and must not inherit the first user's workspace.
    EXPECT_FALSE(saveWorkspace.workspaceId().has_value());
    auth->signOutNow();
    EXPECT_FALSE(saveWorkspace.workspaceId().has_value());
}

TEST_F(ShareIntakeContainerTest, InviteLinksOpenedFromOutsideReachTheRouter) {
    // Created before the container, so it is destroyed after it and the channel keeps its handler
    // throughout.
    OpenedLinksHost opened(messenger);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::Router& router = container.router();
    qm::PendingInviteSource& invites = container.pendingInvite();
    qm::ShareIntakeReactions& reactions = container.shareIntake();
    reactions.start();
    clock.advance(2s);

    // A token that breaks the invite rule goes home and is never parked.
    opened.open(QStringLiteral("quillmere://join/..%2F..%2Fadmin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentLocation() == QStringLiteral("/"); }));
    // Checked before the valid invite below parks a token of its own.
    EXPECT_FALSE(qmtest::runTask(invites.parkedToken()).has_value());

    // Signed out: the invite waits for the sign-in.
    opened.open(QStringLiteral("quillmere://join/abc?auto=1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qmtest::runTask(invites.parkedToken()).has_value(); }));
    // Only the path segment is the token. The query is split off, and auto=1 comes back as the
    // auto-join flag.
    EXPECT_EQ(qmtest::runTask(invites.parkedToken()), QStringLiteral("abc"));
    EXPECT_TRUE(invites.parkedAutoJoin());
    EXPECT_EQ(qmtest::runTask(container.database()->appDatabase()->linksDao().getTotalEntryCount(
                  qm::kGuestUserId)),
              0)
        << "an invite link is no shared item";
    qmtest::runTask(container.dispose());
}

} // namespace
