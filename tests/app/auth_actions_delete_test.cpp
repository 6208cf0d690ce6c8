// The screens' forms of the account's actions and sign-in methods: outcomes come as signals and
// properties, nothing escapes.

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/services/identity_service.h"
#include "domain/repositories/auth_repository.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/current_user.h"
#include "presentation/state/user_identities.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An account whose deletion succeeds or fails as the test says.
class DeletingAuthRepository final : public qm::AuthRepository {
public:
    // Null means success. A failure stays set and meets every later call until the test changes
    // it.
    std::exception_ptr deleteFailure;
    int deletes = 0;
    std::exception_ptr identitiesFailure;
    int identityLoads = 0;

    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override {
        // Counted before the failure is raised, so the number shows how often the repository was
        // asked, not how often it answered.
        ++identityLoads;
        if (identitiesFailure)
            std::rethrow_exception(identitiesFailure);
        co_return QList<qm::AppUserIdentity>{qm::AppUserIdentity({QStringLiteral("i1"), QStringLiteral("google")}),
                                             qm::AppUserIdentity({QStringLiteral("i2"), QStringLiteral("apple")})};
    }

    QCoro::Task<void> deleteAccount() override {
        ++deletes;
        // Inside a coroutine the exception is kept in the task and reaches whoever awaits it, as a
        // failed server call would.
        if (deleteFailure)
            std::rethrow_exception(deleteFailure);
        co_return;
    }
    // This and the overrides below are plain functions, not coroutines, so a call throws at once
    // and an unexpected use shows immediately.
    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override { throw unused(); }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { throw unused(); }
    QCoro::Task<void> signOut() override { throw unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { throw unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { throw unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { throw unused(); }

private:
    static qm::ProgrammingError unused() { return qm::ProgrammingError("not used here"); }
};

TEST(AuthActionsDelete, TheOutcomeOfADeletionReachesTheScreenAsASignal) {
    DeletingAuthRepository repository;
    qm::AuthActions actions(repository);
    // Both spies are connected before the first start, since a signal sent earlier would be lost.
    QSignalSpy deleted(&actions, &qm::AuthActions::accountDeleted);
    QSignalSpy failed(&actions, &qm::AuthActions::deleteAccountFailed);

    // Only says that the deletion was started; the outcome comes later by signal, so the test runs
    // the event loop until a spy has it.
    ASSERT_TRUE(actions.startDeleteAccount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deleted.isEmpty(); }));
    EXPECT_FALSE(actions.isBusy());
    EXPECT_TRUE(failed.isEmpty());

    repository.deleteFailure =
        std::make_exception_ptr(qm::NetworkException(QStringLiteral("Failed to delete account")));
    // Accepted because the first run has ended and the actions are no longer busy.
    ASSERT_TRUE(actions.startDeleteAccount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }));
    // The signal's first argument is the exception's message as it stands, unlike the identities'
    // error below, which is reworded.
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Failed to delete account"));
    EXPECT_FALSE(actions.isBusy());
    // Still the one from the first deletion: a failed run does not report success too.
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_EQ(repository.deletes, 2);
}

TEST(UserIdentitiesSurface, TheProfileSeesTheMethodsTheFailureAndARetry) {
    auto repository = std::make_shared<DeletingAuthRepository>();
    qm::IdentityService service(repository);
    qm::CurrentUser user;
    user.setId(QStringLiteral("user-1"));
    // Loads by itself for the user set above; refresh() is not needed for the first list.
    qm::UserIdentities identities(service, user);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !identities.isLoading(); }));
    // In the order in which the repository returned them.
    EXPECT_EQ(identities.providers(), (QStringList{QStringLiteral("google"), QStringLiteral("apple")}));
    EXPECT_TRUE(identities.errorMessage().isEmpty());

    repository->identitiesFailure = std::make_exception_ptr(qm::NetworkException(QStringLiteral("offline")));
    identities.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !identities.isLoading(); }));
    // Worded by the kind of failure, never the exception's own text.
    EXPECT_EQ(identities.errorMessage(),
              QStringLiteral("No connection to the server. Check your internet connection and try again."));

    // With the failure gone, the next refresh both clears the message and fills the list.
    repository->identitiesFailure = nullptr;
    identities.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !identities.isLoading(); }));
    EXPECT_TRUE(identities.errorMessage().isEmpty());
    EXPECT_EQ(identities.providers().size(), 2);

    // The guest has none, and the server is not asked.
    const int loads = repository->identityLoads;
    // No wait follows: the list is emptied within this call, and the unchanged load count shows
    // that no request was made.
    user.setId(qm::kGuestUserId);
    EXPECT_TRUE(identities.providers().isEmpty());
    EXPECT_FALSE(identities.isLoading());
    EXPECT_EQ(repository->identityLoads, loads);
}

} // namespace
