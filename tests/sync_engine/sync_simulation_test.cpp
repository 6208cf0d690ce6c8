// The fixed seeds CI runs; bench/sync_simulation runs the same simulation over many more seeds and steps.
//
// Known open fault the long run finds (seeds 6, 11, 154, 155, 158 at 4 rounds of 40 steps; 1002, 1004 at 6
// of 60): a language set on the link's detail screen reaches the server through its own route, which changes
// the row without raising its version. Another installation's pending row made from the same version then
// outranks it (the language is lost), and the first installation's own pending relabel, pushed later as a
// new version, outranks a change made elsewhere after the language was seen (that change is lost).
#include "simulation/sync_simulation.h"

#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qmtest {
namespace {

class SyncSimulationTest : public ::testing::TestWithParam<quint32> {};

TEST_P(SyncSimulationTest, FourInstallationsConvergeWithoutLosingAcknowledgedChanges) {
    SyncSimulation simulation(tempRoot(), [](const QString& failure) { ADD_FAILURE() << failure.toStdString(); });
    simulation.simulate(GetParam(), 3, 25);
    EXPECT_GT(simulation.acknowledged(), 0u) << "the model saw no acknowledged change";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationTest, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace qmtest
