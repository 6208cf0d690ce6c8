#include "scenarios.h"

namespace qmshots {

QList<Scenario> settingsScenarios() {
    return {};
}

} // namespace qmshots
