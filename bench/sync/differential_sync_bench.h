#pragma once

// Differential sync figures for bench_sync: one changed link against a large local library, and the push of
// a batch of local edits. Prints two lines; false when a run failed.
bool runDifferentialSyncBench(int localLinks);
