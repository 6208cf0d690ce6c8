// The screens' form of the account deletion: the outcome comes as a signal, nothing escapes.

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "domain/repositories/auth_repository.h"
#include "presentation/state/auth_actions.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An account whose deletion succeeds or fails as the test says.
class DeletingAuthRepository final : public qm::AuthRepository {
public:
    std::exception_ptr deleteFailure;
    int deletes = 0;

    QCoro::Task<void> deleteAccount() override {
        ++deletes;
        if (deleteFailure)
            std::rethrow_exception(deleteFailure);
        co_return;
    }
    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override { throw unused(); }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { throw unused(); }
    QCoro::Task<void> signOut() override { throw unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { throw unused(); }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { throw unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { throw unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { throw unused(); }

private:
    static qm::ProgrammingError unused() { return qm::ProgrammingError("not used here"); }
};

TEST(AuthActionsDelete, TheOutcomeOfADeletionReachesTheScreenAsASignal) {
    DeletingAuthRepository repository;
    qm::AuthActions actions(repository);
    QSignalSpy deleted(&actions, &qm::AuthActions::accountDeleted);
    QSignalSpy failed(&actions, &qm::AuthActions::deleteAccountFailed);

    ASSERT_TRUE(actions.startDeleteAccount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deleted.isEmpty(); }));
    EXPECT_FALSE(actions.isBusy());
    EXPECT_TRUE(failed.isEmpty());

    repository.deleteFailure =
        std::make_exception_ptr(qm::NetworkException(QStringLiteral("Failed to delete account")));
    ASSERT_TRUE(actions.startDeleteAccount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Failed to delete account"));
    EXPECT_FALSE(actions.isBusy());
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_EQ(repository.deletes, 2);
}

} // namespace
