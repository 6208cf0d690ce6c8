#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

namespace qm {

class AuthCallbackRouter;
class Clock;
class HostedClient;
class SecureStorageService;

// The start of the hosted backend's client and access to the started client, process-wide. Starting reads
// the stored session only; it never waits on the network. The started client listens on the app-links
// channel for its sign-in callbacks.
class SupabaseClientService {
public:
    struct Config {
        QString url;
        QString anonKey;
        QString callbackUrl;
    };

    // The flavour's project URL, anonymous key and sign-in callback address.
    static Config flavorConfig();

    // Fails with ConfigurationError "SUPABASE_URL and SUPABASE_ANON_KEY are required." when either is empty,
    // before anything is made. Once a client is started, later calls keep it.
    static QCoro::Task<void> initialize(Config config, std::shared_ptr<SecureStorageService> storage,
                                        Clock& clock);

    static bool isInitialized();
    // The started client; ProgrammingError before initialize() succeeded.
    static HostedClient& client();

    // The listener of the app-links channel that completes browser sign-ins; other links are handed to the
    // handler set on it. ProgrammingError before initialize() succeeded.
    static AuthCallbackRouter& callbackRouter();

    // Drops the started client (tests).
    static void reset();
};

} // namespace qm
