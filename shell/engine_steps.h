#pragma once
// The one place where the program registers the steps of its solve chain (solvers, drivers,
// post-processing) with the problem document's tables, so the batch program and the demo see
// the same build.

namespace kv::shell {

/// Registers every solve step this build has, the first time it is called in the process;
/// later calls change nothing, so steps set after it (a test's fakes) stay in the table.
void RegisterEngineSteps();

}  // namespace kv::shell
