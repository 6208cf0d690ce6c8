#include "app/app_library.h"

#include "app/app_shell.h"
#include "app/theme/theme.h"
#include "core/sentry/sentry_client.h"
#include "core/sentry/sentry_setup.h"
#include "core/utils/app_logger.h"
#include "presentation/helpers/favicon_image_provider.h"

#include <QQmlEngine>
#include <QQmlError>

namespace qm {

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
    if (!engine.imageProvider(QStringLiteral("linkmedia")))
        engine.addImageProvider(QStringLiteral("linkmedia"), new LinkMediaImageProvider);
    engine.setOutputWarningsToStandardError(false); // the log prints them
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            reportQmlWarning(warning);
    });
}

void startApplication() {
    AppShell::instance().start();
}

} // namespace qm
