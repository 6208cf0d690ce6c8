#pragma once

#include <QString>

namespace qmtest {

// Gives every test fresh HOME and XDG_* folders inside its own temporary directory, removed afterwards.
void installTempEnvironmentListener();

// The current test's temporary root (valid while a test runs).
QString tempRoot();

} // namespace qmtest
