/*
 * Fakes account operations in memory, with a replaceable function behind them. Sign-in, sign-out,
 * rename, link, unlink and deletion first leave their trace in a counter or list, then hand back
 * the task their step makes, so the trace is there even when the step throws or is still waiting.
 * The signed-in state lives in watch, which watchAuthState shares with its callers. A step's
 * result does not change that state by itself.
 */
#pragma once

// An account whose every operation the test scripts: a step is a coroutine that may wait on the test's
// clock, succeed, or throw. Unscripted steps fail loudly. Calls are counted and their arguments recorded.

#include "core/errors/programming_error.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/watch.h"

#include <functional>

namespace qmtest {

class ScriptedAuthRepository final : public qm::AuthRepository {
public:
    using UserStep = std::function<QCoro::Task<qm::UserEntity>()>;
    using VoidStep = std::function<QCoro::Task<void>()>;

    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watch =
        qm::Watch<std::optional<qm::UserEntity>>::of(std::nullopt);

    UserStep google;
    UserStep apple;
    // A lambda coroutine reads its captures from the closure stored here, so a step with captures
    // must not be replaced while its task is suspended.
    VoidStep signOutStep = [this]() -> QCoro::Task<void> {
        signOutNow();
        co_return;
    };
    std::function<QCoro::Task<void>(QString)> rename;
    std::function<QCoro::Task<QList<qm::AppUserIdentity>>()> identities = []() -> QCoro::Task<QList<qm::AppUserIdentity>> {
        co_return QList<qm::AppUserIdentity>{};
    };
    std::function<QCoro::Task<void>(qm::AppOAuthProvider)> link;
    std::function<QCoro::Task<void>(qm::AppUserIdentity)> unlink;
    VoidStep deleteStep;
    // What getCurrentUser answers; by default the watched user.
    std::function<std::optional<qm::UserEntity>()> currentUserAnswer;

    int googleCalls = 0;
    int appleCalls = 0;
    int signOutCalls = 0;
    QStringList renames;
    QList<qm::AppOAuthProvider> links;
    QStringList unlinkedIds;
    int deleteCalls = 0;

    static qm::UserEntity user(const QString& id, std::optional<QString> email = {},
                               std::optional<QString> name = {}) {
        return qm::UserEntity(qm::UserEntity::Fields{id, std::move(email), std::move(name), {}});
    }
    // Touches no counter. A google or apple step that should also look signed in to watchers has
    // to call this itself, since its returned user goes only to the caller.
    void signIn(qm::UserEntity who) { watch->set(std::move(who)); }
    void signOutNow() { watch->set(std::nullopt); }

    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override {
        // Asked anew at each call, so the answer can differ from what watch holds.
        if (currentUserAnswer)
            co_return currentUserAnswer();
        co_return watch->current();
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { return watch; }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override {
        ++googleCalls;
        return run(google);
    }
    QCoro::Task<qm::UserEntity> signInWithApple() override {
        ++appleCalls;
        return run(apple);
    }
    QCoro::Task<void> signOut() override {
        ++signOutCalls;
        return runVoid(signOutStep);
    }
    QCoro::Task<void> updateDisplayName(QString name) override {
        // Recorded before the check and before name is moved from, so an unscripted rename is
        // listed too.
        renames << name;
        if (!rename)
            throw qm::ProgrammingError("rename not scripted");
        return rename(std::move(name));
    }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { return identities(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider provider) override {
        links << provider;
        if (!link)
            throw qm::ProgrammingError("link not scripted");
        return link(provider);
    }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity identity) override {
        unlinkedIds << identity.id();
        if (!unlink)
            throw qm::ProgrammingError("unlink not scripted");
        return unlink(std::move(identity));
    }
    QCoro::Task<void> deleteAccount() override {
        ++deleteCalls;
        // Deletion leaves watch as it is unless deleteStep signs the user out.
        return runVoid(deleteStep);
    }

private:
    // Not a coroutine, so a missing step throws at the call itself and not when a task is awaited.
    static QCoro::Task<qm::UserEntity> run(const UserStep& step) {
        if (!step)
            throw qm::ProgrammingError("sign-in not scripted");
        return step();
    }
    static QCoro::Task<void> runVoid(const VoidStep& step) {
        if (!step)
            throw qm::ProgrammingError("step not scripted");
        return step();
    }
};

inline qm::AppUserIdentity identity(const QString& id, const QString& provider, const QString& email = {}) {
    std::optional<QVariantMap> data;
    if (!email.isEmpty())
        data = QVariantMap{{QStringLiteral("email"), email}};
    return qm::AppUserIdentity(qm::AppUserIdentity::Fields{id, provider, data});
}

} // namespace qmtest
