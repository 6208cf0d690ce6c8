#include "data/remote/hosted/hosted_client.h"

#include "core/config/app_environment.h"
#include "core/utils/clock.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_functions_client.h"
#include "data/remote/hosted/hosted_http.h"

namespace qm {

void HostedClient::validate(const Config& config) {
    if (config.url.trimmed().isEmpty() || config.anonKey.trimmed().isEmpty())
        throw ConfigurationError("SUPABASE_URL and SUPABASE_ANON_KEY are required.");
}

namespace {
const HostedClient::Config& validated(const HostedClient::Config& config) {
    HostedClient::validate(config);
    return config;
}
} // namespace

HostedClient::HostedClient(Config config, SecureStorageService& storage, Clock& clock,
                           std::unique_ptr<HostedHttp> http, QObject* parent)
    : QObject(parent), m_config(validated(config)), m_clock(clock),
      m_http(http ? std::move(http) : std::make_unique<HostedHttp>(m_config.anonKey, clock)) {
    HostedAuthClient::Options options;
    options.baseUrl = QUrl(m_config.url);
    options.callbackUrl = QUrl(m_config.callbackUrl);
    options.autoRefresh = m_config.autoRefresh;
    m_auth = std::make_unique<HostedAuthClient>(options, *m_http, storage, clock);
    m_functions = std::make_unique<HostedFunctionsClient>(QUrl(m_config.url), *m_http,
                                                          [this] { return accessToken(); });
}

HostedClient::~HostedClient() = default;

QCoro::Task<void> HostedClient::start() {
    co_await m_auth->restoreSession();
}

QCoro::Task<std::optional<QString>> HostedClient::accessToken() {
    return m_auth->accessToken();
}

std::optional<AccessTokenSnapshot> HostedClient::currentSession() const {
    const std::optional<HostedSession>& session = m_auth->currentSession();
    if (!session)
        return std::nullopt;
    AccessTokenSnapshot snapshot;
    snapshot.accessToken = session->accessToken;
    snapshot.isExpired = session->isExpired(m_clock.now());
    snapshot.hasRefreshToken = !session->refreshToken.isEmpty();
    if (session->expiresAt)
        snapshot.expiresAt = QDateTime::fromSecsSinceEpoch(*session->expiresAt, Qt::UTC);
    return snapshot;
}

QCoro::Task<void> HostedClient::refreshSession() {
    co_await m_auth->refreshSession();
}

std::unique_ptr<HostedTableStream> HostedClient::streamTable(TableStreamSpec spec,
                                                             HostedTableStream::Options options) {
    auto stream = std::make_unique<HostedTableStream>(
        std::move(spec), QUrl(m_config.url), *m_http, [this] { return accessToken(); }, m_clock, options);
    HostedTableStream* raw = stream.get();
    connect(m_auth.get(), &HostedAuthClient::authStateChanged, raw, [raw](const AuthState& state) {
        if (state.event == AuthChangeEvent::tokenRefreshed && state.session)
            raw->updateAccessToken(state.session->accessToken);
    });
    return stream;
}

} // namespace qm
