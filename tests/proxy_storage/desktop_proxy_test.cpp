/*
 * Drives DesktopProxy with the fixture's doubles: a preference file under the temporary root, a
 * counted system reader and a fake clock. Setters change the proxy in memory and findProxy()
 * answers from there, while save() writes the settings to the file and, in system mode, reads the
 * system proxy again. The health tests send a real request to a CannedHttpServer and look at the
 * exception thrown or at the request line that arrived. The application proxy factory is shared by
 * the whole process, so the fixture removes it after each test.
 */
#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/network/desktop_proxy.h"
#include "core/storage/preference_store.h"
#include "proxy_storage/canned_http_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using proxytest::CannedHttpServer;

namespace {

// The lambdas from options() read the fixture's fields when they are called, so a test can change
// system or apiBaseUrl after the proxy was built. They hold a pointer to the fixture, so a proxy
// must not outlive it; each test keeps its proxy as a local.
class DesktopProxyTest : public ::testing::Test {
protected:
    // Runs after the test's own proxy is gone. Without it, the factory of one test could still
    // route the connections of the next.
    void TearDown() override { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }

    QString preferencesPath() const { return qmtest::tempRoot() + QStringLiteral("/prefs.ini"); }

    // Opens another store object over the same path at each call, so a check does not go through
    // the object that the proxy uses.
    std::shared_ptr<PreferenceStore> preferences() const {
        return std::make_shared<SettingsPreferenceStore>(preferencesPath());
    }

    DesktopProxyOptions options() {
        DesktopProxyOptions o;
        o.clock = &clock;
        // The path is copied into the lambda, so opening the preferences does not depend on the
        // fixture.
        const QString path = preferencesPath();
        o.openPreferences = [path] { return std::make_shared<SettingsPreferenceStore>(path); };
        // A coroutine lambda keeps its captures in the closure object and not in the coroutine's
        // frame. This one never suspends before it has used them, so it needs the closure only
        // during the call. An await added above these lines would change that.
        o.readSystemProxy = [this]() -> QCoro::Task<SystemProxyDirectives> {
            ++systemReads;
            co_return system;
        };
        o.apiBaseUrl = [this] { return apiBaseUrl; };
        return o;
    }

    qmtest::FakeClock clock;
    SystemProxyDirectives system;
    int systemReads = 0;
    QString apiBaseUrl = QStringLiteral("https://api.example.com");
};

// Only an HttpClientException becomes a kind. A run without a failure gives nullopt, and another
// exception type passes through to the test, so a comparison with an expected kind fails in both
// cases.
std::optional<HttpClientException::Kind> clientFailureKind(const std::function<void()>& run) {
    try {
        run();
    } catch (const HttpClientException& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

TEST_F(DesktopProxyTest, LoopbackAlwaysGoesDirect) {
    system = {QStringLiteral("PROXY sys:1"), QStringLiteral("PROXY sys:2")};
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    proxy.setHost(QStringLiteral("proxy.corp"));
    proxy.setPort(3128);
    // Without the loopback rule both modes would name a proxy here: custom gives proxy.corp:3128
    // and system gives sys:1 or sys:2. DIRECT can therefore come only from the rule itself.
    for (const DesktopProxyMode mode : {DesktopProxyMode::custom, DesktopProxyMode::system}) {
        proxy.setMode(mode);
        for (const char* url : {"http://localhost/x", "https://LOCALHOST:8443/", "http://127.0.0.1:8080/",
                                "http://127.8.9.10/", "http://[::1]:99/"}) {
            SCOPED_TRACE(url);
            EXPECT_EQ(proxy.findProxy(QUrl(QLatin1String(url))), QStringLiteral("DIRECT"));
        }
        // A name that merely starts like a loopback address is no loopback.
        EXPECT_NE(proxy.findProxy(QUrl(QStringLiteral("http://127.example.com/"))), QStringLiteral("DIRECT"));
    }
}

TEST_F(DesktopProxyTest, CustomModeUsesAValidHostAndPortOnly) {
    struct Case {
        const char* host;
        int port;
        const char* directive;
    };
    // The ports sit on both sides of each limit: 1 and 65535 are accepted, 0 and 65536 are not.
    // Spaces around the host are trimmed, so a host of three spaces counts as none.
    const Case cases[] = {
        {"proxy.corp", 8080, "PROXY proxy.corp:8080"},
        {"  proxy.corp ", 3128, "PROXY proxy.corp:3128"},
        {"proxy.corp", 65535, "PROXY proxy.corp:65535"},
        {"proxy.corp", 1, "PROXY proxy.corp:1"},
        {"proxy.corp", 65536, "DIRECT"},
        {"proxy.corp", 0, "DIRECT"},
        {"proxy.corp", -1, "DIRECT"},
        {"   ", 8080, "DIRECT"},
    };
    DesktopProxy proxy(options());
    proxy.setMode(DesktopProxyMode::custom);
    // One proxy goes through all the rows, so a bad value has to take effect and not just be
    // ignored. If setPort(65536) kept the port 1 of the row before, the answer would be PROXY
    // proxy.corp:1 and not DIRECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + std::to_string(c.port));
        proxy.setHost(QLatin1String(c.host));
        proxy.setPort(c.port);
        EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("http://example.com/"))), QLatin1String(c.directive));
        EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://example.com/"))), QLatin1String(c.directive));
    }
}

TEST_F(DesktopProxyTest, SystemModeUsesTheDirectiveOfTheUrlsScheme) {
    system = {QStringLiteral("PROXY plain:3128"), QStringLiteral("PROXY secure:8443")};
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    EXPECT_EQ(systemReads, 1);
    EXPECT_EQ(proxy.mode(), DesktopProxyMode::system);
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("http://example.com/"))),
              QStringLiteral("PROXY plain:3128"));
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://example.com/"))),
              QStringLiteral("PROXY secure:8443"));
    // The directives read by install() are still held, but the mode decides whether they are used.
    proxy.setMode(DesktopProxyMode::none);
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://example.com/"))), QStringLiteral("DIRECT"));
}

TEST_F(DesktopProxyTest, TheInstalledFactoryServesEveryConnectionOfTheProcess) {
    system = {QStringLiteral("PROXY plain:3128"), QStringLiteral("PROXY secure:8443")};
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    EXPECT_TRUE(DesktopProxy::isFactoryInstalled());
    proxy.setMode(DesktopProxyMode::custom);
    proxy.setHost(QStringLiteral("proxy.corp"));
    proxy.setPort(3128);

    const QList<QNetworkProxy> forUrl = QNetworkProxyFactory::proxyForQuery(
        QNetworkProxyQuery(QUrl(QStringLiteral("https://example.com/a"))));
    // Exactly one entry means that no direct connection is offered as a second choice after the
    // proxy.
    ASSERT_EQ(forUrl.size(), 1);
    EXPECT_EQ(forUrl.first().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(forUrl.first().hostName(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(forUrl.first().port(), 3128);

    EXPECT_EQ(
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1:9/"))))
            .first()
            .type(),
        QNetworkProxy::NoProxy);
    // A listening server never goes through a proxy, or it could not listen at all.
    EXPECT_EQ(QNetworkProxyFactory::proxyForQuery(
                  QNetworkProxyQuery(quint16(0), QString(), QNetworkProxyQuery::TcpServer))
                  .first()
                  .type(),
              QNetworkProxy::NoProxy);

    // A plain socket to port 443 takes the HTTPS directive.
    proxy.setMode(DesktopProxyMode::system);
    // The query carries no URL, so only the port can tell the scheme. No install() or save()
    // follows the mode change: the directive secure:8443 from the first read is enough.
    const QList<QNetworkProxy> forSocket =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QStringLiteral("example.com"), 443));
    EXPECT_EQ(forSocket.first().hostName(), QStringLiteral("secure"));
    EXPECT_EQ(forSocket.first().port(), 8443);
}

TEST_F(DesktopProxyTest, SettingsRoundTripUnderTheirKeys) {
    {
        // The inner block ends this proxy before the second one loads the file, so what the second
        // one shows can come only from the stored keys.
        DesktopProxy fresh(options());
        qmtest::runTask(fresh.install());
        EXPECT_EQ(fresh.mode(), DesktopProxyMode::system);
        EXPECT_EQ(fresh.host(), QString());
        EXPECT_EQ(fresh.port(), 8080);
        fresh.setMode(DesktopProxyMode::custom);
        fresh.setHost(QStringLiteral("proxy.corp"));
        fresh.setPort(3128);
        qmtest::runTask(fresh.save());
    }
    EXPECT_EQ(preferences()->getString(QStringLiteral("qm_desktop_proxy_mode")), QStringLiteral("custom"));
    EXPECT_EQ(preferences()->getString(QStringLiteral("qm_desktop_proxy_host")),
              QStringLiteral("proxy.corp"));
    EXPECT_EQ(preferences()->getInt(QStringLiteral("qm_desktop_proxy_port")), 3128);

    DesktopProxy reloaded(options());
    qmtest::runTask(reloaded.install());
    EXPECT_EQ(reloaded.mode(), DesktopProxyMode::custom);
    EXPECT_EQ(reloaded.host(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(reloaded.port(), 3128);
    // The display text is not the stored word: the key holds custom, while the text has the type
    // name in front.
    EXPECT_EQ(desktopProxyModeText(reloaded.mode()), QStringLiteral("DesktopProxyMode.custom"));
}

TEST_F(DesktopProxyTest, OlderKeysAreReadOnlyWhereTheNewKeyIsAbsentAndNeverWritten) {
    {
        auto prefs = preferences();
        prefs->setString(QStringLiteral("qm_windows_proxy_mode"), QStringLiteral("custom"));
        prefs->setString(QStringLiteral("qm_windows_proxy_host"), QStringLiteral("old.corp"));
        prefs->setInt(QStringLiteral("qm_windows_proxy_port"), 8888);
        // The port is stored under both names, 8888 in the older key and 3128 in the newer. The
        // proxy must choose key by key: mode and host from the older names, the port from the
        // newer.
        prefs->setInt(QStringLiteral("qm_desktop_proxy_port"), 3128);
        prefs->sync();
    }
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    EXPECT_EQ(proxy.mode(), DesktopProxyMode::custom);
    EXPECT_EQ(proxy.host(), QStringLiteral("old.corp"));
    EXPECT_EQ(proxy.port(), 3128);

    qmtest::runTask(proxy.save());
    EXPECT_EQ(preferences()->getString(QStringLiteral("qm_desktop_proxy_host")), QStringLiteral("old.corp"));
    EXPECT_EQ(preferences()->getString(QStringLiteral("qm_windows_proxy_host")), QStringLiteral("old.corp"));
    // save() put the port 3128 in effect under the newer key only; the older key keeps its 8888.
    EXPECT_EQ(preferences()->getInt(QStringLiteral("qm_windows_proxy_port")), 8888);
}

TEST_F(DesktopProxyTest, AStoredModeThatIsNoModeNameGivesSystem) {
    {
        auto prefs = preferences();
        prefs->setString(QStringLiteral("qm_desktop_proxy_mode"), QStringLiteral("socks"));
        // A newer key with an unknown word still counts as present. If the proxy went on to the
        // older key, the mode would be none and not system.
        prefs->setString(QStringLiteral("qm_windows_proxy_mode"), QStringLiteral("none"));
        prefs->sync();
    }
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    EXPECT_EQ(proxy.mode(), DesktopProxyMode::system);
}

TEST_F(DesktopProxyTest, SystemProxyIsReadAgainOnlyInSystemMode) {
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install()); // in every mode
    EXPECT_EQ(systemReads, 1);

    // The proxy holds the directives of its last read, so this change shows only after save() has
    // read them again.
    system = {QStringLiteral("PROXY later:1"), QStringLiteral("PROXY later:2")};
    qmtest::runTask(proxy.save());
    EXPECT_EQ(systemReads, 2);
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://example.com/"))), QStringLiteral("PROXY later:2"));

    proxy.setMode(DesktopProxyMode::custom);
    qmtest::runTask(proxy.save());
    qmtest::runTask(proxy.prepareForSignIn());
    // In custom mode neither save() nor prepareForSignIn() asks the system, so the count stays
    // where the first save() left it.
    EXPECT_EQ(systemReads, 2);

    proxy.setMode(DesktopProxyMode::system);
    qmtest::runTask(proxy.prepareForSignIn());
    EXPECT_EQ(systemReads, 3);
}

TEST_F(DesktopProxyTest, SignInPutsBackAReplacedFactory) {
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    // Plays other code that takes the factory out of the process while the proxy object lives on.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    EXPECT_FALSE(DesktopProxy::isFactoryInstalled());
    qmtest::runTask(proxy.prepareForSignIn());
    EXPECT_TRUE(DesktopProxy::isFactoryInstalled());
}

TEST_F(DesktopProxyTest, HealthTestReportsTheAnswersFailures) {
    struct Case {
        QByteArray status;
        QByteArray body;
        const char* typeName; // empty when the test passes
        const char* message;
    };
    // 204 is a success status and fails all the same, with its number in the message. Valid JSON
    // that is not an object, such as [1,2] or a bare string, gets a message of its own.
    const Case cases[] = {
        {"200 OK", R"({"status":"ok"})", "", ""},
        {"503 Service Unavailable", R"({"status":"down"})", "HttpException", "HTTP 503"},
        {"204 No Content", "", "HttpException", "HTTP 204"},
        {"200 OK", "[1,2]", "NetworkException", "Health response was not a JSON object"},
        {"200 OK", "\"ok\"", "NetworkException", "Health response was not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " " + c.body.toStdString());
        CannedHttpServer server(proxytest::httpAnswer(c.status, c.body));
        // The extra slashes must not reach the request path: a base ending in // still gives
        // /api/v1/health, as the request line below checks.
        apiBaseUrl = server.baseUrl() + QStringLiteral("//");
        DesktopProxy proxy(options());
        qmtest::runTask(proxy.install());
        try {
            qmtest::runTask(proxy.testHealth());
            // Reached only when nothing was thrown, so a row that expects an exception fails here
            // on its non-empty type name.
            EXPECT_STREQ(c.typeName, "");
        } catch (const AppException& error) {
            EXPECT_EQ(error.typeName(), QLatin1String(c.typeName));
            EXPECT_EQ(error.message(), QLatin1String(c.message));
        }
        EXPECT_EQ(server.requestLine, QByteArray("GET /api/v1/health HTTP/1.1"));
    }
}

TEST_F(DesktopProxyTest, HealthTestReportsABodyThatIsNoJsonWithTheParsersMessage) {
    CannedHttpServer server(proxytest::httpAnswer("200 OK", "<html>proxy login</html>"));
    apiBaseUrl = server.baseUrl();
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    try {
        qmtest::runTask(proxy.testHealth());
        ADD_FAILURE() << "no failure";
    } catch (const NetworkException& error) {
        EXPECT_FALSE(error.message().isEmpty());
        // This text belongs to valid JSON of the wrong shape. A body that does not parse must
        // carry the parser's own message, whose wording is not fixed here.
        EXPECT_NE(error.message(), QStringLiteral("Health response was not a JSON object"));
    }
}

TEST_F(DesktopProxyTest, HealthTestGoesThroughTheCustomProxy) {
    // The proxy is a loopback peer; the target name is never resolved, the proxy answers for it.
    CannedHttpServer fakeProxy(proxytest::httpAnswer("200 OK", "{}"));
    // The .invalid domain is reserved and does not resolve, so the test can pass only if the proxy
    // gets the request.
    apiBaseUrl = QStringLiteral("http://quillmere-api.invalid/");
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    // The settings come after install(), because install() loads the stored ones.
    proxy.setMode(DesktopProxyMode::custom);
    proxy.setHost(QStringLiteral("127.0.0.1"));
    proxy.setPort(fakeProxy.port());
    qmtest::runTask(proxy.testHealth());
    // A client that talks to a proxy sends the full URL in the request line; sent straight to a
    // server, the line would hold only the path.
    EXPECT_EQ(fakeProxy.requestLine, QByteArray("GET http://quillmere-api.invalid/api/v1/health HTTP/1.1"));
}

// The test checks the proxy itself: also for a backend on loopback (which the application's own requests
// reach directly), the request goes through the chosen proxy, and a proxy that is not there fails it.
TEST_F(DesktopProxyTest, HealthTestOfALoopbackBackendStillGoesThroughTheCustomProxy) {
    // Both peers would answer with the same good body, so success alone proves nothing. The
    // recorded request shows which of them was reached.
    CannedHttpServer backend(proxytest::httpAnswer("200 OK", "{}"));
    CannedHttpServer fakeProxy(proxytest::httpAnswer("200 OK", "{}"));
    apiBaseUrl = backend.baseUrl();
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    proxy.setMode(DesktopProxyMode::custom);
    proxy.setHost(QStringLiteral("127.0.0.1"));
    proxy.setPort(fakeProxy.port());
    qmtest::runTask(proxy.testHealth());
    EXPECT_TRUE(fakeProxy.requestLine.startsWith("GET http://127.0.0.1:")) << fakeProxy.requestLine.toStdString();
    EXPECT_FALSE(backend.requestReceived);
    // For the same URL findProxy() still says DIRECT, so the loopback rule stays in force for
    // other requests and only the health test passes it by.
    EXPECT_EQ(proxy.findProxy(QUrl(backend.baseUrl())), QStringLiteral("DIRECT"));

    // The backend still listens, so a fall-back to a direct connection would succeed. The
    // exception and the untouched backend show that there is none.
    proxy.setPort(proxytest::refusedPort());
    EXPECT_THROW(qmtest::runTask(proxy.testHealth()), std::exception);
    EXPECT_FALSE(backend.requestReceived);
}

TEST_F(DesktopProxyTest, HealthTestReportsConnectionFailures) {
    // The same refused port first plays a missing backend and, at the end, a missing proxy.
    const quint16 refused = proxytest::refusedPort();
    apiBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(refused);
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    EXPECT_EQ(clientFailureKind([&] { qmtest::runTask(proxy.testHealth()); }),
              HttpClientException::Kind::connectionError);

    // Here the connection is accepted and then aborted before an answer, which must give the same
    // kind as a refused one.
    CannedHttpServer closing({}, CannedHttpServer::Behaviour::closeAtOnce);
    apiBaseUrl = closing.baseUrl();
    EXPECT_EQ(clientFailureKind([&] { qmtest::runTask(proxy.testHealth()); }),
              HttpClientException::Kind::connectionError);

    // A custom proxy that refuses: the failure reaches the caller too.
    apiBaseUrl = QStringLiteral("http://quillmere-api.invalid");
    proxy.setMode(DesktopProxyMode::custom);
    proxy.setHost(QStringLiteral("127.0.0.1"));
    proxy.setPort(refused);
    EXPECT_EQ(clientFailureKind([&] { qmtest::runTask(proxy.testHealth()); }),
              HttpClientException::Kind::connectionError);
}

TEST_F(DesktopProxyTest, HealthTestGivesUpTwelveSecondsAfterTheRequestWasSent) {
    CannedHttpServer silent({}, CannedHttpServer::Behaviour::stall);
    apiBaseUrl = silent.baseUrl();
    DesktopProxy proxy(options());
    qmtest::runTask(proxy.install());
    // The request is under way before runTask() is called; the task moves on whenever the event
    // loop runs.
    auto task = proxy.testHealth();
    // The clock may move only once the request has reached the server, because the limit counts
    // from its sending. Advancing earlier could let the time pass before the limit is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.requestReceived; }, 10000));
    clock.advance(11999ms);
    // Lets a timeout that fired too early finish the task, so that the next check can notice it.
    // The steps of 11999 ms and 1 ms place the limit at exactly 12000 ms.
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    EXPECT_EQ(clientFailureKind([&] { qmtest::runTask(std::move(task)); }),
              HttpClientException::Kind::receiveTimeout);
}
