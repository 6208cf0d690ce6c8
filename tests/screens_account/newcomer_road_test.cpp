// The newcomer's road through the whole application: the root view over the real container and database
// files, the router and the QML pages, offscreen, against the fake backends on loopback. A guest saves a
// link, opens the sign-in screen and presses Google; the browser (a test launcher) follows the fake's
// authorize redirect and hands the callback address to the application's link channel, as the host's
// single-instance forwarding does. The account hub then shows the new user, the guest's link is theirs, and
// the fake API has received it.

#include "data/database/app_database.h"
#include "data/database/connection/sql_value.h"

#include "app/database_opener.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/app_shell.h"
#include "app/router.h"
#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/config/app_environment.h"
#include "core/services/connectivity_service.h"
#include "core/services/supabase_client_service.h"
#include "core/storage/preference_store.h"
#include "data/remote/hosted/auth_callback_router.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/scripted_prompter.h"
#include "presentation/base/platform_actions.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/share_event_host.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Plays the host program's link channel: every URL it is handed goes to whoever listens, as the host's
// application-links plug-in delivers what the single-instance forwarding received.
class LinkChannelHost final : public qm::StreamHandler {
public:
    explicit LinkChannelHost(qm::ChannelRegistry& messenger) : m_messenger(messenger) {
        m_messenger.eventChannel(qm::appLinksEventChannelName())->setStreamHandler(this);
    }
    ~LinkChannelHost() override { m_messenger.eventChannel(qm::appLinksEventChannelName())->setStreamHandler(nullptr); }
    void onListen(const QVariant&, qm::EventSink sink) override {
        m_sink = sink;
        for (const QString& url : std::exchange(m_waiting, {}))
            m_sink.success(url);
    }
    void onCancel(const QVariant&) override { m_sink = {}; }
    void openUrl(const QString& url) {
        if (m_sink.isActive())
            m_sink.success(url);
        else
            m_waiting << url;
    }

private:
    qm::ChannelRegistry& m_messenger;
    qm::EventSink m_sink;
    QStringList m_waiting;
};

// The user's browser: it loads the authorize address, takes the redirect the sign-in service answers with,
// and hands the callback address to the application. A machine without one opens nothing.
class FollowingBrowser final : public qm::PlatformActions {
public:
    explicit FollowingBrowser(LinkChannelHost& links) : m_links(links) {}

    QList<QUrl> opened;
    QStringList callbacks;
    bool available = true;

    void copyText(const QString& text) override { m_clipboard = text; }
    QString clipboardText() const override { return m_clipboard; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, QStringList) override { co_return std::nullopt; }
    QStringList ownFileRoots() const override { return {}; }

protected:
    bool launchUrl(const QUrl& url) override {
        opened << url;
        if (!available)
            return false;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const QString location = QString::fromUtf8(reply->rawHeader("Location"));
            if (location.isEmpty())
                return;
            callbacks << location;
            m_links.openUrl(location);
        });
        return true;
    }

private:
    LinkChannelHost& m_links;
    QNetworkAccessManager m_network;
    QString m_clipboard;
};

class NewcomerRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return true;
        }();
        Q_UNUSED(styled);
        ASSERT_TRUE(api.listen());
        api.setNow(clock.now());
        hosted.useAuth(api.sharedAuth());
        hosted.followClock(&clock);
        ASSERT_TRUE(hosted.listen());
        userId = hosted.addUser(QStringLiteral("newcomer@example.com"), QStringLiteral("google"),
                                QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Nia Newcomer")}});
        hosted.setAuthorizeUser(QStringLiteral("google"), userId);
        api.addUser(userId, QStringLiteral("newcomer@example.com"), QStringLiteral("Nia Newcomer"));

        // The process's hosted client, as start-up starts it: opened links reach its callback handling
        // first, and the share intake takes the others.
        qmtest::runTask(qm::SupabaseClientService::initialize(
            {hosted.url().toString(), qmtest::FakeHostedBackend::kAnonKey,
             QStringLiteral("app.quillmere.dev://login-callback")},
            storage, clock));

        const QString asset = qmtest::tempRoot() + QStringLiteral("/newcomer.env");
        QFile file(asset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("APP_ENV=test\nAPP_NAME=Quillmere\n");
        file.close();

        hooks.clock = &clock;
        hooks.environment = {asset, qm::DefineTable()};
        hooks.openPreferences = []() -> QCoro::Task<std::shared_ptr<qm::PreferenceStore>> {
            auto prefs = std::make_shared<qm::SettingsPreferenceStore>(qmtest::tempRoot() +
                                                                       QStringLiteral("/newcomer.ini"));
            prefs->setInt(QStringLiteral("shareBehaviour"), 0);
            co_return prefs;
        };
        // The application's own services once started (sync, settings, the sequences of a change of user).
        hooks.startServices = qm::AppShell::defaultHooks().startServices;
        const QString path = qmtest::tempRoot() + QStringLiteral("/newcomer.db");
        hooks.container.database = [this, path] {
            return std::make_unique<qm::AppDatabaseOpener>(
                std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
        };
        hooks.container.connectivity = [this] {
            qm::ConnectivityService::Options options;
            options.clock = &clock;
            return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; },
                                                             options);
        };
        hooks.container.secureStorage = storage;
        hooks.container.apiBaseUrl = api.baseUrl().toString();
        hooks.container.documentsDir = [] { return qmtest::tempRoot(); };
        hooks.container.platformActions = &browser;
    }

    void TearDown() override {
        root.reset();
        if (shell)
            qmtest::runTask(shell->shutdown());
        // Requests still on their way (a sync's log) end before the clock and the servers go: their time-outs
        // run out on the clock, and a cancelled one finishes on the next turns of the event loop.
        QTest::qWaitFor([this] { return clock.pendingCount() == 0; }, 5000);
        QTest::qWait(100);
        qm::AppShell::setInstance(nullptr);
        qm::SupabaseClientService::reset();
        qm::AppEnvironment::instance().clear();
    }

    // Turns the event loop, moving the application's clock on while it waits, until `done`.
    bool until(const std::function<bool()>& done, int timeoutMs = 20000) {
        return QTest::qWaitFor(
            [&] {
                if (clock.pendingCount() > 0)
                    clock.advance(100ms);
                return done();
            },
            timeoutMs);
    }

    QQuickItem* find(const char* name) const { return root ? root->findChild<QQuickItem*>(name) : nullptr; }
    void startApplication();

    qmtest::FakeClock clock;
    qmtest::FakeApiBackend api;
    qmtest::FakeHostedBackend hosted;
    std::shared_ptr<qmtest::InMemorySecureStorage> storage = std::make_shared<qmtest::InMemorySecureStorage>();
    // The host program's side of the process's channels.
    qmtest::ShareEventHost shareHost{qm::ChannelRegistry::instance()};
    LinkChannelHost linkHost{qm::ChannelRegistry::instance()};
    FollowingBrowser browser{linkHost};
    qm::AppShell::Hooks hooks;
    std::unique_ptr<qm::AppShell> shell;
    QQmlApplicationEngine engine;
    std::unique_ptr<QObject> root;
    QString userId;
};

// The root view over the shell, started and showing home.
void NewcomerRoadTest::startApplication() {
    shell = std::make_unique<qm::AppShell>(hooks);
    qm::AppShell::setInstance(shell.get());
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow {
    width: 900; height: 700; visible: true
    App { anchors.fill: parent }
}
)", QUrl());
    root.reset(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    ASSERT_TRUE(until([&] { return shell->status() == qm::AppShell::Status::Ready && shell->router()->currentLocation() == "/"; }));
}

TEST_F(NewcomerRoadTest, AGuestSignsInWithGoogleAndTheirLinkIsSyncedToTheAccount) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    qm::Router* router = shell->router();
    qm::AppContainer* container = shell->container();
    ASSERT_TRUE(container);

    // A guest saves a link: it is shared into the application.
    shareHost.send(QStringLiteral(R"([{"path":"http://127.0.0.1:9/newcomer/first-link","type":"url"}])"));
    const auto guestRows = [&] {
        return qmtest::runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT user_id FROM links WHERE url = ?"),
            {QStringLiteral("http://127.0.0.1:9/newcomer/first-link")}));
    };
    ASSERT_TRUE(until([&] { return guestRows().rowCount() == 1; }));

    // The sign-in screen, then the Google button.
    router->push(QStringLiteral("/auth"));
    ASSERT_TRUE(until([&] { return find("googleSignInButton") != nullptr; }));
    QQuickItem* google = find("googleSignInButton");
    ASSERT_TRUE(google->isEnabled());
    QMetaObject::invokeMethod(google, "clicked");

    // The browser followed the sign-in service's redirect back into the application.
    ASSERT_TRUE(until([&] { return !browser.callbacks.isEmpty(); }));
    EXPECT_TRUE(browser.opened.at(0).path().endsWith(QStringLiteral("/auth/v1/authorize")));
    EXPECT_TRUE(browser.callbacks.at(0).startsWith(QStringLiteral("app.quillmere.dev://login-callback?")) &&
                browser.callbacks.at(0).contains(QStringLiteral("code=")))
        << qPrintable(browser.callbacks.at(0));

    // Signed in, the application leaves the sign-in screen.
    ASSERT_TRUE(until([&] { return container->signedInUserId() == userId && router->currentLocation() == "/"; }));

    // The guest's link is the account's now, and the server has it.
    ASSERT_TRUE(until([&] {
        const qm::SqlResult rows = guestRows();
        return rows.rowCount() == 1 && qm::sqlValueText(rows.at(0, 0)) == userId;
    }));
    ASSERT_TRUE(until([&] {
        for (const QJsonObject& link : api.state().links) {
            if (link.value(QStringLiteral("url")).toString() == QStringLiteral("http://127.0.0.1:9/newcomer/first-link"))
                return true;
        }
        return false;
    }, 30000));
    EXPECT_GE(api.callCount(qmtest::FakeApiBackend::key("POST", QStringLiteral("/links/batch"))), 1);

    // The account hub shows who signed in.
    router->push(QStringLiteral("/account"));
    ASSERT_TRUE(until([&] {
        QQuickItem* name = find("profileName");
        return name && name->isVisible() && name->property("text").toString() == QStringLiteral("Nia Newcomer");
    }));
    QQuickItem* email = find("profileEmail");
    ASSERT_TRUE(email);
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("newcomer@example.com"));
}

// No browser on the machine: the sign-in screen says so and shows the address with a button that copies it.
// Opened elsewhere, the address leads to the callback, which a second start of the program forwards to this
// one; the sign-in that waited completes and the screen leaves.
TEST_F(NewcomerRoadTest, WithNoBrowserTheSignInScreenShowsTheAddressAndASecondStartCompletesTheSignIn) {
    browser.available = false;
    ASSERT_NO_FATAL_FAILURE(startApplication());
    qm::Router* router = shell->router();
    qm::AppContainer* container = shell->container();
    router->push(QStringLiteral("/auth"));
    ASSERT_TRUE(until([&] { return find("googleSignInButton") != nullptr; }));
    QQuickItem* notice = find("browserUnavailableNotice");
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());
    QMetaObject::invokeMethod(find("googleSignInButton"), "clicked");

    ASSERT_TRUE(until([&] { return notice->isVisible(); }));
    ASSERT_EQ(browser.opened.size(), 1);
    const QString address = browser.opened.at(0).toString(QUrl::FullyEncoded);
    QQuickItem* sentence = find("browserUnavailableText");
    ASSERT_TRUE(sentence);
    EXPECT_TRUE(sentence->isVisible());
    EXPECT_EQ(sentence->property("text").toString(),
              QStringLiteral("No browser could be opened. Open this address in a browser to finish signing in:"));
    QQuickItem* shown = find("signInAddress");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->property("text").toString(), address);
    EXPECT_GT(shown->height(), 0);
    QQuickItem* copy = find("copySignInAddressButton");
    ASSERT_TRUE(copy && copy->isVisible());
    QMetaObject::invokeMethod(copy, "clicked");
    EXPECT_EQ(browser.clipboardText(), address);

    // Elsewhere: the sign-in service answers the address with the callback.
    QNetworkAccessManager elsewhere;
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(elsewhere.get(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QString callback = QString::fromUtf8(reply->rawHeader("Location"));
    ASSERT_TRUE(callback.startsWith(QStringLiteral("app.quillmere.dev://login-callback?"))) << qPrintable(callback);

    // A second start forwards it to this instance.
    linkHost.openUrl(callback);
    ASSERT_TRUE(until([&] { return container->signedInUserId() == userId && router->currentLocation() == "/"; }));
    EXPECT_FALSE(container->browserSignInHandoff().hasAddress());
}

} // namespace
