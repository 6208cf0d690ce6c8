// The fixed seeds CI runs; bench/ runs the same simulation over many more.
#include "sync_simulation.h"

namespace qmtest {
namespace {

class SyncSimulationTest : public SyncSimulation, public ::testing::WithParamInterface<quint32> {};

TEST_P(SyncSimulationTest, ThreeInstallationsConvergeWithoutLosingAcknowledgedChanges) {
    simulate(GetParam(), 2, 15);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationTest, ::testing::Values(1u, 2u));

} // namespace
} // namespace qmtest
