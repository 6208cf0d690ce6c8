#include "scenarios.h"

namespace qmshots {

QList<Scenario> teamScenarios() {
    return {};
}

} // namespace qmshots
