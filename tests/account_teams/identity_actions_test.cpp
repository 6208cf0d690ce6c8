/*
 * Exercises the list of sign-in methods and the actions that link or unlink one, over an in-memory
 * auth repository. List and actions share one IdentityService, and the actions also hold the list
 * so that a successful change can reload it. The tests set the current user, inject failures into
 * the repository and read its call records to see what was asked of it.
 */
#include "account_teams_fixture.h"

#include "core/errors/app_exception.h"
#include "core/services/identity_service.h"
#include "presentation/state/current_user.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/user_identities.h"

using namespace qm;
using namespace qmtest;

namespace {

AppUserIdentity identity(const QString& id, const QString& provider) {
    return AppUserIdentity(AppUserIdentity::Fields{id, provider, std::nullopt});
}

class IdentityActionsTest : public ::testing::Test {
protected:
    // Declared before the service that is built from it; the tests keep this handle to change the
    // answers and count calls while the service is in use.
    std::shared_ptr<IdentityAuthRepository> auth = std::make_shared<IdentityAuthRepository>();
    IdentityService service{auth};
    CurrentUser user;
};

TEST_F(IdentityActionsTest, TheListFollowsTheSignedInUser) {
    UserIdentities list(service, user);
    EXPECT_EQ(list.status(), UserIdentities::Status::data);
    EXPECT_TRUE(list.value().isEmpty());
    EXPECT_EQ(auth->listCalls, 0) << "nobody signed in: nothing to ask";

    auth->identities = {identity("i-1", "google")};
    user.setId(QStringLiteral("user-a"));
    waitUntil([&] { return list.status() == UserIdentities::Status::data; });
    EXPECT_EQ(list.value(), auth->identities);

    // The user does not change here, so the explicit reload is what meets the failure; the list
    // then holds an exception worded for the user instead of "offline".
    auth->listFailure = std::make_exception_ptr(NetworkException("offline"));
    runTask(list.reload());
    EXPECT_EQ(list.status(), UserIdentities::Status::error);
    try {
        std::rethrow_exception(list.error());
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Could not load sign-in methods. Please try again.");
    }
}

TEST_F(IdentityActionsTest, OnlyASuccessfulChangeReloadsTheList) {
    user.setId(QStringLiteral("user-a"));
    UserIdentities list(service, user);
    IdentityActions actions(service, list);
    const struct {
        const char* name;
        std::function<QCoro::Task<void>()> act;
        std::exception_ptr linkFailure;
        std::exception_ptr unlinkFailure;
        int reloads;
    } cases[] = {
        {"link", [&] { return actions.linkProvider(AppOAuthProvider::apple); }, nullptr, nullptr, 1},
        {"link owned by another account", [&] { return actions.linkProvider(AppOAuthProvider::google); },
         std::make_exception_ptr(AccountConflictException("Already linked", "google")), nullptr, 0},
        {"unlink", [&] { return actions.unlinkProvider(identity("i-1", "google")); }, nullptr, nullptr, 1},
        {"unlink the last one", [&] { return actions.unlinkProvider(identity("i-1", "google")); }, nullptr,
         std::make_exception_ptr(ValidationException("Cannot unlink the only identity.")), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This load ends before the count is taken, so it cannot be mistaken for a reload caused
        // by the action.
        runTask(list.reload());
        auth->linkFailure = c.linkFailure;
        auth->unlinkFailure = c.unlinkFailure;
        const int before = auth->listCalls;
        const bool fails = c.linkFailure || c.unlinkFailure;
        if (fails)
            EXPECT_THROW(runTask(c.act()), AppException);
        else
            runTask(c.act());
        waitUntil([&] { return list.status() == UserIdentities::Status::data; });
        EXPECT_EQ(auth->listCalls - before, c.reloads);
    }
    // The repository records a call before it throws, so the refused google link and the second
    // unlink are listed too: both refusals came from the repository, not from an earlier check.
    EXPECT_EQ(auth->linked, QStringList({"apple", "google"}));
    EXPECT_EQ(auth->unlinked, QStringList({"i-1", "i-1"}));
}

} // namespace
