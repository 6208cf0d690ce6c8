/*
 * Checks that IdentityService forwards identity operations to the auth repository, logs them, and
 * hands failures on in the expected form. The fake repository notes the call as text and then
 * rethrows a preset exception if there is one, so a test can see both what was asked and what came
 * back. Tests drive the service's coroutines to their end with runTask, then read the fake's calls
 * and the captured log. Loading identities is expected to reword a network failure, while linking,
 * unlinking and renaming let the repository's exception through.
 */
#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/services/identity_service.h"
#include "domain/repositories/auth_repository.h"

#include "app/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The auth repository's identity operations, each recording its call and failing when told to.
class FakeAuthRepository final : public AuthRepository {
public:
    QCoro::Task<std::optional<UserEntity>> getCurrentUser() override { co_return std::nullopt; }
    std::shared_ptr<Watch<std::optional<UserEntity>>> watchAuthState() override {
        return Watch<std::optional<UserEntity>>::create();
    }
    // Without a co_return this is an ordinary function, so the exception leaves at the call itself
    // and not through a returned task.
    QCoro::Task<UserEntity> signInWithGoogle() override { throw ProgrammingError("not used"); }
    QCoro::Task<UserEntity> signInWithApple() override { throw ProgrammingError("not used"); }
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> deleteAccount() override { co_return; }

    // The call is noted before the failure check, so it shows up in calls even when the operation
    // then throws. The other identity operations keep the same order.
    QCoro::Task<void> updateDisplayName(QString name) override {
        calls << QStringLiteral("updateDisplayName ") + name;
        throwIfFailing();
        co_return;
    }
    QCoro::Task<QList<AppUserIdentity>> getUserIdentities() override {
        calls << QStringLiteral("getUserIdentities");
        throwIfFailing();
        const QList<AppUserIdentity> copy = identities;
        co_return copy;
    }
    QCoro::Task<void> linkIdentity(AppOAuthProvider provider) override {
        calls << QStringLiteral("linkIdentity ") + nameOf(provider);
        throwIfFailing();
        co_return;
    }
    QCoro::Task<void> unlinkIdentity(AppUserIdentity identity) override {
        calls << QStringLiteral("unlinkIdentity ") + identity.id();
        throwIfFailing();
        co_return;
    }

    void throwIfFailing() {
        // The check is needed because rethrowing a null exception_ptr is undefined behaviour.
        if (failure)
            std::rethrow_exception(failure);
    }

    QStringList calls;
    // Stays in force once set: calls go on failing with it until the test assigns another one.
    std::exception_ptr failure;
    QList<AppUserIdentity> identities;
};

class IdentityServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeAuthRepository> repository = std::make_shared<FakeAuthRepository>();
    // Built from repository, so it has to be declared after it: members are initialised in
    // declaration order.
    IdentityService service{repository};
    qmtest::LogCapture log;
};

const AppUserIdentity kGoogle(AppUserIdentity::Fields{QStringLiteral("id-g"), QStringLiteral("google"), {}});

TEST_F(IdentityServiceTest, DelegatesAndLogsEachOperation) {
    repository->identities = {kGoogle};
    EXPECT_EQ(qmtest::runTask(service.getUserIdentities()), QList<AppUserIdentity>{kGoogle});
    qmtest::runTask(service.linkIdentity(AppOAuthProvider::apple));
    qmtest::runTask(service.unlinkIdentity(kGoogle));
    qmtest::runTask(service.updateDisplayName(QStringLiteral("Ada")));

    // Comparing the whole list checks the order and also that no operation reached the repository
    // twice.
    EXPECT_EQ(repository->calls, (QStringList{"getUserIdentities", "linkIdentity apple",
                                              "unlinkIdentity id-g", "updateDisplayName Ada"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[IdentityService] Linking identity for provider: apple")));
    EXPECT_TRUE(log.contains(QStringLiteral("[IdentityService] Unlinking identity: id-g")));
    EXPECT_TRUE(log.contains(QStringLiteral("[IdentityService] Updating display name to Ada")));
    EXPECT_EQ(log.count(QStringLiteral("ERROR")), 0);
}

TEST_F(IdentityServiceTest, LoadingFailuresBecomeOneMessageTheScreenCanShow) {
    repository->failure = std::make_exception_ptr(NetworkException(QStringLiteral("offline")));
    try {
        qmtest::runTask(service.getUserIdentities());
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test by itself.
        ADD_FAILURE() << "no failure";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not load sign-in methods. Please try again."));
        // The reworded exception still carries the original one, so the detail is not lost to code
        // that handles it.
        EXPECT_TRUE(e.cause());
    }
    // The log keeps the original text, offline, which the message for the screen leaves out.
    EXPECT_TRUE(log.contains(
        QStringLiteral("[IdentityService] ERROR: Failed to get user identities: NetworkException: offline")));

    // A broken invariant keeps its own type.
    repository->failure = std::make_exception_ptr(ProgrammingError("broken"));
    EXPECT_THROW(qmtest::runTask(service.getUserIdentities()), ProgrammingError);
}

TEST_F(IdentityServiceTest, OtherFailuresAreLoggedAndPassedOnUnchanged) {
    repository->failure =
        std::make_exception_ptr(AccountConflictException(QStringLiteral("taken"), QStringLiteral("apple")));
    // EXPECT_THROW would check only the type; catching it lets the test read the provider, which
    // must survive the trip through the service.
    try {
        qmtest::runTask(service.linkIdentity(AppOAuthProvider::apple));
        ADD_FAILURE() << "no failure";
    } catch (const AccountConflictException& e) {
        EXPECT_EQ(e.provider(), QStringLiteral("apple"));
    }
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[IdentityService] ERROR: Failed to link identity for apple: AccountConflictException: taken")));

    repository->failure = std::make_exception_ptr(ValidationException(QStringLiteral("only one")));
    EXPECT_THROW(qmtest::runTask(service.unlinkIdentity(kGoogle)), ValidationException);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[IdentityService] ERROR: Failed to unlink identity id-g: ValidationException: only one")));

    repository->failure = std::make_exception_ptr(NetworkException(QStringLiteral("no")));
    EXPECT_THROW(qmtest::runTask(service.updateDisplayName(QStringLiteral("Ada"))), NetworkException);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[IdentityService] ERROR: Failed to update display name: NetworkException: no")));
}

} // namespace
