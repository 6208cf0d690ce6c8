/*
 * Holds the desktop proxy choice (mode, host and port, plus the directives read from the system)
 * and answers which proxy a URL should use. At startup bootstrapQuillmereProxy caps the connect
 * time and runs install(), which installs the factory, loads the stored choice and reads the
 * system proxy. The setters change only the shared in-memory state; save() writes it to the
 * preferences. The system proxy is read again on save, before sign-in and before a health test
 * when the mode is system.
 */
#include "core/network/desktop_proxy.h"

#include "core/config/app_flavor.h"
#include "core/errors/app_exception.h"
#include "core/network/desktop_proxy_factory.h"
#include "core/network/desktop_proxy_health_get.h"
#include "core/network/desktop_proxy_state.h"
#include "core/network/desktop_proxy_system.h"
#include "core/network/http_pipeline.h"
#include "core/storage/preference_store.h"
#include "core/utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>

namespace qm {

namespace {

const QString kModeKey = QStringLiteral("qm_desktop_proxy_mode");
const QString kHostKey = QStringLiteral("qm_desktop_proxy_host");
const QString kPortKey = QStringLiteral("qm_desktop_proxy_port");
// Keys of earlier versions: read when the new key is absent, never written.
const QString kOldModeKey = QStringLiteral("qm_windows_proxy_mode");
const QString kOldHostKey = QStringLiteral("qm_windows_proxy_host");
const QString kOldPortKey = QStringLiteral("qm_windows_proxy_port");

template <typename T, typename Read>
std::optional<T> readEither(Read read, const QString& key, const QString& oldKey) {
    // Only presence counts: a value under the new key wins even when it is empty or not
    // recognised, and the old key is then not read.
    if (std::optional<T> value = read(key))
        return value;
    return read(oldKey);
}

// Fills in only the hooks the caller left empty, so the methods can call them without a check.
// apiBaseUrl has to be settled before readSystemProxy, whose default captures a copy of it.
DesktopProxyOptions withDefaults(DesktopProxyOptions options) {
    if (!options.openPreferences)
        options.openPreferences = [] { return std::make_shared<SettingsPreferenceStore>(); };
    if (!options.apiBaseUrl)
        options.apiBaseUrl = [] { return AppFlavor::apiBaseUrl(); };
    if (!options.readSystemProxy) {
        options.readSystemProxy = [clock = options.clock, limit = options.systemReadLimit,
                                   apiBaseUrl = options.apiBaseUrl]() -> QCoro::Task<SystemProxyDirectives> {
            return readPlatformSystemProxy(apiBaseUrl(), clock, limit);
        };
    }
    if (!options.healthGet)
        options.healthGet = desktopProxyHealthGet;
    return options;
}

QString healthUrl(QString base) {
    // Strips every trailing slash, so a base ending in "/" or "//" still gets exactly one before
    // the path.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/api/v1/health");
}

// The answer as a JSON value. Qt's parser takes only objects and arrays at the top, so a lone value (a text,
// a number) is read inside an array; text that is no JSON at all throws the parser's message.
QJsonValue parseHealthBody(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    QJsonParseError wrappedError;
    // A body of "ok" in quotes parses as a one-item array and gives that text. An empty body gives
    // an empty array and 1,2 gives two items; the size test refuses both.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    // Reports the error of the first parse, whose text is the body as received, not the wrapped
    // copy.
    throw NetworkException(parseError.errorString());
}

} // namespace

DesktopProxy::DesktopProxy(DesktopProxyOptions options)
    : m_options(withDefaults(std::move(options))), m_state(std::make_shared<DesktopProxyState>()) {}

DesktopProxy::~DesktopProxy() = default;

DesktopProxy& DesktopProxy::instance() {
    static DesktopProxy* const proxy = new DesktopProxy(); // lives for the process, like the factory
    return *proxy;
}

Clock& DesktopProxy::clock() const {
    // Without a clock in the options, the system clock is used.
    return m_options.clock ? *m_options.clock : Clock::system();
}

void DesktopProxy::installFactory() {
    // Passes on the shared state object itself, not a copy of the current settings.
    DesktopProxyFactory::install(m_state);
}

bool DesktopProxy::isFactoryInstalled() {
    return DesktopProxyFactory::isInstalled();
}

QCoro::Task<void> DesktopProxy::install() {
    installFactory();
    const std::shared_ptr<PreferenceStore> preferences = m_options.openPreferences();
    const auto readString = [&preferences](const QString& key) { return preferences->getString(key); };
    const auto readInt = [&preferences](const QString& key) { return preferences->getInt(key); };
    const std::optional<QString> modeName = readEither<QString>(readString, kModeKey, kOldModeKey);
    // A missing or unknown mode name both end as system mode.
    const DesktopProxyMode mode =
        desktopProxyModeFromName(modeName.value_or(QString())).value_or(DesktopProxyMode::system);
    const QString host = readEither<QString>(readString, kHostKey, kOldHostKey).value_or(QString());
    const int port = readEither<int>(readInt, kPortKey, kOldPortKey).value_or(8080);
    // Mode, host and port are set in one update, after all of them have been read.
    m_state->update([&](DesktopProxySettings& settings) {
        settings.mode = mode;
        settings.host = host;
        settings.port = port;
    });
    // Read in every mode, so the directives are already there if the user later switches to
    // system.
    co_await refreshSystemProxy();
}

QString DesktopProxy::findProxy(const QUrl& url) const {
    return m_state->settings()->directiveFor(url);
}

QCoro::Task<void> DesktopProxy::refreshSystemProxy() {
    const SystemProxyDirectives directives = co_await m_options.readSystemProxy();
    // Touches only the system field after the wait, so a mode, host or port set meanwhile is kept.
    m_state->update([&directives](DesktopProxySettings& settings) { settings.system = directives; });
}

QCoro::Task<void> DesktopProxy::save() {
    const std::shared_ptr<const DesktopProxySettings> settings = m_state->settings();
    const std::shared_ptr<PreferenceStore> preferences = m_options.openPreferences();
    // Written under the new keys only; from then on readEither finds these and ignores the old
    // ones.
    preferences->setString(kModeKey, desktopProxyModeName(settings->mode));
    preferences->setString(kHostKey, settings->host);
    preferences->setInt(kPortKey, settings->port);
    // The choice is stored before the wait below, so a failing system proxy read does not lose it.
    preferences->sync();
    if (settings->mode == DesktopProxyMode::system)
        co_await refreshSystemProxy();
}

QCoro::Task<void> DesktopProxy::prepareForSignIn() {
    // Lets sign-in work without an earlier install(); in that case the stored mode, host and port
    // are not loaded here.
    if (!isFactoryInstalled())
        installFactory();
    if (mode() == DesktopProxyMode::system)
        co_await refreshSystemProxy();
}

QCoro::Task<void> DesktopProxy::testHealth() {
    // Refreshed before the route is chosen below, so the test uses the system's present proxy and
    // not the one read at startup.
    if (mode() == DesktopProxyMode::system)
        co_await refreshSystemProxy();
    const QUrl url(healthUrl(m_options.apiBaseUrl()));
    DesktopProxyHealthLimits limits{m_options.healthConnectLimit, m_options.healthReceiveLimit, &clock()};
    // The test goes through the chosen proxy itself, whatever address the API has.
    limits.route = m_state->settings()->directiveForTest(url);
    const DesktopProxyHealthAnswer answer = co_await m_options.healthGet(url, limits);
    // Only 200 passes; another success status such as 204 fails too.
    if (answer.status != 200)
        throw HttpException(QStringLiteral("HTTP ") + QString::number(answer.status));
    // Valid JSON is not enough: an array or a lone text parses but is refused. This catches an
    // answer of 200 that does not have the expected form.
    if (!parseHealthBody(answer.body).isObject())
        throw NetworkException(QStringLiteral("Health response was not a JSON object"));
}

DesktopProxyMode DesktopProxy::mode() const {
    return m_state->settings()->mode;
}

QString DesktopProxy::host() const {
    return m_state->settings()->host;
}

int DesktopProxy::port() const {
    return m_state->settings()->port;
}

// Takes effect in memory at once, as do setHost and setPort. None of them reads the system proxy
// or stores anything; save() does both, the read only in system mode.
void DesktopProxy::setMode(DesktopProxyMode mode) {
    m_state->update([mode](DesktopProxySettings& settings) { settings.mode = mode; });
}

void DesktopProxy::setHost(const QString& host) {
    m_state->update([&host](DesktopProxySettings& settings) { settings.host = host; });
}

void DesktopProxy::setPort(int port) {
    m_state->update([port](DesktopProxySettings& settings) { settings.port = port; });
}

QCoro::Task<void> bootstrapQuillmereProxy() {
    // Every HTTP client of the process connects within the proxy hook's limit, whatever its own options say.
    HttpPipeline::setConnectTimeoutCap(DesktopProxy::connectTimeout);
    co_await DesktopProxy::instance().install();
}

} // namespace qm
