#include "core/network/desktop_proxy.h"
#include "core/storage/preference_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"
#include "support/language_switch.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qm;

TEST(ProxyHostInputTest, SchemesPathsAndPortsAreTakenOutOfTheAddress) {
    const struct {
        QString typed;
        QString host;
        std::optional<int> port;
        bool valid;
    } cases[] = {
        {QStringLiteral("proxy.corp"), QStringLiteral("proxy.corp"), std::nullopt, true},
        {QStringLiteral(" http://proxy:3128 "), QStringLiteral("proxy"), 3128, true},
        {QStringLiteral("https://proxy.corp/path?x=1"), QStringLiteral("proxy.corp"), std::nullopt, true},
        {QStringLiteral("[::1]:8080"), QStringLiteral("::1"), 8080, true},
        {QStringLiteral("fe80::1"), QStringLiteral("fe80::1"), std::nullopt, true},
        {QStringLiteral(""), QString(), std::nullopt, true},
        {QStringLiteral("user:secret@proxy"), QString(), std::nullopt, false},
        {QStringLiteral("two words"), QString(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const ProxyHostInput input = ProxyHostInput::parse(c.typed);
        EXPECT_EQ(input.valid, c.valid) << c.typed.toStdString();
        if (c.valid) {
            EXPECT_EQ(input.host, c.host) << c.typed.toStdString();
            EXPECT_EQ(input.port, c.port) << c.typed.toStdString();
        }
    }
}

namespace {

// An HTTP proxy on loopback that answers every request itself and keeps its request lines.
class LoopbackProxy : public QTcpServer {
public:
    LoopbackProxy() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& seen = m_pending[socket];
                    seen += socket->readAll();
                    const qsizetype end = seen.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    requestLines << seen.left(seen.indexOf("\r\n"));
                    m_pending.remove(socket);
                    const QByteArray reason = status == 200 ? "OK" : "Service Unavailable";
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QList<QByteArray> requestLines;
    int status = 200;
    QByteArray body = "{\"status\":\"ok\"}";

private:
    QHash<QTcpSocket*, QByteArray> m_pending;
};

class DesktopProxySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        prefsPath = qmtest::tempRoot() + QStringLiteral("/proxy.ini");
    }

    std::unique_ptr<DesktopProxy> makeProxy(QString apiBase) {
        DesktopProxyOptions options;
        const QString path = prefsPath;
        options.openPreferences = [path] { return std::make_shared<SettingsPreferenceStore>(path); };
        options.readSystemProxy = []() -> QCoro::Task<SystemProxyDirectives> { co_return SystemProxyDirectives{}; };
        options.apiBaseUrl = [apiBase] { return apiBase; };
        options.healthConnectLimit = std::chrono::milliseconds(3000);
        options.healthReceiveLimit = std::chrono::milliseconds(3000);
        return std::make_unique<DesktopProxy>(options);
    }

    qmtest::FakeApiBackend server;
    QString prefsPath;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
};

} // namespace

TEST_F(DesktopProxySettingsTest, TheFormStoresWhatIsValidAndRefusesTheRest) {
    auto proxy = makeProxy(server.baseUrl().toString());
    DesktopProxySettingsViewModel vm(prompter, platform, *proxy);
    EXPECT_EQ(vm.portText(), QStringLiteral("8080"));
    vm.chooseMode(2);
    EXPECT_TRUE(vm.isCustom());
    EXPECT_EQ(proxy->mode(), DesktopProxyMode::custom);

    vm.setHostText(QStringLiteral("http://proxy.corp:3128"));
    vm.finishHostEdit();
    qmtest::runTask(vm.persist());
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(proxy->port(), 3128);
    EXPECT_EQ(vm.portText(), QStringLiteral("3128"));
    // The field shows the address in force: its port went to the port field, whose later changes it would
    // otherwise contradict.
    EXPECT_EQ(vm.hostText(), QStringLiteral("proxy.corp"));
    EXPECT_TRUE(vm.hostError().isEmpty());

    for (const QString& port : {QStringLiteral("0"), QStringLiteral("65536"), QString()}) {
        vm.setPortText(port);
        qmtest::runTask(vm.persist());
        EXPECT_EQ(proxy->port(), 3128) << port.toStdString();
        EXPECT_EQ(vm.portError(), QStringLiteral("Enter a port from 1 to 65535.")) << port.toStdString();
    }
    vm.setPortText(QStringLiteral("65535"));
    qmtest::runTask(vm.persist());
    EXPECT_EQ(proxy->port(), 65535);
    EXPECT_TRUE(vm.portError().isEmpty());

    vm.setHostText(QStringLiteral("me:pw@proxy"));
    qmtest::runTask(vm.persist());
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.corp"));
    EXPECT_FALSE(vm.hostError().isEmpty());
    vm.finishHostEdit();
    EXPECT_EQ(vm.hostText(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(proxy->port(), 65535);

    // Saved at once: a new proxy over the same store reads the same setting.
    auto again = makeProxy(server.baseUrl().toString());
    qmtest::runTask(again->install());
    EXPECT_EQ(again->mode(), DesktopProxyMode::custom);
    EXPECT_EQ(again->host(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(again->port(), 65535);
    // The API on loopback is reached directly whatever the custom proxy says.
    EXPECT_EQ(again->findProxy(server.baseUrl()), QStringLiteral("DIRECT"));
}

// Typed key by key, with a pause after "admin:4711": nothing of an address is stored while it is typed, so
// no step of one that turns out to hold credentials reaches the proxy, the port field or the preference file;
// finishing the edit refuses it and shows the address in force again, not as an error.
TEST_F(DesktopProxySettingsTest, TypedProxyCredentialsNeverReachThePreferenceFile) {
    auto proxy = makeProxy(server.baseUrl().toString());
    DesktopProxySettingsViewModel vm(prompter, platform, *proxy);
    vm.chooseMode(2);
    vm.setHostText(QStringLiteral("proxy.corp"));
    vm.finishHostEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isBusy(); }));
    ASSERT_EQ(proxy->host(), QStringLiteral("proxy.corp"));

    const QString typed = QStringLiteral("admin:4711@proxy.corp");
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        vm.setHostText(typed.left(length));
        if (typed.left(length) == QStringLiteral("admin:4711")) {
            // The person pauses, longer than any typing pause could be waited for.
            QTest::qWait(2000);
            EXPECT_EQ(proxy->host(), QStringLiteral("proxy.corp"));
            EXPECT_EQ(proxy->port(), 8080);
            EXPECT_EQ(vm.portText(), QStringLiteral("8080"));
        }
    }
    EXPECT_FALSE(vm.hostError().isEmpty()); // the field holds credentials: red while it does
    vm.finishHostEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isBusy(); }));
    EXPECT_EQ(vm.hostText(), QStringLiteral("proxy.corp"));
    EXPECT_TRUE(vm.hostError().isEmpty()) << "the address shown again is valid";
    EXPECT_EQ(vm.hostNotice(), QStringLiteral("A user name or password is never stored here. The previous "
                                              "address is kept."));
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(proxy->port(), 8080);
    EXPECT_EQ(vm.portText(), QStringLiteral("8080"));

    // Deleting back to "admin:4711" in the same edit, then testing, stores nothing of it either.
    vm.setHostText(QStringLiteral("admin:4711@"));
    vm.setHostText(QStringLiteral("admin:4711"));
    EXPECT_TRUE(vm.hostNotice().isEmpty());
    qmtest::runTask(vm.testNow());
    EXPECT_EQ(vm.hostText(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(proxy->port(), 8080);

    QFile file(prefsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("admin")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("4711")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("proxy.corp")) << stored.toStdString();
}

// An address is stored when its editing finishes (or a test runs), not while it is typed: a change of the
// port or the mode in between stores nothing of it.
TEST_F(DesktopProxySettingsTest, AnAddressIsStoredWhenItsEditFinishes) {
    auto proxy = makeProxy(server.baseUrl().toString());
    DesktopProxySettingsViewModel vm(prompter, platform, *proxy);
    vm.chooseMode(2);
    vm.setHostText(QStringLiteral("proxy.co"));
    vm.setPortText(QStringLiteral("3128"));
    qmtest::runTask(vm.persist());
    EXPECT_EQ(proxy->host(), QString());
    EXPECT_EQ(proxy->port(), 3128);
    vm.setHostText(QStringLiteral("proxy.corp:8888"));
    vm.finishHostEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isBusy(); }));
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.corp"));
    EXPECT_EQ(vm.portText(), QStringLiteral("8888"));

    // A test settles the edit it finds.
    vm.setHostText(QStringLiteral("127.0.0.1"));
    qmtest::runTask(vm.testNow());
    EXPECT_EQ(proxy->host(), QStringLiteral("127.0.0.1"));
}

// The test goes through the proxy itself, also to an API on loopback: a proxy that does not answer fails it,
// a working one sees the request, and an answer above the size limit fails it.
TEST_F(DesktopProxySettingsTest, TheHealthTestGoesThroughTheProxyAndReadsABoundedAnswer) {
    LoopbackProxy loopback;
    ASSERT_TRUE(loopback.listen(QHostAddress::LocalHost));
    auto proxy = makeProxy(server.baseUrl().toString());
    DesktopProxySettingsViewModel vm(prompter, platform, *proxy);
    vm.chooseMode(2);
    vm.setHostText(QStringLiteral("127.0.0.1"));
    vm.finishHostEdit();
    vm.setPortText(QString::number(loopback.serverPort()));
    qmtest::runTask(vm.testNow());
    EXPECT_FALSE(vm.isTesting());
    EXPECT_TRUE(vm.resultOk()) << vm.resultText().toStdString();
    EXPECT_EQ(vm.resultText(), QStringLiteral("Proxy works. The API health check returned OK."));
    ASSERT_EQ(loopback.requestLines.size(), 1);
    EXPECT_TRUE(loopback.requestLines.at(0).startsWith("GET " + server.baseUrl().toString().toUtf8()))
        << loopback.requestLines.at(0).toStdString();
    EXPECT_EQ(server.callCount(qmtest::FakeApiBackend::healthKey()), 0);

    loopback.status = 503;
    qmtest::runTask(vm.testNow());
    EXPECT_FALSE(vm.resultOk());
    EXPECT_EQ(vm.resultText(), QStringLiteral("Proxy test failed: The server could not complete the request "
                                              "(error 503). Please try again later."));

    loopback.status = 200;
    loopback.body = "{\"status\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
    qmtest::runTask(vm.testNow());
    EXPECT_FALSE(vm.resultOk());
    EXPECT_TRUE(vm.resultText().startsWith(QStringLiteral("Proxy test failed: "))) << vm.resultText().toStdString();
    EXPECT_FALSE(vm.resultText().contains(QStringLiteral("Exception"))) << vm.resultText().toStdString();

    // A proxy that is not there: the test fails, even though the API itself would answer.
    const quint16 gone = loopback.serverPort();
    loopback.close();
    vm.setPortText(QString::number(gone));
    qmtest::runTask(vm.testNow());
    EXPECT_FALSE(vm.resultOk());
    EXPECT_TRUE(vm.resultText().startsWith(QStringLiteral("Proxy test failed: "))) << vm.resultText().toStdString();
    EXPECT_EQ(server.callCount(qmtest::FakeApiBackend::healthKey()), 0);
}

TEST_F(DesktopProxySettingsTest, AnUnreachableBackendFailsTheTest) {
    // A port that was free a moment ago: nothing answers there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto proxy = makeProxy(QStringLiteral("http://127.0.0.1:%1").arg(port));
    DesktopProxySettingsViewModel vm(prompter, platform, *proxy);
    // In the interface language, without the client's own words for the failure.
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    qmtest::runTask(vm.testNow());
    const QString shown = vm.resultText();
    const AppLocalizations& german = L10n::instance().current();
    const QString expected = german.proxyTestFailed(german.errorNoConnection());
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_FALSE(vm.resultOk());
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(shown.contains(QStringLiteral("Exception")));
    EXPECT_FALSE(shown.contains(QStringLiteral("refused"), Qt::CaseInsensitive));
}

// A result shown when the account's language arrives reads in the new language, and keeps what it reported.
TEST_F(DesktopProxySettingsTest, AShownTestResultIsWordedAgainWhenTheInterfaceLanguageChanges) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto unreachable = makeProxy(QStringLiteral("http://127.0.0.1:%1").arg(port));
    DesktopProxySettingsViewModel failed(prompter, platform, *unreachable);
    qmtest::runTask(failed.testNow());
    ASSERT_FALSE(failed.resultOk());
    qmtest::InterfaceLanguage language;
    const QList<QVariant> german = qmtest::expectWordedAgain(failed, {"resultText"}, language);
    const AppLocalizations& texts = L10n::instance().current();
    EXPECT_EQ(german.at(0).toString(), texts.proxyTestFailed(texts.errorNoConnection()));
    EXPECT_FALSE(failed.resultOk());

    LoopbackProxy loopback;
    ASSERT_TRUE(loopback.listen(QHostAddress::LocalHost));
    auto proxy = makeProxy(server.baseUrl().toString());
    DesktopProxySettingsViewModel working(prompter, platform, *proxy);
    working.chooseMode(2);
    working.setHostText(QStringLiteral("127.0.0.1"));
    working.finishHostEdit();
    working.setPortText(QString::number(loopback.serverPort()));
    qmtest::runTask(working.testNow());
    ASSERT_TRUE(working.resultOk());
    const QList<QVariant> french = qmtest::expectWordedAgain(working, {"resultText"}, language, "fr");
    EXPECT_EQ(french.at(0).toString(), L10n::instance().current().proxyTestOk());
    EXPECT_TRUE(working.resultOk());
}

namespace {

// The block on a page of its own in a window, as the account screens show it, with the preference file read
// afresh from disk after each step.
class DesktopProxySettingsScreenTest : public DesktopProxySettingsTest {
protected:
    void SetUp() override {
        DesktopProxySettingsTest::SetUp();
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
            qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
        proxy = makeProxy(server.baseUrl().toString());
        vm = std::make_unique<DesktopProxySettingsViewModel>(prompter, platform, *proxy);
    }
    void TearDown() override {
        page.reset();
        window.reset();
        vm.reset();
    }

    bool show() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quillmere\nDesktopProxySettings { width: 600 }\n", QUrl());
        page.reset(component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}}));
        auto* item = qobject_cast<QQuickItem*>(page.get());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (!item)
            return false;
        window = std::make_unique<QQuickWindow>();
        window->resize(640, 480);
        item->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowExposed(window.get()) && QTest::qWaitForWindowActive(window.get());
    }
    QQuickItem* field(const char* name) const {
        return page ? page->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }
    // What the preference file holds now, as a new start of the program would read it.
    std::pair<QString, int> stored() const {
        const SettingsPreferenceStore file(prefsPath);
        return {file.getString(QStringLiteral("qm_desktop_proxy_host")).value_or(QString()),
                file.getInt(QStringLiteral("qm_desktop_proxy_port")).value_or(-1)};
    }
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isBusy(); }));
    }

    std::unique_ptr<DesktopProxy> proxy;
    std::unique_ptr<DesktopProxySettingsViewModel> vm;
    QQmlEngine engine;
    std::unique_ptr<QObject> page;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

// "admin:4711", then the person switches to another window to look up the rest of "admin:4711@proxy.corp":
// the window losing the focus finishes nothing, so nothing of it is stored; finishing the address with
// Return refuses it and leaves the address and port in force before the edit, in the file and in the fields.
// Tab finishes an edit as Return does.
TEST_F(DesktopProxySettingsScreenTest, AnAddressEditIsNotFinishedByTheWindowLosingTheFocus) {
    vm->chooseMode(2);
    settle();
    ASSERT_TRUE(show());
    QQuickItem* host = field("proxyHostField");
    QQuickItem* port = field("proxyPortField");
    ASSERT_TRUE(host && port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->isVisible(); }));

    host->forceActiveFocus();
    type(QStringLiteral("proxy.old:3128"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    settle();
    ASSERT_EQ(stored(), std::make_pair(QStringLiteral("proxy.old"), 3128));
    EXPECT_EQ(host->property("text").toString(), QStringLiteral("proxy.old"));
    EXPECT_EQ(port->property("text").toString(), QStringLiteral("3128"));

    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("admin:4711"));
    settle();
    EXPECT_EQ(stored(), std::make_pair(QStringLiteral("proxy.old"), 3128)) << "typing stores nothing";

    // Another window takes the focus.
    QWindow elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_FALSE(window->isActive());
    QTest::qWait(50);
    settle();
    EXPECT_EQ(stored(), std::make_pair(QStringLiteral("proxy.old"), 3128)) << "a pause finishes nothing";
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.old"));
    EXPECT_EQ(port->property("text").toString(), QStringLiteral("3128"));

    // Back in the window, the field still has the focus and the edit goes on.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->hasActiveFocus(); }));
    type(QStringLiteral("@proxy.corp"));
    EXPECT_EQ(host->property("text").toString(), QStringLiteral("admin:4711@proxy.corp"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(stored(), std::make_pair(QStringLiteral("proxy.old"), 3128));
    EXPECT_EQ(proxy->host(), QStringLiteral("proxy.old"));
    EXPECT_EQ(proxy->port(), 3128);
    EXPECT_EQ(host->property("text").toString(), QStringLiteral("proxy.old"));
    EXPECT_EQ(port->property("text").toString(), QStringLiteral("3128"));
    EXPECT_EQ(vm->hostNotice(), QStringLiteral("A user name or password is never stored here. The previous "
                                               "address is kept."));

    // Tab finishes an edit too.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("proxy.new:8888"));
    QTest::keyClick(window.get(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(stored(), std::make_pair(QStringLiteral("proxy.new"), 8888));
    EXPECT_TRUE(vm->hostNotice().isEmpty());
}

// The port field keeps its width whatever the address field holds: the two fields do not trade width as the
// person types, and the address field takes the rest of the row.
TEST_F(DesktopProxySettingsScreenTest, ThePortFieldKeepsItsWidthWhileTheAddressIsTyped) {
    vm->chooseMode(2);
    settle();
    ASSERT_TRUE(show());
    QQuickItem* host = field("proxyHostField");
    QQuickItem* port = field("proxyPortField");
    ASSERT_TRUE(host && port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->isVisible() && port->width() > 0; }));
    const qreal empty = port->width();
    EXPECT_LT(empty, host->width()) << "the address is the wide field";

    host->forceActiveFocus();
    for (const QString& typed : {QStringLiteral("proxy.example"), QStringLiteral("a-rather-long-proxy-name.example.org")}) {
        SCOPED_TRACE(typed.toStdString());
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        type(typed);
        QTest::qWait(20);
        EXPECT_EQ(port->width(), empty);
    }
}
