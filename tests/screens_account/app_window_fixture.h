#pragma once

// The whole application in a window: the root view over the real container and database files, the router
// and the QML pages, offscreen, against the fake backends on loopback, with a browser that follows the
// sign-in service's redirects and the host program's link channel.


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
#include <QSize>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {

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

class AppWindowTest : public ::testing::Test {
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
                    clock.advance(std::chrono::milliseconds(100));
                return done();
            },
            timeoutMs);
    }

    QQuickItem* find(const char* name) const { return root ? root->findChild<QQuickItem*>(name) : nullptr; }
    // The window has this size.
    void startApplication(QSize size = QSize(900, 700));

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
inline void AppWindowTest::startApplication(QSize size) {
    shell = std::make_unique<qm::AppShell>(hooks);
    qm::AppShell::setInstance(shell.get());
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow {
    width: %1; height: %2; visible: true
    App { anchors.fill: parent }
}
)").arg(size.width()).arg(size.height()).toUtf8(), QUrl());
    root.reset(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    ASSERT_TRUE(until([&] { return shell->status() == qm::AppShell::Status::Ready && shell->router()->currentLocation() == "/"; }));
}

} // namespace qmtest
