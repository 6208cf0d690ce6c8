// The browser sign-in finished through the host's single-instance forwarding: the application waits for
// the sign-in callback, a second launch hands the callback address to the running instance, and the host's
// delegate, its application-links plug-in, the callback router and the hosted client finish the sign-in over
// the fake hosted backend. The process's channels and hosted client are the ones the program uses.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/routes/account_factories.h"
#include "core/channels/channel_registry.h"
#include "core/services/supabase_client_service.h"
#include "core/utils/app_logger.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/scripted_prompter.h"
#include "host/single_instance.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "running_host.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using qm::host::OpenRequest;
using qm::host::SingleInstance;
using qmtest::RunningHost;

namespace {

// A second launch of the program with one address: it hands the address over and ends.
SingleInstance::Role launchWith(const QString& serverPath, const QString& address) {
    SingleInstance second(serverPath);
    return second.claimOrForward({OpenRequest{OpenRequest::Kind::Url, address}});
}

class BrowserSignInForwardingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        fx.hosted = std::make_unique<qmtest::FakeHostedBackend>();
        ASSERT_TRUE(fx.hosted->listen());
        fx.hosted->useAuth(fx.api.sharedAuth());
        fx.hosted->followClock(&fx.clock);
        // The process's hosted client, as start-up starts it: its router owns the opened-links channel. A client
        // an earlier case of this process started still names that case's backend, so this one starts afresh.
        qm::SupabaseClientService::reset();
        qmtest::runTask(qm::SupabaseClientService::initialize(
            {fx.hosted->url().toString(), qmtest::FakeHostedBackend::kAnonKey,
             QStringLiteral("app.quillmere.dev://login-callback")},
            fx.storage, fx.clock));
        fx.overrides.hostedClient = &qm::SupabaseClientService::client();
        fx.overrides.messenger = &qm::ChannelRegistry::instance();
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &browser;
        userId = fx.addHostedUser(QStringLiteral("nia@example.com"), QStringLiteral("Nia Newcomer"));
        fx.hosted->setAuthorizeUser(QStringLiteral("google"), userId);
        qm::AppLogger::setConsoleWriter([this](const QString& line) { log << line; });
        qmtest::runTask(fx.container().database()->open());
        fx.container().authMigration().start();
        // The share intake takes the opened links that are not the sign-in's, as on the home screen.
        fx.container().shareIntake().start();
    }

    void TearDown() override {
        qm::AppLogger::setConsoleWriter(nullptr);
        fx.dispose();
        host.reset();
        qm::SupabaseClientService::reset();
    }

    // The user's browser: loads the authorize address the application opened and returns where the sign-in
    // service redirects it.
    QString followAuthorize(const QUrl& authorize) {
        QNetworkRequest request(authorize);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return {};
        return QString::fromUtf8(reply->rawHeader("Location"));
    }

    bool logged(const QString& text) const {
        for (const QString& line : log)
            if (line.contains(text))
                return true;
        return false;
    }

    QString serverPath() const { return qmtest::tempRoot() + QStringLiteral("/quillmere-test.host"); }

    // Signs in with Google from the account hub; the browser's redirect comes back through a second launch
    // with the callback address, written with the path "/" when `slashPath`.
    void signInThroughASecondLaunch(bool slashPath) {
        host = std::make_unique<RunningHost>(serverPath());
        ASSERT_TRUE(host->isPrimary());
        std::unique_ptr<qm::ProfileViewModel> hub(qm::AccountViewModels::makeProfile(fx.container(), QString()));
        ASSERT_TRUE(hub);
        auto* card = qobject_cast<qm::LinkedMethodsViewModel*>(hub->logins());
        ASSERT_TRUE(card);
        card->signIn(QStringLiteral("google"));
        ASSERT_TRUE(fx.until([&] { return browser.launched.size() == 1; }));

        QString callback = followAuthorize(browser.launched.at(0));
        ASSERT_TRUE(callback.startsWith(QStringLiteral("app.quillmere.dev://login-callback?"))) << qPrintable(callback);
        if (slashPath)
            callback.replace(QStringLiteral("login-callback?"), QStringLiteral("login-callback/?"));

        ASSERT_EQ(launchWith(serverPath(), callback), SingleInstance::Role::Forwarded);
        EXPECT_TRUE(fx.until([&] { return fx.container().signedInUserId() == userId; }, 20000))
            << qPrintable(log.join(QLatin1Char('\n')));
        EXPECT_TRUE(fx.until([&] { return !card->signInWaiting(); }, 20000));
        EXPECT_FALSE(logged(QStringLiteral("Opened link ignored"))) << qPrintable(log.join(QLatin1Char('\n')));
    }

    qmtest::ContainerFixture fx;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions browser;
    QNetworkAccessManager network;
    std::unique_ptr<RunningHost> host;
    QStringList log;
    QString userId;
};

// The callback as the sign-in service sends it, handed over by a second launch, signs in.
TEST_F(BrowserSignInForwardingTest, ASecondLaunchWithTheCallbackAddressFinishesTheWaitingSignIn) {
    signInThroughASecondLaunch(false);
}

// Browsers and command-line tools that follow the redirect write the callback's empty path as "/"; the
// address is the same one and signs in too.
TEST_F(BrowserSignInForwardingTest, ACallbackAddressWrittenWithASlashPathFinishesTheSignInToo) {
    signInThroughASecondLaunch(true);
}

// A forwarded link that neither the sign-in, the share intake nor the invites take is not lost in silence.
TEST_F(BrowserSignInForwardingTest, AForwardedLinkThatNothingTakesLeavesALogLine) {
    host = std::make_unique<RunningHost>(serverPath());
    ASSERT_TRUE(host->isPrimary());
    ASSERT_EQ(launchWith(serverPath(), QStringLiteral("app.quillmere.dev://elsewhere?code=secret-code")),
              SingleInstance::Role::Forwarded);
    EXPECT_TRUE(fx.until([&] { return logged(QStringLiteral("Opened link ignored")); }, 10000));
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("secret-code"))) << qPrintable(line);
    EXPECT_FALSE(fx.container().signedInUserId());
}

} // namespace
