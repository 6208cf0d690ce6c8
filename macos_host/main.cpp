/*
 * Starts the host program and returns its result as the exit code.
 */
#include "host/host_program.h"

int main(int argc, char* argv[]) {
    return qm::host::runHostProgram(argc, argv);
}
