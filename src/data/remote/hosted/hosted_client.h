#pragma once

#include "core/network/access_token_source.h"
#include "data/remote/hosted/hosted_http.h"
#include "data/remote/hosted/hosted_table_stream.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace qm {

class Clock;
class HostedAuthClient;
class HostedFunctionsClient;
class SecureStorageService;

// The hosted backend's client: authentication (session, refresh, sign-in, identities), server functions and
// realtime table streams over one transport that sends the anonymous key with every call. It is the
// access-token source of the API clients.
class HostedClient : public QObject, public AccessTokenSource {
    Q_OBJECT
public:
    struct Config {
        QString url;
        QString anonKey;
        QString callbackUrl; // "<bundle id>://login-callback"
        bool autoRefresh = true;
    };

    // Throws ConfigurationError "SUPABASE_URL and SUPABASE_ANON_KEY are required." when either is empty.
    static void validate(const Config& config);

    // Validates first; `http` replaces the network transport (tests).
    HostedClient(Config config, SecureStorageService& storage, Clock& clock,
                 std::unique_ptr<HostedHttp> http = {}, QObject* parent = nullptr);
    ~HostedClient() override;

    // Restores the stored session; never touches the network.
    QCoro::Task<void> start();

    HostedAuthClient& auth() { return *m_auth; }
    HostedFunctionsClient& functions() { return *m_functions; }
    const Config& config() const { return m_config; }

    // The current access token, refreshed first when expired; absent when signed out or the refresh failed.
    QCoro::Task<std::optional<QString>> accessToken();

    // AccessTokenSource: the session as the API clients see it, and its (shared) refresh.
    std::optional<AccessTokenSnapshot> currentSession() const override;
    QCoro::Task<void> refreshSession() override;

    // A stream of the rows of `spec`, not started; a token refresh reaches its channel.
    std::unique_ptr<HostedTableStream> streamTable(TableStreamSpec spec,
                                                   HostedTableStream::Options options = {});

private:
    Config m_config;
    Clock& m_clock;
    std::unique_ptr<HostedHttp> m_http;
    std::unique_ptr<HostedAuthClient> m_auth;
    std::unique_ptr<HostedFunctionsClient> m_functions;
};

} // namespace qm
