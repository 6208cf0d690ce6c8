// An address handed to the running program by a second start, as the release program takes it: the second
// start writes it to the running instance's single-instance socket and ends; the running instance reads it,
// the host hands it to the application library over its links channel, the share intake opens the add-link
// editor with it, the editor checks the address's host for its page title (a name, "localhost", resolved on a
// worker from the hosts file without a DNS server; not public, so no page is requested) and the save stores
// it. Exits non-zero when the editor or the stored link does not hold the handed address; under valgrind any
// access to a value of the hand-over freed too early fails the run as well.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "probe_run.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/routes/link_editor_factory.h"
#include "core/channels/channel_registry.h"
#include "core/config/app_environment.h"
#include "core/network/processing_api_client.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_fallback_file.h"
#include "core/storage/preference_store.h"
#include "core/utils/clock.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/watch.h"
#include "host/app_delegate.h"
#include "host/app_links_plugin.h"
#include "host/bundle_info.h"
#include "host/pending_share_store.h"
#include "host/security_scoped_access.h"
#include "host/share_intent_host_plugin.h"
#include "host/single_instance.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;
using qm::host::OpenRequest;
using qm::host::SingleInstance;
using qmprobe::drainEvents;

constexpr int kRounds = 4;

// Answers every question after a turn of the event loop, as a dialog does; nothing is shown.
class QuietPrompter final : public qm::Prompter {
public:
    QCoro::Task<bool> confirm(qm::ConfirmRequest) override {
        QTimer turn;
        turn.start(1ms);
        co_await turn;
        co_return false;
    }
    void showSnackBar(qm::SnackBarMessage) override {}
    void showContextMenu(QList<qm::AdaptiveMenuItem>, QPointF) override {}
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest) override {
        co_return std::nullopt;
    }
};

// No browser, clipboard or file dialog: the probe opens nothing on the machine.
class QuietPlatform final : public qm::PlatformActions {
public:
    void copyText(const QString&) override {}
    QString clipboardText() const override { return {}; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, QStringList) override {
        co_return std::nullopt;
    }
    QStringList ownFileRoots() const override { return {}; }

protected:
    bool launchUrl(const QUrl&) override { return false; }
};

// The running program's host side, wired as the host program wires it: the single-instance server, the
// delegate and the plug-ins on the process's channels.
class RunningHost {
public:
    RunningHost(const QString& serverPath, const QString& pendingShares)
        : m_bundle(qm::host::BundleInfo::current()), m_pendingShares(pendingShares),
          m_share(m_bundle, m_pendingShares, m_fileAccess), m_delegate(m_share, m_links), m_instance(serverPath) {
        m_links.registerWith(qm::ChannelRegistry::instance());
        m_share.registerWith(qm::ChannelRegistry::instance());
        m_primary = m_instance.claimOrForward({}) == SingleInstance::Role::Primary;
        QObject::connect(&m_instance, &SingleInstance::requestsReceived, &m_delegate,
                         [this](const QList<OpenRequest>& forwarded) { m_delegate.openUrls(forwarded); });
    }
    bool isPrimary() const { return m_primary; }

private:
    qm::host::BundleInfo m_bundle;
    qm::host::JsonPendingShareStore m_pendingShares;
    qm::host::NoSecurityScopedAccess m_fileAccess;
    qm::host::ShareIntentHostPlugin m_share;
    qm::host::AppLinksPlugin m_links;
    qm::host::AppDelegate m_delegate;
    SingleInstance m_instance;
    bool m_primary = false;
};

// Runs the event loop, deferred deletions included, until `done` holds or the time is up.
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

// The application's container as the program makes it for a guest without a backend, over a private folder.
std::unique_ptr<qm::AppContainer> guestContainer(const QString& folder, qm::Prompter& prompter,
                                                 qm::PlatformActions& platform) {
    qm::AppContainer::Overrides overrides;
    auto preferences = std::make_shared<qm::SettingsPreferenceStore>(folder + QStringLiteral("/prefs.ini"));
    // The program's own default: a shared address opens the add-link editor.
    preferences->setInt(QStringLiteral("shareBehaviour"), 1);
    overrides.preferences = preferences;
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
    overrides.secureStorage =
        std::make_shared<qm::SecureStorageFallbackFile>(folder + QStringLiteral("/secure-storage.json"));
    const QString documents = folder + QStringLiteral("/documents");
    QDir().mkpath(documents);
    overrides.documentsDir = [documents] { return documents; };
    overrides.prompter = &prompter;
    overrides.platformActions = &platform;
    return std::make_unique<qm::AppContainer>(overrides);
}

QCoro::Task<int> run(QString folder) {
    qm::AppEnvironment::instance().load(QStringLiteral("APP_ENV=develop\nAPP_NAME=Quillmere\n"));
    QuietPrompter prompter;
    QuietPlatform platform;
    std::unique_ptr<qm::AppContainer> container = guestContainer(folder, prompter, platform);
    co_await container->database()->open();

    // The router's part: the editor the route makes, shown; a later share replaces an untouched one.
    std::unique_ptr<qm::LinkEditorViewModel> editor;
    qm::ShareIntakeEditorHost editors;
    editors.currentLocation = [&editor] { return editor ? QStringLiteral("/link/new") : QStringLiteral("/"); };
    editors.popTop = [&editor] { editor.reset(); };
    qm::AppContainer* const app = container.get();
    editors.openEditor = [&editor, app](const qm::PendingAddLinkPrefill& prefill) {
        editor.reset(qm::makeLinkEditor(*app, std::nullopt, prefill));
        editor->shownOnScreen();
    };
    // The host side first, as the program starts it; then the intake listens on its channels.
    const QString serverPath = folder + QStringLiteral("/quillmere-probe.host");
    auto host = std::make_unique<RunningHost>(serverPath, folder + QStringLiteral("/pending-shares"));
    int failures = 0;
    if (!host->isPrimary()) {
        std::fprintf(stderr, "the running instance did not take the single-instance socket\n");
        co_return 1;
    }
    container->shareIntake().setEditorHost(std::move(editors));
    container->shareIntake().start();
    const qm::LinkListWatch saved = container->linkRepository().watchAllLinks(qm::kGuestUserId, {});

    for (int round = 0; round < kRounds; ++round) {
        // A fresh text every round, as each start of the program brings its own argument.
        const QString address = QStringLiteral("https://localhost/handed/") + QString::number(round) +
                                QStringLiteral("?from=second-start&n=") + QString::number(round * 7);
        {
            SingleInstance second(serverPath);
            if (second.claimOrForward({OpenRequest{OpenRequest::Kind::Url, address}}) !=
                SingleInstance::Role::Forwarded) {
                std::fprintf(stderr, "round %d: the second start did not hand its address over\n", round);
                ++failures;
                continue;
            }
        }
        if (!until([&] { return editor && editor->url() == address; }, 60000)) {
            std::fprintf(stderr, "round %d: no editor opened with the handed address\n", round);
            ++failures;
            continue;
        }
        // The host check answers (not public) while the editor stays open; deferred deletions run meanwhile.
        drainEvents(300);
        if (!until([&] { return !editor->isBusy(); }, 60000)) {
            std::fprintf(stderr, "round %d: the editor stayed busy\n", round);
            ++failures;
            continue;
        }
        editor->save();
        const bool stored = until(
            [&] {
                if (!saved->hasValue())
                    return false;
                for (const qm::LinkEntity& link : saved->current())
                    if (link.url() == address)
                        return true;
                return false;
            },
            60000);
        if (!stored) {
            std::fprintf(stderr, "round %d: the handed address was not stored\n", round);
            ++failures;
        }
        until([&] { return !editor || !editor->isBusy(); }, 60000);
        editor.reset();
        drainEvents(50);
    }
    if (saved->hasValue() && saved->current().size() != kRounds) {
        std::fprintf(stderr, "%d links stored for %d handed addresses\n", int(saved->current().size()), kRounds);
        ++failures;
    }
    editor.reset();
    host.reset();
    co_await container->dispose();
    container.reset();
    qm::AppEnvironment::instance().clear();
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    return qmprobe::runProbe(argc, argv, "hand-over probe", kRounds, [](QString folder) { return run(std::move(folder)); },
                             qmprobe::ProbeApp::gui);
}
