/*
 * Hosts the QML module inside an engine and turns what the engine reports into log entries and
 * crash reports. loadMainWindow picks the controls' style, calls registerAppLibrary and then loads
 * the window text embedded here, so imports and image URLs already resolve when the window is
 * built. Warnings the engine emits during that load already reach reportQmlWarning, because the
 * connection exists by then. startApplication hands over to the shared AppShell.
 */
#include "app/app_library.h"

#include "app/app_shell.h"
#include "app/theme/theme.h"
#include "core/sentry/sentry_client.h"
#include "core/sentry/sentry_setup.h"
#include "core/utils/app_logger.h"
#include "presentation/helpers/favicon_image_provider.h"

#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>

namespace qm {

namespace {
const QByteArray kWindowQml = QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

ApplicationWindow {
    visible: true
    width: 1100
    height: 760
    title: "Quillmere"
    // Popups live in the window's overlay and take the style's theme and font from the window, not the page.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.scheme.primary
    Material.accent: Theme.scheme.primary
    Material.background: Theme.scheme.surface
    Material.foreground: Theme.scheme.onSurface
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    App { anchors.fill: parent }
}
)");
} // namespace

void reportQmlWarning(const QQmlError& warning) {
    const QString text = QStringLiteral("QML warning: ") + warning.toString();
    const QString feature = QStringLiteral("app");
    if (warning.messageType() == QtCriticalMsg || warning.messageType() == QtFatalMsg) {
        AppLogger::error(text, QStringLiteral("Qml"), {{}, {}, {}, feature});
        return;
    }
    // A warning (an unresolved binding, a type error in a handler) is worth seeing in crash reporting but
    // must not count among the application's errors there.
    AppLogger::log(text, QStringLiteral("Qml"));
    // With no client, or a disabled one, the log entry is all that remains of the warning. The
    // feature goes into the text itself as "[app] QML warning: ...".
    if (SentryClient* client = sentryClient(); client && client->isEnabled())
        client->captureMessage(QLatin1Char('[') + feature + QStringLiteral("] ") + text,
                               SentryLevel::warning);
}

void registerAppLibrary(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Theme::loadIconFont();
    // Site icons of link rows and the stored pictures of links (the engine owns the providers).
    if (!engine.imageProvider(QStringLiteral("favicon")))
        engine.addImageProvider(QStringLiteral("favicon"), new FaviconImageProvider);
    // The guard keeps the provider that is already registered when the engine comes through here
    // again.
    if (!engine.imageProvider(QStringLiteral("linkmedia")))
        engine.addImageProvider(QStringLiteral("linkmedia"), new LinkMediaImageProvider);
    engine.setOutputWarningsToStandardError(false); // the log prints them
    // The engine is both sender and context, so the connection ends with it. Warnings arrive in
    // batches and are reported one by one.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            reportQmlWarning(warning);
    });
}

QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine) {
    // Qt Quick Controls fixes its style when controls are first loaded, so this has to precede
    // loadData.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerAppLibrary(engine);
    engine.loadData(kWindowQml, QUrl(QStringLiteral("qrc:/quillmere-host/MainWindow.qml")));
    // A failed load leaves the list empty, and a root that is not a window casts to null. Taking
    // the first root relies on the engine having loaded nothing earlier.
    const QList<QObject*> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

void startApplication() {
    AppShell::instance().start();
}

} // namespace qm
