#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs the whole suite headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/setup.sh"
qm_install_packages
qm_setup_ccache "$root"

build="$root/build/test"
qm_drop_stale_compiler "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_TESTS=ON
cmake --build "$build" -j "$(qm_jobs)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
# The sanitizers name functions and lines through the symbolizer of the compiler that built the tree.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
# In CI every test executable runs its cases in a shuffled order (a fixed seed, so a failure can be replayed
# with --gtest_shuffle --gtest_random_seed=<seed>): a case that passes only after another one fails there.
if [ "${CI:-}" = "true" ]; then
  export GTEST_SHUFFLE=1
  export GTEST_RANDOM_SEED="${QM_TEST_SHUFFLE_SEED:-2026}"
fi
cd "$build"
ctest --output-on-failure -j "$(qm_jobs)" "$@"
