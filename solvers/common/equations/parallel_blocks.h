#pragma once
// One task per block, run in parallel with oneTBB. A task's failure is raised after every task
// has ended, the first one in block order, so what a solve reports does not depend on the
// number of threads. Tasks must touch only their own block's data.

#include <tbb/parallel_for.h>

#include <cstddef>
#include <exception>
#include <vector>

namespace SolverSpace {

template <class Task>
void ParallelForBlocks(std::size_t count, Task&& task) {
  if (count == 1) {
    task(std::size_t{0});
    return;
  }
  std::vector<std::exception_ptr> failure(count);
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
    try {
      task(k);
    } catch (...) {
      failure[k] = std::current_exception();
    }
  });
  for (const std::exception_ptr& e : failure)
    if (e) std::rethrow_exception(e);
}

}  // namespace SolverSpace
