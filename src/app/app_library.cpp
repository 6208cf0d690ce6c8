#include "app/app_library.h"

#include <QQmlEngine>

namespace qm {

void registerAppLibrary(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace qm
