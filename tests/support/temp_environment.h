#pragma once

#include <QString>

namespace qmtest {

// Gives every test fresh HOME and XDG_* folders inside its own temporary directory, removed afterwards.
void installTempEnvironmentListener();

// Keeps the temporary root, and the HOME and XDG folders in it, for the rest of the running suite, until the
// suite has ended (after its TearDownTestSuite): for a suite whose cases share what it started once. Called from
// SetUpTestSuite, it makes the root the suite's cases then run in.
void keepTempRootForSuite();

// The current test's temporary root (valid while a test runs).
QString tempRoot();

} // namespace qmtest
