#include "scenarios.h"

namespace qmshots {

QList<Scenario> linkEditorScenarios() {
    return {};
}

} // namespace qmshots
