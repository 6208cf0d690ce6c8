// Quitting while the first sync after a sign-in waits on a server that has stopped answering, as the release
// program does it: two links saved as the guest, a sign-in over the hosted backend, the sign-in's sync taking
// them over and pushing them, the application API holding that push (and every request after it) without an
// answer, then the container's close. The close must end within moments (the requests' own limits are 30
// seconds of real time here) and leave both links unconfirmed, so that the next start sends them. Exits
// non-zero when it does not; under valgrind any access to a request, a run or a sequence that the close freed
// too early fails the run as well.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "probe_run.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/config/app_environment.h"
#include "core/network/processing_api_client.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_fallback_file.h"
#include "core/storage/preference_store.h"
#include "core/utils/clock.h"
#include "data/database/tables/column_def.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using qmprobe::drainEvents;

constexpr int kRounds = 2;
// Far below a request's own receive limit (30 s), with room for valgrind's pace.
constexpr qint64 kQuitLimitMs = 10000;

bool until(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > milliseconds)
            return false;
        drainEvents(5);
    }
    return true;
}

std::unique_ptr<qm::AppContainer> signedInSideContainer(const QString& folder, const QString& apiBaseUrl,
                                                        qm::HostedClient& hosted,
                                                        std::shared_ptr<qm::SecureStorageService> storage) {
    qm::AppContainer::Overrides overrides;
    overrides.preferences =
        std::make_shared<qm::SettingsPreferenceStore>(folder + QStringLiteral("/prefs.ini"));
    const QString database = folder + QStringLiteral("/quillmere.db");
    overrides.database = [database] {
        return std::make_unique<qm::AppDatabaseOpener>(
            std::make_unique<qm::AppDatabase>([database] { return database; }, qm::Clock::system()));
    };
    overrides.connectivity = [] {
        return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; });
    };
    // Nothing is processed: the endpoint answers nobody.
    overrides.processingApiClient = [] {
        qm::ProcessingApiConfig config;
        config.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_unique<qm::ProcessingApiClient>(std::move(config));
    };
    overrides.secureStorage = std::move(storage);
    const QString documents = folder + QStringLiteral("/documents");
    QDir().mkpath(documents);
    overrides.documentsDir = [documents] { return documents; };
    overrides.hostedClient = &hosted;
    overrides.apiBaseUrl = apiBaseUrl;
    return std::make_unique<qm::AppContainer>(overrides);
}

QCoro::Task<QStringList> unconfirmedLinks(QString folder) {
    const QString path = folder + QStringLiteral("/quillmere.db");
    qm::AppDatabase file([path] { return path; }, qm::Clock::system());
    const qm::SqlResult rows = co_await file.select(QStringLiteral(
        "SELECT id FROM links WHERE id LIKE 'guest-saved-%' AND synced_at IS NULL ORDER BY id"));
    QStringList ids;
    for (std::size_t row = 0; row < rows.rowCount(); ++row)
        ids << qm::readText(rows.at(row, 0));
    co_await file.close();
    co_return ids;
}

QCoro::Task<int> quitRound(QString folder, int number) {
    QDir().mkpath(folder);
    qmtest::FakeApiBackend api;
    qmtest::FakeHostedBackend hostedBackend;
    if (!api.listen() || !hostedBackend.listen()) {
        std::fprintf(stderr, "round %d: the fake backends got no port\n", number);
        co_return 1;
    }
    hostedBackend.useAuth(api.sharedAuth());
    auto storage =
        std::make_shared<qm::SecureStorageFallbackFile>(folder + QStringLiteral("/secure-storage.json"));
    const qm::HostedClient::Config config{hostedBackend.url().toString(), qmtest::FakeHostedBackend::kAnonKey,
                                          QStringLiteral("app.quillmere.dev://login-callback"), false};
    auto hosted = std::make_unique<qm::HostedClient>(config, *storage, qm::Clock::system(),
                                                     std::make_unique<qm::HostedHttp>(config.anonKey,
                                                                                      qm::Clock::system()));
    co_await hosted->start();
    const QJsonObject name{{QStringLiteral("full_name"), QStringLiteral("Ada")}};
    const QString userId =
        hostedBackend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("google"), name);
    api.addUser(userId, QStringLiteral("ada@example.com"), QStringLiteral("Ada"));

    std::unique_ptr<qm::AppContainer> container =
        signedInSideContainer(folder, api.baseUrl().toString(), *hosted, storage);
    co_await container->database()->open();
    container->authMigration().start();
    container->authActions();
    const QStringList ids{QStringLiteral("guest-saved-1"), QStringLiteral("guest-saved-2")};
    for (const QString& id : ids) {
        qm::LinkEntity::Fields fields;
        fields.id = id;
        fields.userId = qm::kGuestUserId;
        fields.workspaceId = qm::kGuestUserId;
        fields.url = QStringLiteral("https://saved.example/") + id;
        fields.title = QStringLiteral("Saved as guest");
        fields.sourceType = QStringLiteral("manual");
        fields.createdAt = QDateTime::currentDateTimeUtc();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = QStringLiteral("none");
        co_await container->linkRepository().saveLink(qm::LinkEntity(std::move(fields)));
    }
    // The server stops answering from the push of the sign-in's sync on.
    auto armed = std::make_shared<bool>(true);
    QObject::connect(&api, &qmtest::FakeHttpServer::requestLogged, &api,
                     [&api, armed](const qmtest::FakeLoggedRequest& request) {
                         if (*armed && request.method == QStringLiteral("POST") &&
                             request.path.endsWith(QStringLiteral("/links/batch"))) {
                             *armed = false;
                             api.setStickyFault(QStringLiteral("*"), qmtest::FakeFault::hang());
                         }
                     });
    const QString idToken = QStringLiteral("id-token-") + userId;
    hostedBackend.acceptIdToken(idToken, userId);
    co_await hosted->auth().signInWithIdToken(QStringLiteral("google"), idToken, QString());

    int failures = 0;
    if (!until([&] { return api.heldCount() > 0; }, 120000)) {
        std::fprintf(stderr, "round %d: the sign-in's sync never reached its push\n", number);
        ++failures;
    }
    QElapsedTimer quit;
    quit.start();
    co_await container->dispose();
    const qint64 took = quit.elapsed();
    if (took > kQuitLimitMs) {
        std::fprintf(stderr, "round %d: closing took %lld ms on a server that does not answer\n", number,
                     static_cast<long long>(took));
        ++failures;
    }
    container.reset();
    drainEvents(50);
    for (const QString& id : ids) {
        if (!api.link(id).isEmpty()) {
            std::fprintf(stderr, "round %d: the server holds %s\n", number, qPrintable(id));
            ++failures;
        }
    }
    const QStringList pending = co_await unconfirmedLinks(folder);
    if (pending != ids) {
        std::fprintf(stderr, "round %d: unconfirmed after the close: %s\n", number,
                     qPrintable(pending.join(QStringLiteral(", "))));
        ++failures;
    }
    api.clearAllFaults();
    api.resetTransport();
    hosted.reset();
    drainEvents(50);
    co_return failures;
}

QCoro::Task<int> run(QString folder) {
    qm::AppEnvironment::instance().load(QStringLiteral("APP_ENV=develop\nAPP_NAME=Quillmere\n"));
    int failures = 0;
    for (int number = 0; number < kRounds; ++number)
        failures += co_await quitRound(folder + QStringLiteral("/round-") + QString::number(number), number);
    qm::AppEnvironment::instance().clear();
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    return qmprobe::runProbe(argc, argv, "quit-stalled-sync probe", kRounds,
                             [](QString folder) { return run(std::move(folder)); });
}
