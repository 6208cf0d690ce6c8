#include "scenarios.h"

namespace qmshots {

QList<Scenario> libraryScenarios() {
    return {};
}

} // namespace qmshots
