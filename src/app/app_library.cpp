#include "app/app_library.h"

#include "app/app_shell.h"
#include "core/utils/app_logger.h"

#include <QQmlEngine>
#include <QQmlError>

namespace qm {

void registerAppLibrary(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setOutputWarningsToStandardError(false); // the log prints them
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            AppLogger::error(QStringLiteral("QML error: ") + warning.toString(), QStringLiteral("Qml"),
                             {{}, {}, {}, QStringLiteral("app")});
        }
    });
}

void startApplication() {
    AppShell::instance().start();
}

} // namespace qm
