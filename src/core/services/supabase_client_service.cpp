/*
 * Holds the process's one hosted-backend client together with the parts it works with.
 * initialize() checks the configuration, builds the parts in order of dependency, publishes them
 * through g_started and then starts the client. client() and callbackRouter() throw while that
 * pointer is null.
 */
#include "core/services/supabase_client_service.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/config/app_flavor.h"
#include "core/errors/programming_error.h"
#include "core/services/secure_storage_service.h"
#include "data/remote/hosted/auth_callback_router.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"

namespace qm {

namespace {
// The member order matters: members are destroyed last to first, so the router goes before the
// client whose auth() it was given, and the client before the storage it was built on.
struct Started {
    std::shared_ptr<SecureStorageService> storage;
    std::unique_ptr<HostedClient> client;
    std::unique_ptr<AuthCallbackRouter> callbacks;
};
// Lives for the process once started, like the client library it stands for.
Started* g_started = nullptr;
} // namespace

SupabaseClientService::Config SupabaseClientService::flavorConfig() {
    return Config{AppFlavor::supabaseUrl(), AppFlavor::supabaseAnonKey(), AppFlavor::authCallbackUrl()};
}

QCoro::Task<void> SupabaseClientService::initialize(Config config,
                                                    std::shared_ptr<SecureStorageService> storage,
                                                    Clock& clock) {
    HostedClient::Config clientConfig{config.url, config.anonKey, config.callbackUrl};
    // Checked before the early return, so a bad configuration fails even when a client is already
    // started.
    HostedClient::validate(clientConfig);
    if (g_started)
        co_return;
    if (!storage)
        throw ProgrammingError("SupabaseClientService::initialize needs a secure store");
    auto started = std::make_unique<Started>();
    started->storage = std::move(storage);
    started->client = std::make_unique<HostedClient>(std::move(clientConfig), *started->storage, clock);
    HostedClient* client = started->client.get();
    started->callbacks = std::make_unique<AuthCallbackRouter>(
        client->auth(), ChannelRegistry::instance().eventChannel(appLinksEventChannelName()));
    // Published before the wait, so a second initialize() that arrives during start() returns
    // early and builds no second client.
    g_started = started.release();
    co_await client->start();
}

AuthCallbackRouter& SupabaseClientService::callbackRouter() {
    client();
    return *g_started->callbacks;
}

bool SupabaseClientService::isInitialized() {
    return g_started != nullptr;
}

HostedClient& SupabaseClientService::client() {
    if (!g_started)
        throw ProgrammingError("The hosted-backend client is used before SupabaseClientService::initialize");
    return *g_started->client;
}

// The pointer is cleared before the delete, so isInitialized() is already false while the parts
// are destroyed. References taken from client() or callbackRouter() dangle afterwards.
void SupabaseClientService::reset() {
    delete std::exchange(g_started, nullptr);
}

} // namespace qm
