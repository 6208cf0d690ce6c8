/*
 * Wires an application container to fake servers and a fake clock, then drives it from a test. The
 * constructor fills `overrides`, the account helpers add to it, and the first container() call
 * builds from whatever it holds, so an account has to be chosen before that call. until() then
 * moves the event loop and the fake clock together. dispose() ends the container while the clock
 * and servers it was handed still exist.
 */
#include "data/database/app_database.h"

#include "support/container_fixture.h"

#include "app/app_database_opener.h"
#include "core/config/app_environment.h"
#include "core/network/mobile_api_client.h"
#include "core/network/processing_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/secure_storage_service.h"
#include "core/services/connectivity_service.h"
#include "core/storage/preference_store.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QTest>

namespace qmtest {

using namespace std::chrono_literals;

ContainerFixture::ContainerFixture() {
    // The account screens read the loaded environment (the product web site, the flavour).
    qm::AppEnvironment::instance().load(QStringLiteral("APP_ENV=test\nAPP_NAME=Quillmere\n"));
    m_listening = api.listen();
    // The API receives the clock's time as a value here, whereas the hosted backend is later given
    // a pointer to the clock itself.
    api.setNow(clock.now());
    preferences = std::make_shared<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
    // New links are stored at once, without the add-link dialog.
    preferences->setInt(QStringLiteral("shareBehaviour"), 0);
    QDir().mkpath(documentsDir());

    overrides.preferences = preferences;
    overrides.clock = &clock;
    overrides.messenger = &messenger;
    const QString path = databasePath();
    // The path is copied into the factory, so a container built after dispose() opens the same
    // file. The clock is reached through `this`, so the fixture has to outlive what the factory
    // makes.
    overrides.database = [this, path] {
        return std::make_unique<qm::AppDatabaseOpener>(
            std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
    };
    overrides.connectivity = [this] {
        qm::ConnectivityService::Options options;
        options.clock = &clock;
        return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; }, options);
    };
    // Nothing is processed: no AI consent, and the endpoint answers nobody.
    overrides.processingApiClient = [this] {
        qm::ProcessingApiConfig config;
        config.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_unique<qm::ProcessingApiClient>(std::move(config), &clock);
    };
    overrides.secureStorage = storage;
    overrides.apiBaseUrl = api.baseUrl().toString();
    const QString documents = documentsDir();
    overrides.documentsDir = [documents] { return documents; };
}

// Disposing comes first because the container still uses the environment, the clock and the
// servers, which go only after this body has run.
ContainerFixture::~ContainerFixture() {
    dispose();
    qm::AppEnvironment::instance().clear();
}

QString ContainerFixture::databasePath() const {
    return tempRoot() + QStringLiteral("/quillmere.db");
}

QString ContainerFixture::documentsDir() const {
    return tempRoot() + QStringLiteral("/documents-root");
}

// The token comes from a FixedSession and not from the watched account, so the API client holds it
// whether or not the test has signed that account in.
void ContainerFixture::useWatchedAccount(const QString& token) {
    watchedAccount = std::make_shared<WatchedAuthRepository>();
    overrides.authRepository = watchedAccount;
    overrides.authState = [] { return std::make_unique<qm::SettableAuthState>(false, true); };
    overrides.mobileApiClient =
        std::make_shared<qm::MobileApiClient>(api.baseUrl().toString(), std::make_shared<FixedSession>(token), nullptr);
}

// The user has to exist in the API before its workspace id can be asked for and stored.
QString ContainerFixture::useWatchedUser(const QString& userId) {
    const QString token = api.addUserWithToken(userId);
    const QString personal = api.personalWorkspaceId(userId);
    storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                        {qm::SecureStorageKeys::personalWorkspaceId(userId), personal}});
    useWatchedAccount(token);
    return personal;
}

bool ContainerFixture::useHostedAccount() {
    hosted = std::make_unique<FakeHostedBackend>();
    if (!hosted->listen())
        return false;
    hosted->useAuth(api.sharedAuth());
    hosted->followClock(&clock);
    qm::HostedClient::Config config{hosted->url().toString(), FakeHostedBackend::kAnonKey,
                                    QStringLiteral("app.quillmere.dev://login-callback"), false};
    hostedClient = std::make_unique<qm::HostedClient>(config, *storage, clock,
                                                      std::make_unique<qm::HostedHttp>(config.anonKey, clock));
    // Started to completion before the override hands it out. The container gets a raw pointer and
    // the fixture keeps ownership, so the client must outlive the container.
    runTask(hostedClient->start());
    overrides.hostedClient = hostedClient.get();
    return true;
}

QString ContainerFixture::addHostedUser(const QString& email, const QString& displayName) {
    const QString id = hosted->addUser(email, QStringLiteral("google"),
                                       QJsonObject{{QStringLiteral("full_name"), displayName}});
    // The same id goes to both fakes, so a token the hosted backend issues for this user names one
    // the API knows too.
    api.addUser(id, email, displayName);
    return id;
}

// Needs useHostedAccount() first. The token is derived from the id ("u1" gives "id-token-u1") and
// registered before it is presented; an exception from the sign-in becomes false.
bool ContainerFixture::signInHosted(const QString& userId) {
    const QString idToken = QStringLiteral("id-token-") + userId;
    hosted->acceptIdToken(idToken, userId);
    try {
        runTask(hostedClient->auth().signInWithIdToken(QStringLiteral("google"), idToken, QString()));
        return true;
    } catch (...) {
        return false;
    }
}

// Changes to `overrides` after the first call reach no container until dispose() has run and this
// is called again.
qm::AppContainer& ContainerFixture::container() {
    if (!m_container)
        m_container = std::make_unique<qm::AppContainer>(overrides);
    return *m_container;
}

// A repeated call returns at once, so a test may dispose early and the destructor can still call
// this.
void ContainerFixture::dispose() {
    if (!m_container)
        return;
    runTask(m_container->dispose());
    m_container.reset();
    // Requests still on their way (a sync's log, a push) end before the clock and the servers go.
    static_cast<void>(QTest::qWaitFor([this] { return clock.pendingCount() == 0; }, 5000));
}

// Each poll advances the clock by 100 ms if a timer is pending, then asks `done`, so effects of
// the callbacks count in the same pass. A fake delay of one second thus takes ten polls, while
// `timeoutMs` is real time.
bool ContainerFixture::until(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            if (clock.pendingCount() > 0)
                clock.advance(100ms);
            return done();
        },
        timeoutMs);
}

} // namespace qmtest
