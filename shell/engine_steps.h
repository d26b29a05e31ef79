#pragma once
// The one place where the program registers the steps of its solve chain (solvers, drivers,
// post-processing) with the problem document's tables, so the batch program and the demo see
// the same build.

namespace kv::shell {

/// Registers every solve step this build has, the first time it is called in the process;
/// later calls change nothing, so steps set after it (a test's fakes) stay in the table.
void RegisterEngineSteps();
/// Whether the linear scalar solver and the post-processing of the general kinds are
/// registered (the examples' kinds 0, 1, 2, 3 and 5 need nothing else).
bool ScalarSolveChainAvailable();

}  // namespace kv::shell
