#pragma once

class QQmlEngine;
class QQmlError;

namespace qm {

// Makes the application library's QML module ("import Quillmere") available to the engine and routes the
// engine's QML warnings through reportQmlWarning. The root view `App` starts the application when it is first
// shown (AppShell.start()); the host needs nothing else.
void registerAppLibrary(QQmlEngine& engine);

// One message of the QML engine: a warning goes to the log and to crash reporting at level warning; only a
// critical message is logged (and reported) as an error.
void reportQmlWarning(const QQmlError& warning);

// Optional for hosts that want the start-up to begin before the window is loaded; App does it otherwise.
void startApplication();

} // namespace qm
