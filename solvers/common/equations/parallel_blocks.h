#pragma once
// One task per block, run in parallel with oneTBB. A task's failure is raised after every task
// has ended, the first one in block order, so what a solve reports does not depend on the
// number of threads. Tasks must touch only their own block's data.
//
// Loops over node lists run in fixed chunks of kNodeChunk entries; a sum is taken chunk by
// chunk in list order and the chunk sums are added in chunk order, so its bits do not depend on
// the number of threads either.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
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

inline constexpr std::size_t kNodeChunk = 4096;

/// chunk(begin, end) over the fixed chunks of `size` entries of [0, count), in parallel (one
/// chunk on this thread); chunks must not share data.
template <class Chunk>
void ParallelForChunks(std::size_t count, Chunk&& chunk, std::size_t size = kNodeChunk) {
  const std::size_t chunks = (count + size - 1) / size;
  if (chunks <= 1) {
    if (count > 0) chunk(std::size_t{0}, count);
    return;
  }
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) { chunk(c * size, std::min(count, (c + 1) * size)); });
}

/// The sum of partial(begin, end) over the fixed chunks of [0, count), added in chunk order
/// (a number type: double, std::complex<double>).
template <class Partial>
auto OrderedChunkSum(std::size_t count, Partial&& partial) {
  using Sum = decltype(partial(std::size_t{0}, std::size_t{0}));
  const std::size_t chunks = (count + kNodeChunk - 1) / kNodeChunk;
  if (chunks <= 1) return count > 0 ? partial(std::size_t{0}, count) : Sum{};
  std::vector<Sum> sums(chunks);
  tbb::parallel_for(std::size_t{0}, chunks,
                    [&](std::size_t c) { sums[c] = partial(c * kNodeChunk, std::min(count, (c + 1) * kNodeChunk)); });
  Sum total{};
  for (const Sum& s : sums) total += s;
  return total;
}

/// Whether test(begin, end) holds for every fixed chunk of [0, count), the chunks tested in
/// parallel (true for no entries): the verdict of one test over the whole range, for a test
/// that holds on a range when it holds on each of its parts.
template <class Test>
bool ChunksAllOf(std::size_t count, Test&& test) {
  const std::size_t chunks = (count + kNodeChunk - 1) / kNodeChunk;
  if (chunks <= 1) return count == 0 || test(std::size_t{0}, count);
  std::atomic<bool> all{true};
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    if (all.load(std::memory_order_relaxed) && !test(c * kNodeChunk, std::min(count, (c + 1) * kNodeChunk)))
      all.store(false, std::memory_order_relaxed);
  });
  return all.load(std::memory_order_relaxed);
}

/// produce(c, begin, end) over the fixed chunks of [0, count) in parallel, and consume(c) for
/// every chunk in chunk order, one at a time, once its chunk is produced: for sums that must be
/// taken in list order, taken beside the producing rather than after it. Whichever thread finds
/// the next chunks ready consumes them; what is left when all are produced is consumed on the
/// calling thread.
template <class Produce, class Consume>
void OrderedChunkPipeline(std::size_t count, Produce&& produce, Consume&& consume) {
  const std::size_t chunks = (count + kNodeChunk - 1) / kNodeChunk;
  if (chunks <= 1) {
    if (count > 0) {
      produce(std::size_t{0}, std::size_t{0}, count);
      consume(std::size_t{0});
    }
    return;
  }
  const std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[chunks]);
  for (std::size_t c = 0; c < chunks; ++c) ready[c].store(false, std::memory_order_relaxed);
  std::mutex consuming;
  std::size_t next = 0;  // the next chunk to consume, under the lock
  const auto drain = [&] {
    while (next < chunks && ready[next].load(std::memory_order_acquire)) consume(next++);
  };
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    produce(c, c * kNodeChunk, std::min(count, (c + 1) * kNodeChunk));
    ready[c].store(true, std::memory_order_release);
    const std::unique_lock<std::mutex> lock(consuming, std::try_to_lock);
    if (lock.owns_lock()) drain();
  });
  const std::lock_guard<std::mutex> lock(consuming);
  drain();
}

}  // namespace SolverSpace
