#include "scenarios.h"

namespace qmshots {

QList<Scenario> homeScenarios() {
    return {};
}

} // namespace qmshots
