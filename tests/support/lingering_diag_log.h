#pragma once

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/utils/clock.h"

#include <QDir>

namespace qmtest {

// Requests of one test can still end while a later test of the same process runs; the diagnostic log they
// write to therefore outlives every fixture (it is disabled, so it keeps nothing).
inline qm::LocalDevDiagLog& lingeringDiagLog() {
    static auto* log = new qm::LocalDevDiagLog(
        qm::LocalDevDiagLog::Options{.clock = &qm::Clock::system(),
                                     .supportDir = QDir::tempPath() + QStringLiteral("/qm-test-diag"),
                                     .enabled = [] { return false; }});
    return *log;
}

} // namespace qmtest
