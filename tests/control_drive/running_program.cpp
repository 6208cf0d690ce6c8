/*
 * Brings the whole application up inside a test process, signs the sample account in and takes
 * everything down again. start() seeds and opens the two fake servers, points the application
 * shell at them through its hooks, loads the main window and presses the sign-in button. The
 * browser double then reads the sign-in redirect and hands its address to the link channel, which
 * passes it into the program. Waiting goes through until(), which moves the fake clock along with
 * the event loop.
 */
#include "control_drive/running_program.h"

#include "app/app_container.h"
#include "app/database_opener.h"
#include "app/app_database_opener.h"
#include "app/app_library.h"
#include "app/router.h"
#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/config/app_environment.h"
#include "core/services/connectivity_service.h"
#include "core/services/supabase_client_service.h"
#include "core/storage/preference_store.h"
#include "data/database/app_database.h"
#include "data/database/connection/sql_value.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {

using namespace std::chrono_literals;

// The host's application-links channel: what the browser hands back reaches whoever listens.
class RunningProgram::LinkChannel final : public qm::StreamHandler {
public:
    LinkChannel() { qm::ChannelRegistry::instance().eventChannel(qm::appLinksEventChannelName())->setStreamHandler(this); }
    ~LinkChannel() override {
        // The registry outlives this object, so the handler is taken off here; otherwise the
        // channel would keep a pointer to a destroyed handler.
        qm::ChannelRegistry::instance().eventChannel(qm::appLinksEventChannelName())->setStreamHandler(nullptr);
    }
    void onListen(const QVariant&, qm::EventSink sink) override {
        m_sink = sink;
        // The sink is set and the waiting list emptied before the first link goes out, so a link
        // opened during delivery is neither lost nor sent twice.
        for (const QString& url : std::exchange(m_waiting, {}))
            m_sink.success(url);
    }
    void onCancel(const QVariant&) override { m_sink = {}; }
    // Without an active listener the link is kept, and the next onListen delivers it in order of
    // arrival.
    void openUrl(const QString& url) {
        if (m_sink.isActive())
            m_sink.success(url);
        else
            m_waiting << url;
    }

private:
    qm::EventSink m_sink;
    QStringList m_waiting;
};

// Records the URL and reports success at once; the sign-in answer comes later, through the event
// loop.
bool RecordingPlatform::launchUrl(const QUrl& url) {
    opened << url;
    if (!followSignIn || !url.path().endsWith(QStringLiteral("/authorize")))
        return true;
    QNetworkRequest request(url);
    // The redirect is read, not followed: its target is the program's own scheme, which an HTTP
    // request cannot fetch.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        // The caller owns a reply, and it must not be deleted directly inside its own finished
        // signal.
        reply->deleteLater();
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        if (!location.isEmpty() && deliverLink)
            deliverLink(location);
    });
    return true;
}

RunningProgram::RunningProgram() : shareHost(qm::ChannelRegistry::instance()), m_links(std::make_unique<LinkChannel>()) {
    platform.deliverLink = [this](const QString& url) { m_links->openUrl(url); };
}

// Takes things down in order of dependence: window, shell, pending requests, then the process-wide
// state. The clock and the fake servers are members, so they still exist while the shell shuts
// down.
RunningProgram::~RunningProgram() {
    if (m_engine) {
        // The window goes first, as when the program's window closes, then the application's services.
        m_engine.reset();
    }
    if (m_shell)
        runTask(m_shell->shutdown());
    // Requests still on their way end before the clock and the servers go.
    static_cast<void>(QTest::qWaitFor([this] { return clock.pendingCount() == 0; }, 5000));
    QTest::qWait(50);
    // The shell itself is destroyed only after this body, so the global pointer to it is cleared
    // first. The next program in this process then starts without this one's client or
    // environment.
    qm::AppShell::setInstance(nullptr);
    qm::SupabaseClientService::reset();
    qm::AppEnvironment::instance().clear();
}

qm::Router* RunningProgram::router() const {
    return m_shell ? m_shell->router() : nullptr;
}

qm::AppContainer* RunningProgram::container() const {
    return m_shell ? m_shell->container() : nullptr;
}

// The timeout counts real time, while each poll moves the fake clock by 100 ms if something waits
// on it. A 3-second delay on that clock thus comes due after about 30 polls. With nothing pending
// the clock stands still.
bool RunningProgram::until(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            if (clock.pendingCount() > 0)
                clock.advance(100ms);
            return done();
        },
        timeoutMs);
}

bool RunningProgram::signedIn() {
    qm::AppContainer* running = container();
    return running && running->signedInUserId() == kSampleUserId;
}

bool RunningProgram::sampleKept() {
    qm::AppContainer* running = container();
    if (!running)
        return false;
    // One row with two counts: the team's links and the sample link, where a null is_deleted
    // counts as not deleted. Counts of 3 and 1 give true; 0 and 1, or 3 and 0, give false.
    const qm::SqlResult rows = runTask(running->database()->appDatabase()->select(
        QStringLiteral("SELECT (SELECT count(*) FROM links WHERE workspace_id = ? AND COALESCE(is_deleted, 0) = 0), "
                       "(SELECT count(*) FROM links WHERE id = ? AND COALESCE(is_deleted, 0) = 0)"),
        {kSampleTeamId, kSampleLinkId}));
    return rows.rowCount() == 1 && qm::sqlValueText(rows.at(0, 0)) != QStringLiteral("0") &&
           qm::sqlValueText(rows.at(0, 1)) == QStringLiteral("1");
}

// An ASSERT leaves the function at the first failure, so no later step runs on a half-built
// program. The caller learns of it only from GoogleTest's failure state, not from a return value.
void RunningProgram::start(const QString& folder) {
    QDir().mkpath(folder);
    QFile seedFile(QStringLiteral(QM_SAMPLE_SEED));
    ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
    const QJsonObject seed = QJsonDocument::fromJson(seedFile.readAll()).object();
    QString error;
    ASSERT_TRUE(api.loadSeed(seed, &error)) << qPrintable(error);
    ASSERT_TRUE(api.listen());
    // Both servers take their time from the program's fake clock, and the hosted one shares the
    // first one's auth, so a session from one is known to the other.
    api.setNow(clock.now());
    hosted.useAuth(api.sharedAuth());
    hosted.followClock(&clock);
    ASSERT_TRUE(hosted.loadSeed(seed, &error)) << qPrintable(error);
    ASSERT_TRUE(hosted.listen());
    hosted.setAuthorizeUser(QStringLiteral("google"), kSampleUserId);

    // The process's hosted client, as start-up starts it.
    runTask(qm::SupabaseClientService::initialize(
        {hosted.url().toString(), FakeHostedBackend::kAnonKey, QStringLiteral("app.quillmere.dev://login-callback")},
        m_storage, clock));

    const QString environment = folder + QStringLiteral("/program.env");
    QFile file(environment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("APP_ENV=test\nAPP_NAME=Quillmere\n");
    file.close();

    qm::AppShell::Hooks hooks;
    hooks.clock = &clock;
    hooks.environment = {environment, qm::DefineTable()};
    // The flag is copied here, so changing it after start() has no effect. The setting is written
    // before the store is handed over, so the program's first read already finds it.
    hooks.openPreferences = [folder, atOnce = saveSharesAtOnce]() -> QCoro::Task<std::shared_ptr<qm::PreferenceStore>> {
        auto preferences = std::make_shared<qm::SettingsPreferenceStore>(folder + QStringLiteral("/settings.ini"));
        if (atOnce)
            preferences->setInt(QStringLiteral("shareBehaviour"), 0);
        co_return preferences;
    };
    hooks.startServices = qm::AppShell::defaultHooks().startServices;
    const QString path = folder + QStringLiteral("/quillmere.db");
    // The path is copied because the shell keeps its hooks' work going after this function's
    // locals are gone.
    hooks.container.database = [this, path] {
        return std::make_unique<qm::AppDatabaseOpener>(std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
    };
    hooks.container.connectivity = [this] {
        qm::ConnectivityService::Options options;
        options.clock = &clock;
        // The check answers true without asking the network, so the result does not depend on the
        // machine.
        return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; }, options);
    };
    hooks.container.secureStorage = m_storage;
    hooks.container.apiBaseUrl = api.baseUrl().toString();
    hooks.container.documentsDir = [folder] { return folder; };
    // A plain pointer: platform is declared before m_shell, so it is destroyed after it.
    hooks.container.platformActions = &platform;

    m_shell = std::make_unique<qm::AppShell>(hooks);
    // Set before the window loads, because loadMainWindow is given only the engine.
    qm::AppShell::setInstance(m_shell.get());
    // The host's own window, loaded the way the host loads it.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = qm::loadMainWindow(*m_engine);
    ASSERT_TRUE(m_window) << "the main window did not load";
    ASSERT_TRUE(until([&] {
        return m_shell->status() == qm::AppShell::Status::Ready && m_shell->router() &&
               m_shell->router()->currentLocation() == QStringLiteral("/");
    })) << "the program did not start";

    // Sign-in, as a person does it: the sign-in screen's Google button.
    m_shell->router()->push(QStringLiteral("/auth"));
    QQuickItem* google = nullptr;
    ASSERT_TRUE(until([&] {
        // Looked up again on each poll, since the page may not have built its button yet.
        google = m_window->findChild<QQuickItem*>(QStringLiteral("googleSignInButton"));
        return google && google->isVisible() && google->isEnabled();
    })) << "no sign-in screen";
    QMetaObject::invokeMethod(google, "clicked");
    ASSERT_TRUE(until([&] { return signedIn() && m_shell->router()->currentLocation() == QStringLiteral("/"); }))
        << "the sample account did not sign in";
    // The account's links, its team's among them, have come down.
    ASSERT_TRUE(until([&] { return sampleKept(); }, 30000)) << "the account's and the team's links did not arrive";
    // From here on the browser only records, and the sign-in's own URL is dropped, so `opened`
    // holds just what later presses cause.
    platform.followSignIn = false;
    platform.opened.clear();
}

} // namespace qmtest
