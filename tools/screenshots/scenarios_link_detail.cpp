#include "scenarios.h"

namespace qmshots {

QList<Scenario> linkDetailScenarios() {
    return {};
}

} // namespace qmshots
