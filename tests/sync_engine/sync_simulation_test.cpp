// The fixed seeds CI runs with every kind of trouble on: kills and quits inside a run, edits during runs, two
// installations syncing at once, skewed device clocks, colliding tag names, one address saved on two
// installations, relabels whose answer is lost, processing results polled while the link is edited, another
// account signed in during a run and the editor's push right after a save; bench/sync_simulation runs the
// same simulation over many more seeds and steps.
#include "simulation/sync_simulation.h"

#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qmtest {
namespace {

class SyncSimulationTest : public ::testing::TestWithParam<quint32> {};

TEST_P(SyncSimulationTest, FourInstallationsConvergeWithoutLosingAcknowledgedChanges) {
    SyncSimulation simulation(tempRoot(), [](const QString& failure) { ADD_FAILURE() << failure.toStdString(); });
    simulation.setFaults(SimulationFaults{});
    simulation.simulate(GetParam(), 3, 20);
    EXPECT_GT(simulation.acknowledged(), 0u) << "the model saw no acknowledged change";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationTest, ::testing::Values(1u, 2u, 3u));

} // namespace
} // namespace qmtest
