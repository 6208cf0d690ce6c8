#pragma once

class QQmlEngine;

namespace qm {

// Makes the application library's QML module ("import Quillmere") available to the engine and routes the
// engine's QML errors to the application log. The root view `App` starts the application when it is first
// shown (AppShell.start()); the host needs nothing else.
void registerAppLibrary(QQmlEngine& engine);

// Optional for hosts that want the start-up to begin before the window is loaded; App does it otherwise.
void startApplication();

} // namespace qm
