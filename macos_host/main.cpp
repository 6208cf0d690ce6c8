#include "app/app_library.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QM_APP_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    qm::registerAppLibrary(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
                     Qt::QueuedConnection);
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Quillmere

ApplicationWindow {
    visible: true
    width: 1100
    height: 760
    title: "Quillmere"
    App { anchors.fill: parent }
}
)"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
