/*
 * Gathers what the settings show: version, environment, connectivity and link counts, with the
 * backend version added later. A build takes a new epoch, and results that return after a newer
 * build or a disposal are dropped. The data is published as a whole, then the backend version is
 * fetched separately, so a slow or failing server does not hold up the rest. A change of the
 * current user starts a new build.
 */
#include "presentation/state/settings.h"

#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/services/app_mode_service.h"
#include "core/services/backend_version_service.h"
#include "core/services/connectivity_service.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/link_repository.h"
#include "presentation/state/app_update_service.h"
#include "presentation/state/current_user.h"

#include <QCoreApplication>
#include <QPointer>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("SettingsProvider");

// A key absent from the stats counts as 0.
int countOf(const ProcessingStats& stats, QLatin1String key) {
    for (const auto& [name, count] : stats) {
        if (name == key)
            return count;
    }
    return 0;
}

std::optional<QString> configuredApiBase() {
    const AppEnvironment& env = AppEnvironment::instance();
    if (!env.isLoaded())
        return std::nullopt;
    // A value of blanks only trims to nothing and counts as not configured, just like an
    // environment that was not loaded.
    const QString value = env.find(QStringLiteral("API_BASE_URL")).value_or(QString()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

Settings::Installation Settings::Installation::current(QString buildNumber) {
    return Installation{QCoreApplication::applicationVersion(), std::move(buildNumber),
                        AppFlavor::environment(), configuredApiBase()};
}

Settings::BackendVersionFetch Settings::backendVersionFetch(Clock* clock) {
    return [clock](QString apiBaseUrl) -> QCoro::Task<std::optional<QString>> {
        BackendVersionService::Options options;
        options.clock = clock;
        // The service lives in the coroutine frame, so it lasts until the fetch ends. The clock is
        // held as a plain pointer and must outlive the returned function.
        const BackendVersionService service(BackendVersionService::buildHealthUrl(apiBaseUrl), options);
        co_return co_await service.fetchVersion();
    };
}

Settings::Settings(Collaborators collaborators, QObject* parent)
    : QObject(parent), m(std::move(collaborators)) {
    // The constructor only connects and loads nothing itself. The task is dropped here, but the
    // coroutine runs on and keeps its errors in m_error.
    connect(&m.user, &CurrentUser::changed, this, [this] { build(); });
}

Settings::~Settings() = default;

void Settings::dispose() {
    m_disposed = true;
    // Moves past the epoch that builds and fetches in flight are holding, so their results no
    // longer match.
    ++m_epoch;
}

QCoro::Task<void> Settings::build() {
    QPointer<Settings> self(this);
    // Raised before the first wait, so of two overlapping builds only the later one publishes.
    const quint64 epoch = ++m_epoch;
    if (m_disposed)
        co_return;
    // The previous m_data stays in place while loading; only success replaces it and only failure
    // clears it.
    m_status = Status::loading;
    Q_EMIT changed();
    ConnectivityService& connectivity = m.connectivity;
    LinkRepository& links = m.links;
    try {
        SettingsData value;
        const Installation& installation = m.installation;
        value.versionText =
            AppUpdateService::resolveCurrentVersion(installation.packageVersion, installation.buildNumber);
        value.environmentName = installation.environmentName;
        co_await connectivity.checkConnectivity();
        if (!self || !isCurrent(epoch))
            co_return;
        value.isConnected = connectivity.isOnline();
        value.apiBaseAddress = m.installation.apiBaseUrl.value_or(SettingsData::kNotConfigured);
        const ProcessingStats stats = co_await links.getProcessingStats(m.user.idOrGuest());
        if (!self || !isCurrent(epoch))
            co_return;
        value.linksTotal = countOf(stats, QLatin1String("total"));
        value.linksPrivateUnprocessed = countOf(stats, QLatin1String("private_not_processed"));
        value.linksProcessed = countOf(stats, QLatin1String("processed"));
        value.linksPending = countOf(stats, QLatin1String("pending"));
        value.linksFailed = countOf(stats, QLatin1String("failed"));
        // Assigned only when all values are collected, so observers do not see a half-filled
        // result.
        m_data = value;
        m_error = nullptr;
        m_status = Status::data;
        Q_EMIT changed();
        // "Not configured" is a label, never an address to ask.
        if (value.isConnected && m.appMode && m.appMode() == AppMode::online && m.installation.apiBaseUrl)
            fetchBackendVersion(epoch, *m.installation.apiBaseUrl);
    } catch (...) {
        if (!self || !isCurrent(epoch))
            co_return;
        m_data.reset();
        m_error = std::current_exception();
        m_status = Status::error;
        Q_EMIT changed();
    }
}

QCoro::Task<void> Settings::refreshBackendVersion() {
    // With nothing to refresh, the caller gets a task that is already finished and can await it
    // like any other.
    if (m_disposed || m_status != Status::data || !m_data || !m_data->isConnected ||
        !m.installation.apiBaseUrl)
        return []() -> QCoro::Task<void> { co_return; }();
    return fetchBackendVersion(m_epoch, *m.installation.apiBaseUrl);
}

QCoro::Task<void> Settings::fetchBackendVersion(quint64 epoch, QString apiBaseUrl) {
    QPointer<Settings> self(this);
    // The copy keeps the function and its captures alive while the fetch is suspended, even if
    // this object goes away.
    const BackendVersionFetch fetch = m.fetchBackendVersion;
    if (!fetch)
        co_return;
    try {
        const std::optional<QString> version = co_await fetch(apiBaseUrl);
        // A fetch without a version leaves the shown data as it is.
        if (!self || !isCurrent(epoch) || !version || !m_data)
            co_return;
        m_data = m_data->copyWith(version);
        Q_EMIT changed();
    } catch (const std::exception& error) {
        if (!self || !isCurrent(epoch))
            co_return;
        // Only logged: the rest of the settings data stays valid, and the status stays as it was.
        AppLogger::log(QStringLiteral("Failed to fetch backend version: ") + QString::fromUtf8(error.what()),
                       kLogTag);
    }
}

} // namespace qm
