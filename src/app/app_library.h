#pragma once

class QQmlApplicationEngine;
class QQmlEngine;
class QQmlError;
class QQuickWindow;

namespace qm {

// Makes the application library's QML module ("import Quillmere") available to the engine and routes the
// engine's QML warnings through reportQmlWarning. The root view `App` starts the application when it is first
// shown (AppShell.start()); the host needs nothing else.
void registerAppLibrary(QQmlEngine& engine);

// The program's main window as the host shows it: the application library registered with `engine`, the
// controls' style, and the window over the root view `App`, loaded into `engine` (which owns it). Null when the
// window fails to load. Call once per engine, before anything else loads controls in the process.
QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine);

// One message of the QML engine: a warning goes to the log and to crash reporting at level warning; only a
// critical message is logged (and reported) as an error.
void reportQmlWarning(const QQmlError& warning);

// Optional for hosts that want the start-up to begin before the window is loaded; App does it otherwise.
void startApplication();

} // namespace qm
