#include "app/app_container.h"

#include "app/database_opener.h"
#include "app/route_table.h"
#include "app/router.h"
#include "core/config/app_flavor.h"
#include "core/errors/programming_error.h"
#include "core/routing/auth_state_source.h"
#include "core/routing/pending_invite_source.h"
#include "core/services/app_mode_service.h"
#include "core/services/backend_health_probe.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_keychain.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

namespace qm {

AppContainer::AppContainer(Overrides overrides, FailureObserver observer)
    : m_overrides(std::move(overrides)), m_observer(std::move(observer)) {}

AppContainer::~AppContainer() {
    // Children first: the router listens to the auth state, the application mode to connectivity.
    m_appMode.reset();
    m_connectivity.reset();
    m_router.reset();
    m_authState.reset();
}

AppContainer::FailureObserver AppContainer::loggingObserver() {
    return [](const QString& provider, std::exception_ptr error) {
        AppLogger::error(QStringLiteral("Provider FAILED: ") + provider, QStringLiteral("AppContainer"),
                         {error, {}, {}, QStringLiteral("app")});
    };
}

template <typename Slot, typename Make>
auto& AppContainer::provide(Slot& slot, const char* name, Make&& make) {
    if (!slot) {
        try {
            slot = make();
        } catch (...) {
            if (m_observer)
                m_observer(QString::fromLatin1(name), std::current_exception());
            throw;
        }
    }
    return *slot;
}

Clock& AppContainer::clock() {
    return m_overrides.clock ? *m_overrides.clock : Clock::system();
}

PreferenceStore& AppContainer::preferences() {
    if (!m_overrides.preferences) {
        const auto error = std::make_exception_ptr(
            ProgrammingError("The preference store is opened by start-up and must be given as an override"));
        if (m_observer)
            m_observer(QStringLiteral("PreferenceStore"), error);
        std::rethrow_exception(error);
    }
    return *m_overrides.preferences;
}

DatabaseOpener* AppContainer::database() {
    if (!m_databaseMade && m_overrides.database) {
        provide(m_database, "AppDatabase", [&] {
            AppLogger::log(QStringLiteral("Creating AppDatabase (production)"),
                           QStringLiteral("DatabaseProvider"));
            return m_overrides.database();
        });
        m_databaseMade = true;
    }
    return m_database.get();
}

AuthStateSource& AppContainer::authState() {
    return provide(m_authState, "AuthStateSource", [&]() -> std::unique_ptr<AuthStateSource> {
        if (m_overrides.authState)
            return m_overrides.authState();
        // No hosted-backend session yet: the application runs as the guest.
        return std::make_unique<SettableAuthState>();
    });
}

PendingInviteSource& AppContainer::pendingInvite() {
    return provide(m_pendingInvite, "PendingInviteSource", [&]() -> std::unique_ptr<PendingInviteSource> {
        if (m_overrides.pendingInvite)
            return m_overrides.pendingInvite();
        return std::make_unique<InMemoryPendingInvite>();
    });
}

Router& AppContainer::router() {
    return provide(m_router, "Router", [&] {
        AppLogger::log(QStringLiteral("Creating Router"), QStringLiteral("Router"));
        return std::make_unique<Router>(RouteTable::application(), &authState(), &pendingInvite());
    });
}

std::shared_ptr<UnifiedDeviceService> AppContainer::deviceService() {
    provide(m_deviceService, "UnifiedDeviceService", [&] {
        DatabaseOpener* opener = database();
        return std::make_shared<UnifiedDeviceService>(AppFlavor::apiBaseUrl(),
                                                      SecureStorageKeychain::shared(),
                                                      opener ? opener->appDatabase() : nullptr);
    });
    return m_deviceService;
}

ConnectivityService& AppContainer::connectivityService() {
    return provide(m_connectivity, "ConnectivityService", [&] {
        Clock* limits = &clock();
        auto probe = [base = AppFlavor::apiBaseUrl(), limits] {
            HealthProbeOptions options;
            options.clock = limits;
            return probeQuillmereHealth(base, options);
        };
        ConnectivityService::Options options;
        options.clock = limits;
        auto service = std::make_unique<ConnectivityService>(std::move(probe), options);
        service->installTransportReporter();
        return service;
    });
}

AppModeService& AppContainer::appModeService() {
    return provide(m_appMode, "AppModeService", [&] {
        // The processing queue and the reconciler's catch-up plug in here once they exist.
        return std::make_unique<AppModeService>(connectivityService(), nullptr, nullptr);
    });
}

QCoro::Task<void> AppContainer::dispose() {
    if (m_disposed)
        co_return;
    m_disposed = true;
    if (m_appMode)
        m_appMode->dispose();
    if (m_connectivity)
        m_connectivity->dispose();
    if (m_database) {
        AppLogger::log(QStringLiteral("Closing AppDatabase"), QStringLiteral("DatabaseProvider"));
        try {
            co_await m_database->close();
        } catch (...) {
            AppLogger::error(QStringLiteral("Closing AppDatabase failed"), QStringLiteral("DatabaseProvider"),
                             {std::current_exception(), {}, {}, {}});
        }
    }
}

} // namespace qm
