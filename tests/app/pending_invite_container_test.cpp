/*
 * Checks that an invite opened by a user survives a restart of the application, through the
 * container's real wiring. A restart is played by building a second container over the same
 * in-memory secure store, so what the second one knows of the invite has come from the stored
 * token and the stored wish to join at once. The tests go in through the router, the redirect or
 * the invite source itself, then compare the answers with the raw values of the store. Injected
 * read and write failures show that an error reaches the caller and is not taken for "no invite".
 */
#include "log_capture.h"

#include "app/app_container.h"
#include "app/router.h"
#include "core/routing/auth_state_source.h"
#include "core/routing/pending_invite_source.h"
#include "core/routing/route_redirect.h"
#include "core/services/secure_storage_service.h"

#include "fakes/in_memory_secure_storage.h"
#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using qm::SecureStorageKeys::pendingInviteAuto;
using qm::SecureStorageKeys::pendingInviteToken;

// Containers over one secure store, as the application sees it across restarts.
class PendingInviteContainerTest : public ::testing::Test {
protected:
    // Each call builds a new container with nothing carried over but the store. The sign-in state
    // is fixed per container, and the factory captures it by value because the lambda is kept in
    // the overrides after this call returns.
    std::unique_ptr<qm::AppContainer> start(bool signedIn) {
        qm::AppContainer::Overrides overrides;
        overrides.secureStorage = storage;
        overrides.authState = [signedIn] { return std::make_unique<qm::SettableAuthState>(false, signedIn); };
        return std::make_unique<qm::AppContainer>(overrides);
    }

    // Held by the fixture, so it outlives the containers a test starts and drops; gtest builds a
    // new fixture, and with it a new store, for each test.
    std::shared_ptr<qmtest::InMemorySecureStorage> storage = std::make_shared<qmtest::InMemorySecureStorage>();
};

TEST_F(PendingInviteContainerTest, AnInviteOpenedBeforeSignInIsResumedAfterARestart) {
    {
        // The block destroys this container before the next one is started, so the second cannot
        // lean on anything the first kept in memory.
        auto container = start(false);
        qm::Router& router = container->router();
        router.go(QStringLiteral("/join/abc123?auto=1"));
        // The token is not expected in the store as soon as go() returns, so the test waits for it
        // before the container is destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return storage->values().contains(pendingInviteToken); }));
    }
    EXPECT_EQ(storage->values().value(pendingInviteToken), QStringLiteral("abc123"));
    EXPECT_EQ(storage->values().value(pendingInviteAuto), QStringLiteral("1"));

    // After the restart the signed-in user is sent from the start page to the invite, with the wish.
    auto container = start(true);
    // The redirect takes its sign-in state as an argument, so it gets one of its own; only the
    // invite source comes from the restarted container. The token "abc123" and the stored "1" give
    // "/join/abc123?auto=1".
    qm::SettableAuthState signedIn(false, true);
    EXPECT_EQ(qmtest::runTask(qm::routeRedirect(QStringLiteral("/"), &signedIn, &container->pendingInvite())),
              QStringLiteral("/join/abc123?auto=1"));
    EXPECT_TRUE(container->pendingInvite().parkedAutoJoin());
}

// The join page is not registered yet: the start page must not send the user round between home and the
// invite for ever (it overflowed the stack).
TEST_F(PendingInviteContainerTest, AParkedInviteBringsTheSignedInUserToItsJoinPage) {
    // Only the token is seeded, without the wish, so the address expected below carries no
    // "?auto=1".
    storage->setValues({{pendingInviteToken, QStringLiteral("abc123")}});
    auto container = start(true);
    qm::Router& router = container->router();
    router.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !router.currentLocation().isEmpty(); }));
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/join/abc123"));
    EXPECT_EQ(storage->values().value(pendingInviteToken), QStringLiteral("abc123"))
        << "still parked: joining takes the user's press";
}

TEST_F(PendingInviteContainerTest, ParkStoresTheTrimmedTokenAndIgnoresAnEmptyOne) {
    struct Case {
        const char* name;
        QString token;
        bool autoJoin;
        // No value means the key must be absent from the store, not present with an empty text.
        std::optional<QString> storedToken;
        std::optional<QString> storedAuto;
    };
    const Case cases[] = {
        {"spaces around", QStringLiteral("  tok-1 \n"), true, QStringLiteral("tok-1"), QStringLiteral("1")},
        {"without the wish", QStringLiteral("tok-2"), false, QStringLiteral("tok-2"), std::nullopt},
        {"only spaces", QStringLiteral("   "), true, std::nullopt, std::nullopt},
        {"empty", QString(), false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by the cases: without this, "tok-2" of the second case would still
        // be there when "only spaces" expects no token.
        storage->setValues({});
        {
            // Parked by one container and read by another, so the answers below come from the
            // store.
            auto container = start(false);
            qmtest::runTask(container->pendingInvite().park(c.token, c.autoJoin));
        }
        auto restarted = start(false);
        qm::PendingInviteSource& invite = restarted->pendingInvite();
        EXPECT_EQ(qmtest::runTask(invite.parkedToken()), c.storedToken);
        EXPECT_EQ(invite.parkedAutoJoin(), c.storedAuto.has_value());
        const QMap<QString, QString>& values = storage->values();
        EXPECT_EQ(values.contains(pendingInviteToken), c.storedToken.has_value());
        EXPECT_EQ(values.contains(pendingInviteAuto), c.storedAuto.has_value());
    }
}

TEST_F(PendingInviteContainerTest, AnEarlierWishToJoinAtOnceIsDroppedByALaterPark) {
    auto container = start(false);
    qm::PendingInviteSource& invite = container->pendingInvite();
    // Both parks go through one source, so the second must clear the wish in memory as well as in
    // the store: the two checks below look at each.
    qmtest::runTask(invite.park(QStringLiteral("first"), true));
    qmtest::runTask(invite.park(QStringLiteral("second"), false));
    EXPECT_FALSE(invite.parkedAutoJoin());
    EXPECT_FALSE(storage->values().contains(pendingInviteAuto));
    // The temporary container lives until the end of the whole expression, long enough for the
    // task to finish on its source.
    EXPECT_EQ(qmtest::runTask(start(false)->pendingInvite().parkedToken()), QStringLiteral("second"));
}

TEST_F(PendingInviteContainerTest, AStoreThatCannotBeReadIsAFailureNotAMissingInvite) {
    // Declared before the container, so it is already listening when the container is built and is
    // removed after the container is gone.
    qmtest::LogCapture log;
    storage->setValues({{pendingInviteToken, QStringLiteral("kept")}});
    // Armed for one read only: the first request throws and the second finds "kept". A source that
    // remembered the failure as "no invite" would fail the last check.
    storage->failures().failNext(
        QStringLiteral("read"),
        std::make_exception_ptr(qm::SecureStorageException::readFailed(pendingInviteAuto, QStringLiteral("locked"))));
    auto container = start(false);
    qm::PendingInviteSource& invite = container->pendingInvite();
    EXPECT_THROW(qmtest::runTask(invite.parkedToken()), qm::SecureStorageException);
    EXPECT_TRUE(log.contains(QStringLiteral("Reading the parked invite failed")));
    EXPECT_FALSE(log.contains(QStringLiteral("kept"))) << "the token stays out of the log";

    // The next read tries the store again.
    EXPECT_EQ(qmtest::runTask(invite.parkedToken()), QStringLiteral("kept"));
}

TEST_F(PendingInviteContainerTest, AParkThatCannotBeStoredReachesTheCallerAndParksNothing) {
    storage->failures().failNext(
        QStringLiteral("write"),
        std::make_exception_ptr(qm::SecureStorageException::writeFailed(pendingInviteToken, QStringLiteral("full"))));
    auto container = start(false);
    qm::PendingInviteSource& invite = container->pendingInvite();
    EXPECT_THROW(qmtest::runTask(invite.park(QStringLiteral("lost"), true)), qm::SecureStorageException);
    // The same source is asked again after the failed write, so neither the token nor the wish may
    // linger in its memory.
    EXPECT_FALSE(qmtest::runTask(invite.parkedToken()).has_value());
    EXPECT_FALSE(invite.parkedAutoJoin());
}

} // namespace
