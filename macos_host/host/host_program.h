#pragma once

namespace qm::host {

// The whole host program: application object, single instance, main window and plug-ins, event loop.
int runHostProgram(int argc, char** argv);

} // namespace qm::host
