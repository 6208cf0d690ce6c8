// The fixed seeds CI runs; bench/ runs the same simulation over many more.
#include "sync_simulation.h"

namespace qmtest {
namespace {

class SyncSimulationTest : public SyncSimulation, public ::testing::WithParamInterface<quint32> {};

TEST_P(SyncSimulationTest, ThreeInstallationsConvergeWithoutLosingAcknowledgedChanges) {
    simulate(GetParam(), 3, 25);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationTest, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

// The long run, outside CI: one seed (QM_SYNC_SIM_SEED, default 100) over QM_SYNC_SIM_ROUNDS rounds of
// QM_SYNC_SIM_STEPS steps (defaults 4 and 40). Run many seeds from a shell loop, e.g.
//   for s in $(seq 100 199); do QM_SYNC_SIM_SEED=$s ./sync_engine_tests --gtest_also_run_disabled_tests \
//     --gtest_filter='*LongRun*' || break; done
// A failure names its seed, and the seed replays the same run.
class SyncSimulationLongRun : public SyncSimulation {};

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

TEST_F(SyncSimulationLongRun, DISABLED_LongRun) {
    simulate(quint32(envInt("QM_SYNC_SIM_SEED", 100)), envInt("QM_SYNC_SIM_ROUNDS", 4),
             envInt("QM_SYNC_SIM_STEPS", 40));
}

} // namespace
} // namespace qmtest
