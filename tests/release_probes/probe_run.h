#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace qmprobe {

// The application object a probe runs under: a plain one, or the GUI one that screens' view models need
// (on the offscreen platform unless another is set).
enum class ProbeApp { core, gui };

// Lets queued work, and the deletions deferred by it, run for a while.
void drainEvents(int milliseconds = 20);

// Runs a probe as the program runs its work: on the event loop of a Qt application with the log silenced, in a
// private temporary folder, then drains what the work left queued. Prints "<name>: N failure(s) in R rounds"
// and gives the process's exit code (0 when the probe found no failure).
int runProbe(int argc, char** argv, const char* name, int rounds,
             std::function<QCoro::Task<int>(QString tempDir)> probe, ProbeApp kind = ProbeApp::core);

} // namespace qmprobe
