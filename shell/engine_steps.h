#pragma once
// The one place where the program registers the steps of its solve chain (solvers, drivers,
// post-processing) with the problem document's tables, so the batch program and the demo see
// the same build.

namespace kv::shell {

/// Registers every solve step this build has (idempotent).
void RegisterEngineSteps();
/// Whether the linear scalar solver and the post-processing of the general kinds are
/// registered (the examples' kinds 0, 1, 2, 3 and 5 need nothing else).
bool ScalarSolveChainAvailable();

}  // namespace kv::shell
