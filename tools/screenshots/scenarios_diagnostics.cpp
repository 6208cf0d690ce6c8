#include "scenarios.h"

namespace qmshots {

QList<Scenario> diagnosticsScenarios() {
    return {};
}

} // namespace qmshots
