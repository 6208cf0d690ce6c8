/*
 * Runs start-up, retry and shutdown of the application and gives QML the resulting state. Hooks
 * supply the replaceable work, makeSteps arranges it as steps for m_sequence, and runStartup
 * awaits the outcome. A run builds its services in m_candidate; they become m_container only when
 * the run is ready, and are disposed of when it fails. So router() is null until a run has
 * succeeded, and again after shutdown. One shared instance serves both C++ and QML.
 */
#include "app/app_shell.h"

#include "app/app_backend_services.h"
#include "app/app_database_opener.h"
#include "app/database_opener.h"
#include "app/router.h"
#include "app/screen_singletons.h"
#include "app/server_appearance_listener.h"
#include "app/theme/theme.h"
#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/config/define_table.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/desktop_proxy.h"
#include "core/sentry/sentry_setup.h"
#include "core/services/app_mode_service.h"
#include "core/services/secure_storage_keychain.h"
#include "core/services/supabase_client_service.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/display_text.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/sync_engine.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "core/services/connectivity_service.h"
#include "core/utils/qml_factory_singleton.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QLocale>
#include <QPointer>

namespace qm {

namespace {
bool g_splashShown = false; // once per process, across Retry
const QString kSplashOverlay =
    QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/splash/AnimatedSplashOverlay.qml");
} // namespace

// The hooks of the real program. Each is a plain function object, so another set can be passed to
// the constructor and the start-up order stays the same.
AppShell::Hooks AppShell::defaultHooks() {
    Hooks hooks;
    hooks.restoreDiagnosticLog = [] { LocalDevDiagLog::instance().restore(); };
    hooks.container.database = [] { return AppDatabaseOpener::production(Clock::system()); };
    hooks.initCrashReporting = []() -> QCoro::Task<void> {
        co_await initSentry(SentryConfig{AppFlavor::sentryDsn(), AppFlavor::environment(),
                                         AppFlavor::isProduction(), DefineTable::traceHosts()});
    };
    hooks.crashReportingEnabled = [] { return isSentryEnabled(); };
    hooks.installProxy = [] { return bootstrapQuillmereProxy(); };
    hooks.openPreferences = []() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        co_return std::make_shared<SettingsPreferenceStore>();
    };
    hooks.initBackend = []() -> QCoro::Task<void> {
        // The hosted-backend client starts from the stored session only; it never waits on the network.
        co_await SupabaseClientService::initialize(SupabaseClientService::flavorConfig(),
                                                   SecureStorageKeychain::shared(), Clock::system());
    };
    hooks.bindTitleEditLock = [](PreferenceStore& store) { TitleEditLock::shared().bind(store); };
    hooks.ensureDevice = []() -> QCoro::Task<void> {
        // An instance of its own: every device service of the process shares the id it sets.
        UnifiedDeviceService device(AppFlavor::apiBaseUrl(), SecureStorageKeychain::shared());
        co_await device.ensureInstallationReady(true);
    };
    // Runs once the container has become the current one. The accessors whose result is dropped
    // are called for their effect alone. Without a backend or a database only appModeService() is
    // touched.
    hooks.startServices = [](AppContainer& container) {
        container.appModeService();
        // A return of connectivity syncs the signed-in user's workspaces while automatic sync is on.
        if (container.hasBackend() && container.database()) {
            // Through the trigger, so the user's automatic-sync setting decides.
            container.syncTrigger().followReconnects(container.connectivityService());
            container.settingsAutoGates();
            // The user's settings follow the account; stored links are checked now and then.
            container.userSettings();
            container.linkHealthScheduler();
            // From now on every change of user runs its sequence.
            container.authMigration().start();
        }
    };
    return hooks;
}

// The region is appended only when the resolved tag has one: language "pt" with region "BR" gives
// "pt_BR", while a bare "de" stays "de".
QLocale AppShell::interfaceLocaleFor(const LocaleTag& device) {
    const LocaleTag tag = resolveSupportedLocale(device, supportedInterfaceLocales());
    return QLocale(tag.region.isEmpty() ? tag.language : tag.language + QLatin1Char('_') + tag.region);
}

// makeSteps() reads m_hooks, so m_hooks must be declared ahead of m_sequence in the class. The
// steps copy several hooks here, and a later change to m_hooks would not reach those copies.
AppShell::AppShell(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)),
      m_sequence(makeSteps(), m_hooks.clock ? *m_hooks.clock : Clock::system(), m_hooks.limits) {
    // The failure texts are looked up in the current catalogue on each call, so a new catalogue
    // only needs this signal to make readers fetch them again.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &AppShell::textsChanged);
    installScreenSingletons();
}

AppShell::~AppShell() = default;

namespace {
AppShell* g_instance = nullptr; // lives for the process once made
} // namespace

AppShell& AppShell::instance() {
    if (!g_instance)
        g_instance = new AppShell(AppShell::defaultHooks());
    return *g_instance;
}

// Replaces the shared pointer without deleting the previous shell, which stays with whoever holds
// it. After null, the next instance() builds a shell with the default hooks.
void AppShell::setInstance(AppShell* shell) {
    g_instance = shell;
}

QM_QML_FACTORY_SINGLETON(AppShell);

AppShell* AppShell::create(QQmlEngine*, QJSEngine*) {
    AppShell* shell = &instance();
    // Without this the QML engine could take the shell for its own and delete it, while g_instance
    // still points to it.
    QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
    return shell;
}

StartupSteps AppShell::makeSteps() {
    StartupSteps steps;
    steps.loadEnvironment = [this] {
        LocalDevDiagLog::installLoggerSink();
        loadEnvironment(m_hooks.environment, AppEnvironment::instance());
    };
    steps.restoreDiagnosticLog = m_hooks.restoreDiagnosticLog;
    steps.initCrashReporting = m_hooks.initCrashReporting;
    steps.crashReportingEnabled = m_hooks.crashReportingEnabled;
    steps.environmentName = &AppFlavor::environment;
    steps.installProxy = m_hooks.installProxy;
    steps.openPreferences = m_hooks.openPreferences;
    steps.initBackend = m_hooks.initBackend;
    steps.preferencesReady = [this](std::shared_ptr<PreferenceStore> store) {
        // Works on a copy, so each attempt, a retry included, starts from the same overrides and
        // adds its own preference store.
        AppContainer::Overrides overrides = m_hooks.container;
        overrides.preferences = std::move(store);
        // A clock set for the container wins over the shell's; if neither is set, the override
        // stays empty.
        if (!overrides.clock)
            overrides.clock = m_hooks.clock;
        m_candidate = std::make_unique<AppContainer>(std::move(overrides));
    };
    // A container without a database makes this step finish at once. A failure to open leaves as
    // an exception for the sequence that awaits the step.
    steps.openDatabase = [this]() -> QCoro::Task<void> {
        if (DatabaseOpener* db = m_candidate ? m_candidate->database() : nullptr)
            co_await db->open();
    };
    steps.bindTitleEditLock = m_hooks.bindTitleEditLock;
    steps.ensureDevice = m_hooks.ensureDevice;
    return steps;
}

Router* AppShell::router() const {
    return m_container ? &m_container->router() : nullptr;
}
QString AppShell::appName() const {
    return AppFlavor::appName();
}
QString AppShell::environmentLabel() const {
    return AppFlavor::environmentLabel();
}
QString AppShell::failureTitle() const {
    return L10n::instance().current().startupFailedTitle();
}
QString AppShell::failureBody() const {
    return L10n::instance().current().startupFailedBody();
}
QString AppShell::retryLabel() const {
    return L10n::instance().current().retryButton();
}
QString AppShell::fallbackErrorText() const {
    // Not localized on purpose: it must show even when the catalogue is what failed.
    return QStringLiteral("Something went wrong");
}
bool AppShell::splashShown() const {
    return g_splashShown;
}

// Emits only on a real change, so setting the same value twice notifies once.
void AppShell::setSplashShown(bool shown) {
    if (g_splashShown == shown)
        return;
    g_splashShown = shown;
    Q_EMIT splashShownChanged();
}

QUrl AppShell::splashOverlay() const {
    const QUrl url(kSplashOverlay);
    // QFile wants resource paths in the ":/" form, so "qrc:/qt/qml/..." is checked as
    // ":/qt/qml/...". An overlay that is not in the resources gives an empty URL.
    return QFile::exists(QLatin1Char(':') + url.path()) ? url : QUrl();
}

// Only the first call has an effect, so a host may start early and the root view may call it
// again. Further attempts go through retry().
void AppShell::start() {
    if (m_started)
        return;
    m_started = true;
    // Until the language setting drives it, the interface (the failure screen included) follows the system.
    L10n::instance().setLocale(interfaceLocaleFor(deviceLocale()));
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // waitFor blocks until the container is disposed of, since the process would otherwise end
        // halfway through. The diagnostic log finishes last, so that lines written during disposal
        // are included.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            QCoro::waitFor(shutdown());
            LocalDevDiagLog::instance().finishWrites();
        });
    }
    // The returned task is not awaited: QCoro tasks start at once and carry on when the handle is
    // dropped.
    runStartup();
}

// Needs m_container, so it is called only after the candidate has been moved there. The starting
// theme is already set by runStartup; the theme connection handles later changes.
void AppShell::followDisplayPreferences() {
    // The theme and the interface language follow the display preferences from now on, so a choice on the
    // settings screen shows at once.
    DisplayPreferences* display = nullptr;
    try {
        display = &m_container->displayPreferences();
    } catch (...) {
        return; // the container has reported it; the system's choices stay
    }
    const auto applyTheme = [display] {
        Theme::instance().setMode(Theme::modeFromPreference(int(display->themeMode())));
    };
    const auto applyLanguage = [display] {
        // Runs as a slot, and Qt does not support exceptions passing through signal delivery, so a
        // failure ends here as a log entry and the previous language stays.
        try {
            L10n::instance().setLocale(display->locale().value_or(interfaceLocaleFor(deviceLocale())));
        } catch (...) {
            AppLogger::error(QStringLiteral("Interface language not applied"), QStringLiteral("AppShell"),
                             {std::current_exception(), {}, {}, {}});
        }
    };
    connect(display, &DisplayPreferences::themeModeChanged, this, applyTheme);
    connect(display, &DisplayPreferences::languageChanged, this, applyLanguage);
    // For the system language start() has already set the locale, so only an explicit choice is
    // applied now.
    if (display->language() != AppLanguage::system)
        applyLanguage();
    // The appearance chosen on another device arrives with the user's settings (signed-in side only).
    if (m_container->hasBackend()) {
        try {
            // The shell is the parent and deletes the listener; no other pointer to it is kept.
            new ServerAppearanceListener(m_container->userSettings(), *display, this);
        } catch (...) {
            // The container has reported it; the device's own choices stay.
        }
    }
}

void AppShell::retry() {
    if (isRunning()) {
        AppLogger::log(QStringLiteral("Retry pressed while start-up is running; ignored"),
                       QStringLiteral("Main"));
        return;
    }
    runStartup();
}

// Carries one attempt from the first step to its published status. The outcome is either ignored,
// with no state touched, or ready, or failed; only the failed case leaves the switch and reaches
// the disposal at the end.
QCoro::Task<void> AppShell::runStartup() {
    if (isRunning())
        co_return;
    // The shell can be destroyed while the run is suspended. After the await, members may be used
    // only if this pointer is still set.
    QPointer<AppShell> self(this);
    // The task begins running here, before the signal, so listeners that ask isRunning() do so
    // with the run already under way.
    QCoro::Task<StartupOutcome> run = m_sequence.run();
    Q_EMIT runningChanged();
    const StartupOutcome outcome = co_await std::move(run);
    if (!self)
        co_return;
    Q_EMIT runningChanged();
    switch (outcome.kind) {
    case StartupOutcome::Kind::Ignored:
        co_return;
    case StartupOutcome::Kind::Ready: {
        // Must come before the service start and the display preferences, which work on
        // m_container. statusChanged is emitted last, so whoever reacts to Ready finds router(),
        // theme and language in place.
        m_container = std::move(m_candidate);
        if (m_hooks.startServices)
            m_hooks.startServices(*m_container);
        // A missing entry counts as 0, which modeFromPreference translates like a stored value.
        const std::optional<int> mode = outcome.preferences->getInt(QStringLiteral("themeMode"));
        Theme::instance().setMode(Theme::modeFromPreference(mode.value_or(0)));
        followDisplayPreferences();
        m_failure = {};
        m_status = Status::Ready;
        Q_EMIT statusChanged();
        co_return;
    }
    case StartupOutcome::Kind::Failed:
        // The failure is published before the disposal below, so the failure screen does not wait
        // for services to close.
        m_failure = outcome.failure;
        m_status = Status::Failed;
        Q_EMIT statusChanged();
        break;
    }
    // The failed run's services go with it.
    if (std::unique_ptr<AppContainer> candidate = std::move(m_candidate))
        co_await candidate->dispose();
}

// Moving the container out first makes a second call do nothing.
QCoro::Task<void> AppShell::shutdown() {
    if (std::unique_ptr<AppContainer> container = std::move(m_container)) {
        // Emitted while the services still exist, so listeners can let go of them: router()
        // already returns null, though m_status keeps its value.
        Q_EMIT statusChanged();
        co_await container->dispose();
    }
}

} // namespace qm
