#pragma once

#include "core/errors/programming_error.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"

#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qmtest {

// The hosted backend's session as the test moves it: who is signed in, told to the one authentication
// stream; sign-in answers as scripted and signs the scripted user in; sign-out signs out.
class SwitchableAuthRepository final : public qm::AuthRepository {
public:
    std::optional<QString> userId;
    // The next sign-in: fails with this error when set, else signs in `signInAs`.
    std::exception_ptr signInFailure;
    QString signInAs = QStringLiteral("user-a");
    std::exception_ptr signOutFailure;
    QStringList calls;

    void signInUser(const QString& id) {
        userId = id;
        stream()->set(qm::UserEntity(qm::UserEntity::Fields{id, {}, {}, {}}));
    }
    void signOutUser() {
        userId.reset();
        stream()->set(std::nullopt);
    }
    void failStream(std::exception_ptr error) { stream()->fail(std::move(error)); }

    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override {
        calls << QStringLiteral("getCurrentUser");
        if (!userId)
            co_return std::nullopt;
        co_return qm::UserEntity(qm::UserEntity::Fields{*userId, {}, {}, {}});
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { return stream(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { return signIn(QStringLiteral("google")); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { return signIn(QStringLiteral("apple")); }
    QCoro::Task<void> signOut() override {
        calls << QStringLiteral("signOut");
        signOutUser(); // the stored session goes also when the server's sign-out fails
        if (signOutFailure)
            std::rethrow_exception(signOutFailure);
        co_return;
    }
    QCoro::Task<void> deleteAccount() override {
        calls << QStringLiteral("deleteAccount");
        co_return;
    }
    QCoro::Task<void> updateDisplayName(QString) override { throw unused(); }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { throw unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { throw unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { throw unused(); }

private:
    QCoro::Task<qm::UserEntity> signIn(QString provider) {
        calls << QStringLiteral("signIn ") + provider;
        if (signInFailure)
            std::rethrow_exception(std::exchange(signInFailure, nullptr));
        signInUser(signInAs);
        co_return qm::UserEntity(qm::UserEntity::Fields{signInAs, {}, {}, {}});
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> stream() {
        if (!m_stream)
            m_stream = qm::Watch<std::optional<qm::UserEntity>>::create();
        return m_stream;
    }
    static qm::ProgrammingError unused() { return qm::ProgrammingError("not used here"); }

    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> m_stream;
};

} // namespace qmtest
