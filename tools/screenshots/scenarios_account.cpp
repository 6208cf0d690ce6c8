#include "scenarios.h"

namespace qmshots {

QList<Scenario> accountScenarios() {
    return {};
}

} // namespace qmshots
