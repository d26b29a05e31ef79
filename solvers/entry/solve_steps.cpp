/*
 * Keeps one process-wide SolveSteps value behind a mutex: the setter swaps in a new value and
 * returns the previous one, the getter copies.
 */
#include "solvers/entry/solve_steps.h"

#include <mutex>
#include <utility>

namespace kv::solvers {
namespace {
std::mutex g_mutex;
SolveSteps& Registered() {
  static SolveSteps steps;
  return steps;
}
}  // namespace

SolveSteps SetSolveSteps(SolveSteps steps) {
  std::lock_guard lock(g_mutex);
  std::swap(Registered(), steps);
  return steps;
}

SolveSteps GetSolveSteps() {
  std::lock_guard lock(g_mutex);
  return Registered();
}

}  // namespace kv::solvers
