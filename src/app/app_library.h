#pragma once

class QQmlEngine;

namespace qm {

// Makes the application library's QML module ("import Quillmere") available to the engine.
void registerAppLibrary(QQmlEngine& engine);

} // namespace qm
