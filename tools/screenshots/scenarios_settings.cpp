/*
 * Builds the scenarios for the settings screen, the export and import screen and the proxy block.
 * Each scenario function wires real view models to the fixture container and replaces what would
 * reach outside: the remote settings, the speech engine, the import and the proxy server are
 * answered locally. The pages then either scroll to a section or, 50 ms after loading, call the
 * view model to start an import, a proxy test or an address edit. Most helper objects hang on the
 * scenario's owner; those that cannot are tied to the lifetime of the object using them.
 */
#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_container.h"
#include "core/network/desktop_proxy.h"
#include "core/services/app_mode_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/clock.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_file_io.h"
#include "domain/entities/links_export_document.h"
#include "domain/entities/links_import_summary.h"
#include "domain/repositories/links_export_import_repository.h"
#include "domain/repositories/user_settings_repository.h"
#include "domain/repositories/watch.h"
#include "fakes/backend/fake_api_backend.h"
#include "presentation/base/screen_services.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/links_export_import_controller.h"
#include "presentation/state/settings.h"
#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"
#include "presentation/view_models/settings/device_speech_engine.h"
#include "presentation/view_models/settings/links_export_import_view_model.h"
#include "presentation/view_models/settings/settings_view_model.h"
#include "presentation/view_models/settings/tts_settings_view_model.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace qmshots {

namespace {

// The server's settings record is not part of the fixture: the device copy serves.
class LocalSettingsRepository final : public qm::UserSettingsRepository {
public:
    // No remote record exists and pushes are dropped, so the notifier has only the local
    // preferences to work from.
    QCoro::Task<std::optional<qm::UserSettingsEntity>> getRemoteSettings() override { co_return std::nullopt; }
    QCoro::Task<void> pushSettings(qm::UserSettingsEntity) override { co_return; }
    std::shared_ptr<qm::Watch<qm::UserSettingsEntity>> watchSettings() override {
        // A fresh watch on each call, into which this class puts no value.
        return qm::Watch<qm::UserSettingsEntity>::create();
    }
};

// A device with a few voices in several languages; nothing is spoken.
class FixtureSpeechEngine final : public qm::DeviceSpeechEngine {
public:
    // The first element is spelled std::pair because it fixes the element type for the braced
    // entries after it. The names go through fromUtf8, since "Amélie" is not plain ASCII. The list
    // gives two voices each for German, English and French and one for Portuguese.
    QVariantList voices() override {
        QVariantList out;
        for (const auto& [name, locale] : {std::pair{"Anna", "de-DE"}, {"Bernd", "de-AT"}, {"Kate", "en-GB"},
                                            {"Samantha", "en-US"}, {"Amélie", "fr-CA"}, {"Thomas", "fr-FR"},
                                            {"Joana", "pt-PT"}})
            out.append(QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)},
                                   {QStringLiteral("locale"), QString::fromUtf8(locale)}});
        return out;
    }
    // The playback calls do nothing, so pictures need no audio device.
    void setupAudio() override {}
    void setLanguage(const QString&) override {}
    void setSpeechRate(double) override {}
    void setVoice(const QString&, const QString&) override {}
    void speak(const QString&) override {}
    void stop() override {}
};

// Imports that finish with a summary, or that never finish (the screen stays busy).
class FixtureImportRepository final : public QObject, public qm::LinksExportImportRepository {
    Q_OBJECT
public:
    // Read when an import starts, so it has to be set before that; changing it later does not
    // release an import that is already waiting.
    bool hang = false;
    // Both kinds of import ignore their arguments and share one answer, so the summary does not
    // depend on the file that was chosen.
    QCoro::Task<qm::LinksImportSummary> importGuest(qm::LinksExportDocument, QString, QString) override {
        return answer();
    }
    QCoro::Task<qm::LinksImportSummary> importSignedIn(bool, std::optional<QString>,
                                                       qm::SignedInImportSource) override {
        return answer();
    }
Q_SIGNALS:
    // Nothing in this class emits it. It exists to be awaited.
    void never();

private:
    // With `hang` set, the coroutine suspends on a signal that does not come, and the caller's
    // task stays pending. Otherwise it returns without suspending. The counts are fixed: 42
    // imported and 3 skipped, although the file written by exportImport contains a single link.
    QCoro::Task<qm::LinksImportSummary> answer() {
        if (hang)
            co_await qCoro(this, &FixtureImportRepository::never);
        co_return qm::LinksImportSummary({.imported = 42, .skipped = 3, .gotContent = 37, .aiProcessed = 12});
    }
};

// Assembles the view model for all the settings_ scenarios that show the main screen; they differ
// only in the page and its scroll position.
QVariantMap settingsScreen(FixtureLibrary& lib, QObject* owner) {
    qm::AppContainer& c = lib.container();
    auto* repository = new LocalSettingsRepository;
    auto* userSettings = new qm::UserSettingsNotifier(*repository, c.preferences(), c.currentUser(), c.clock(), owner);
    // The notifier holds the repository by reference and the repository has no QObject parent
    // here. `destroyed` is emitted from the QObject base destructor, after the notifier's own
    // destructor has run, so the repository is still valid for as long as the notifier might use
    // it.
    QObject::connect(userSettings, &QObject::destroyed, [repository] { delete repository; });
    (void)userSettings->build();
    // The pointers below lead to objects the container hands out by reference, so the container
    // has to outlive the view model.
    qm::SettingsScreenServices services;
    services.display = &c.displayPreferences();
    services.shareBehaviour = &c.shareBehaviour();
    services.defaultSaveWorkspace = &c.defaultSaveWorkspace();
    services.consent = &c.aiConsent();
    services.userSettings = userSettings;
    services.workspaces = &c.workspaceLists();
    services.linkList = &c.linkListState();
    services.appMode = &c.appModeState();
    services.share = &c.screenServices().shareSheet();
    qm::CurrentUser* user = &c.currentUser();
    // Asks on every call instead of storing the answer, so a change of user is noticed.
    services.isGuest = [user] { return user->isGuest(); };
    // The about block as the application builds it, with the backend version answered by the fixture's
    // backend rather than by the develop address the installation names.
    services.makeFacts = [&c, server = lib.server().baseUrl().toString()] {
        qm::AppModeService* mode = &c.appModeService();
        // The third part of the version is used as the build number: "1.4.57" gives "57", while
        // "1.4" has only two parts and gives "0".
        const QStringList version = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
        // The fetch lambda drops the address it is given and always asks the fixture's server. The
        // application mode is read through a callback at the time it is needed.
        auto facts = std::make_unique<qm::Settings>(qm::Settings::Collaborators{
            c.linkRepository(), c.connectivityService(), [mode] { return mode->currentMode(); }, c.currentUser(),
            qm::Settings::Installation::current(version.size() > 2 ? version.at(2) : QStringLiteral("0")),
            [fetch = qm::Settings::backendVersionFetch(&c.clock()), server](QString) { return fetch(server); }});
        (void)facts->build();
        return facts;
    };
    services.websiteBase = QStringLiteral("https://quillmere.app");
    // `services` is moved into the view model, so everything has to be filled in above this point.
    auto* vm = new qm::SettingsViewModel(c.screenServices(), std::move(services), owner);
    // The speech engine is passed as a unique_ptr, so the read-aloud view model owns it and no
    // device voices are queried.
    vm->setReadAloud(new qm::TtsSettingsViewModel(c.screenServices().prompter(), c.screenServices().platform(),
                                                  c.preferences(), std::make_unique<FixtureSpeechEngine>(),
                                                  [] { return true; }));
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// `scroll` is a JavaScript expression evaluated again at each placing, so it may use the current
// contentHeight. With a content of 3000 and a view of 800, a factor of 0.45 gives 1350, and the
// last section gives 2200, the furthest position. A page shorter than the view ends at 0. In the
// raw string, the parenthesis before `qml"` belongs to the delimiter; the one closing Math.min is
// in the second piece.
QByteArray settingsAt(const QByteArray& scroll) {
    // Placed again whenever the page grows (the about block arrives last), so the section stays in view.
    return QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
SettingsScreen {
    id: screen
    function place() {
        flickable.contentY = Math.max(0, Math.min()qml") + scroll + QByteArrayLiteral(R"qml(,
                                                   flickable.contentHeight - flickable.height))
    }
    Connections {
        target: screen.flickable
        function onContentHeightChanged() { screen.place() }
        function onHeightChanged() { screen.place() }
    }
    Component.onCompleted: place()
}
)qml");
}

// Scrolled so the block named `name` (an object name) starts at the top, whole; placed again whenever the
// page grows.
QByteArray settingsAtBlock(const QByteArray& name) {
    // The block is searched anew at each placing, so one that is created late is found when the
    // page next grows; until then the position is left alone. mapToItem turns its place into
    // content coordinates however deep it is nested. The clamp wins near the end: a block at 2500
    // in a content of 3000 with a view of 800 scrolls to 2200 and so starts 300 below the top.
    // `name` is pasted between quotes and must not contain any.
    return QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
SettingsScreen {
    id: screen
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function place() {
        const block = find(flickable.contentItem, ")qml") + name + QByteArrayLiteral(R"qml(")
        if (!block)
            return
        const top = block.mapToItem(flickable.contentItem, 0, 0).y
        flickable.contentY = Math.max(0, Math.min(top, flickable.contentHeight - flickable.height))
    }
    Connections {
        target: screen.flickable
        function onContentHeightChanged() { screen.place() }
        function onHeightChanged() { screen.place() }
    }
    Component.onCompleted: place()
}
)qml");
}

// `hang` decides between the two pictures: false lets the import finish with the fixed summary,
// true keeps it running.
QVariantMap exportImport(FixtureLibrary& lib, QObject* owner, bool hang) {
    qm::AppContainer& c = lib.container();
    auto* repository = new FixtureImportRepository;
    // The constructor takes no parent, so it is set here; the controller below only refers to the
    // repository.
    repository->setParent(owner);
    repository->hang = hang;
    // Static because the controller is given a reference that must stay valid after this function
    // returns; all scenarios share the one instance.
    static qm::LinksExportFileIoNative files;
    auto* controller = new qm::LinksExportImportController(
        qm::LinksExportImportController::Services{c.linkRepository(), *repository, files, c.currentUser(),
                                                  c.workspaceLists(), c.clock()},
        {}, owner);
    // A small export file to import.
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                             .filePath(QStringLiteral("quillmere-links-export-20260315T090000Z.json"));
    // One link is enough for a readable file. The dates come from the container's clock, so they
    // follow the fixture's time.
    qm::LinksExportDocument::Fields document;
    document.schemaVersion = QStringLiteral("1.0");
    document.exportedAt = c.clock().now();
    document.applicationVersion = QStringLiteral("1.4.57");
    document.links.append(qm::LinksExportLinkRecord({.url = QStringLiteral("https://example.org/a"),
                                                      .title = QStringLiteral("A"),
                                                      .createdAt = c.clock().now(),
                                                      .updatedAt = c.clock().now()}));
    // Written with the application's own codec so that the import can parse it. The name is fixed
    // and opening for writing truncates, so a file from an earlier run is replaced. The file is
    // closed when this function returns, ahead of the page's timer that starts the import.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(qm::LinksExportCodec::encodeJson(qm::LinksExportDocument(document)));
    // Path and options are set on the controller beforehand, because the page does nothing but
    // call runImport.
    controller->setImportFilePath(path);
    controller->setProcessPrivate(true);
    auto* vm = new qm::LinksExportImportViewModel(c.screenServices().prompter(), c.screenServices().platform(),
                                                  *controller, [] { return false; }, owner);
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// The import starts from the page, 50 ms after loading, so the screen goes through its normal
// states. The page for the running import does the same and also binds contentY to the end of the
// content, which follows along when the progress line makes the page taller.
const QByteArray kExportImportQml = QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
LinksExportImportScreen {
    id: screen
    Timer { interval: 50; running: true; onTriggered: screen.viewModel.runImport() }
}
)qml");

// Scrolled to the progress line below the cards.
const QByteArray kExportImportRunningQml = QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
LinksExportImportScreen {
    id: screen
    Timer { interval: 50; running: true; onTriggered: screen.viewModel.runImport() }
    Binding {
        target: screen.flickable
        property: "contentY"
        value: Math.max(0, screen.flickable.contentHeight - screen.flickable.height)
    }
}
)qml");

// A proxy on loopback for the passed test: the health request reaches it, and it answers as the API would.
QTcpServer* loopbackProxy(QObject* owner) {
    // Plays the proxy and the API in one: it forwards nothing and gives the same answer to
    // whatever is asked. The server belongs to `owner` and keeps listening after the function
    // returns.
    auto* proxy = new QTcpServer(owner);
    // No port is given, so the system picks a free one; proxyBlock reads it back with
    // serverPort().
    proxy->listen(QHostAddress::LocalHost);
    QObject::connect(proxy, &QTcpServer::newConnection, proxy, [proxy] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = proxy->nextPendingConnection()) {
            // Sockets are children of the server and would otherwise pile up until it is deleted.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // TCP may deliver the request in pieces, so they are collected in a property of
                // the socket. If the first read ends in "\r\n" and the second brings another
                // "\r\n", only the joined text contains the blank line that ends the headers.
                const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                socket->setProperty("request", request);
                if (!request.contains("\r\n\r\n"))
                    return;
                // The length is taken from the body itself, here 15 bytes, so the header stays
                // right if the text changes.
                const QByteArray body = R"({"status":"ok"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the pending bytes are written, so the answer is not cut off.
                socket->disconnectFromHost();
            });
        }
    });
    return proxy;
}

// `reachable` selects both the API address and the proxy: true pairs the fixture's server with the
// loopback proxy, false an address without a listener with a made-up proxy host.
QVariantMap proxyBlock(FixtureLibrary& lib, QObject* owner, bool reachable) {
    QString base = lib.server().baseUrl().toString();
    if (!reachable) {
        // Borrows a free port to learn its number and gives it back at once. Unless another
        // program takes it in the meantime, nothing listens there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    }
    // The options keep the test away from the machine: preferences live in an ini file in the
    // temporary folder, the system proxy reads as empty, and the API address is the one chosen
    // above, copied into the lambda.
    qm::DesktopProxyOptions options;
    const QString prefsPath = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                  .filePath(QStringLiteral("proxy-shot.ini"));
    options.openPreferences = [prefsPath] { return std::make_shared<qm::SettingsPreferenceStore>(prefsPath); };
    options.readSystemProxy = []() -> QCoro::Task<qm::SystemProxyDirectives> { co_return {}; };
    options.apiBaseUrl = [base] { return base; };
    // Shared because the view model below takes only a reference. After this function returns, the
    // copy captured by the `destroyed` connection is what keeps the proxy alive.
    auto proxy = std::make_shared<qm::DesktopProxy>(options);
    // Mode, host and port are all set on every call, so the scenarios do not rely on what an
    // earlier one left in the shared ini file.
    proxy->setMode(qm::DesktopProxyMode::custom);
    if (reachable) {
        proxy->setHost(QStringLiteral("localhost"));
        proxy->setPort(loopbackProxy(owner)->serverPort());
    } else {
        proxy->setHost(QStringLiteral("proxy.corp.example"));
        proxy->setPort(3128);
    }
    auto* vm = new qm::DesktopProxySettingsViewModel(lib.container().screenServices().prompter(),
                                                     lib.container().screenServices().platform(), *proxy, owner);
    // The proxy lives as long as its view model.
    QObject::connect(vm, &QObject::destroyed, [proxy] {});
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// The proxy block, doing `action` once it is shown.
QByteArray proxyPage(const QByteArray& action) {
    // `action` is placed in the middle of one line, with the closing braces behind it, so it may
    // hold several statements separated by semicolons but no `//` comment. It runs once. The block
    // is centred and takes the page width less both margins, up to the readable width.
    return page(QByteArrayLiteral(R"qml(
    property var viewModel
    DesktopProxySettings {
        x: (parent.width - width) / 2
        y: Theme.pageMargin
        width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
        viewModel: root.viewModel
    }
    Timer { interval: 50; running: true; onTriggered: { )qml") + action + QByteArrayLiteral(" } }\n"));
}

// Used for the passed and the failed test alike; the outcome depends on what proxyBlock was told
// about reachability.
const QByteArray kProxyQml = proxyPage("root.viewModel.test()");

// An address typed with a user name and password, then left: refused, the address in force shown again.
const QByteArray kProxyRefusedQml = proxyPage(
    R"(root.viewModel.setHostText("admin:4711@proxy.corp.example"); root.viewModel.finishHostEdit())");

} // namespace

QList<Scenario> settingsScenarios() {
    // The refused scenario also passes false to proxyBlock, which puts the made-up host in force
    // as the address to return to; its page edits the host and does not start a test.
    return {
        {QStringLiteral("settings_top"), settingsAt("0"), settingsScreen},
        {QStringLiteral("settings_privacy"), settingsAtBlock("privacySettingsSection"), settingsScreen},
        {QStringLiteral("settings_appearance"), settingsAt("screen.flickable.contentHeight * 0.45"),
         settingsScreen},
        {QStringLiteral("settings_read_aloud"), settingsAtBlock("ttsSettingsSection"),
         settingsScreen},
        {QStringLiteral("settings_about"),
         settingsAt("screen.flickable.contentHeight - screen.flickable.height"), settingsScreen},
        {QStringLiteral("settings_export_import_done"), kExportImportQml,
         [](FixtureLibrary& lib, QObject* owner) { return exportImport(lib, owner, false); }},
        {QStringLiteral("settings_export_import_running"), kExportImportRunningQml,
         [](FixtureLibrary& lib, QObject* owner) { return exportImport(lib, owner, true); }},
        {QStringLiteral("settings_proxy_passed"), kProxyQml,
         [](FixtureLibrary& lib, QObject* owner) { return proxyBlock(lib, owner, true); }},
        {QStringLiteral("settings_proxy_failed"), kProxyQml,
         [](FixtureLibrary& lib, QObject* owner) { return proxyBlock(lib, owner, false); }},
        {QStringLiteral("settings_proxy_refused"), kProxyRefusedQml,
         [](FixtureLibrary& lib, QObject* owner) { return proxyBlock(lib, owner, false); }},
    };
}

} // namespace qmshots

#include "scenarios_settings.moc"
