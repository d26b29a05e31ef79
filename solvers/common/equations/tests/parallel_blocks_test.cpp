#include "solvers/common/equations/parallel_blocks.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace SolverSpace {
namespace {

// Every chunk is consumed once, in chunk order, after its own produce ended and never beside
// another consume; the sums so taken are those of one thread, on any number of threads.
TEST(OrderedChunkPipeline, ConsumesEachChunkOnceInOrderAfterItIsProduced) {
  for (const int threads : {1, 3, 8})
    for (const std::size_t count : {std::size_t{0}, std::size_t{5}, kNodeChunk, 37 * kNodeChunk + 11}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      const std::size_t chunks = (count + kNodeChunk - 1) / kNodeChunk;
      std::vector<double> value(count);
      std::vector<std::atomic<int>> produced(chunks);
      std::vector<std::size_t> order;
      std::atomic<int> consuming = 0;
      bool overlapped = false, early = false;
      double sum = 0;
      OrderedChunkPipeline(
          count,
          [&](std::size_t c, std::size_t begin, std::size_t end) {
            EXPECT_EQ(begin, c * kNodeChunk);
            for (std::size_t i = begin; i < end; ++i) value[i] = 1.0 / static_cast<double>(i + 1);
            produced[c] = 1;
          },
          [&](std::size_t c) {
            if (consuming.fetch_add(1) != 0) overlapped = true;
            if (produced[c] != 1) early = true;
            for (std::size_t i = c * kNodeChunk; i < std::min(count, (c + 1) * kNodeChunk); ++i) sum += value[i];
            order.push_back(c);
            consuming.fetch_sub(1);
          });
      double serial = 0;
      for (std::size_t i = 0; i < count; ++i) serial += 1.0 / static_cast<double>(i + 1);
      std::vector<std::size_t> expected(chunks);
      for (std::size_t c = 0; c < chunks; ++c) expected[c] = c;
      EXPECT_EQ(order, expected) << threads << " threads, " << count;
      EXPECT_FALSE(overlapped);
      EXPECT_FALSE(early);
      EXPECT_EQ(sum, serial) << threads << " threads, " << count;
    }
}

// The verdict of one test over the whole list, on any number of threads, wherever the one
// failing entry lies (first, last, inside a chunk, at a chunk's edges) and on lists of no, one
// and many chunks.
TEST(ChunksAllOf, GivesTheSerialVerdict) {
  const std::size_t none = ~std::size_t{0};
  struct Case {
    std::size_t count, failing;
  };
  const Case cases[] = {
      {0, none},
      {5, none},
      {5, 4},
      {kNodeChunk, 0},
      {kNodeChunk + 1, kNodeChunk},
      {37 * kNodeChunk + 11, none},
      {37 * kNodeChunk + 11, 0},
      {37 * kNodeChunk + 11, 17 * kNodeChunk - 1},
      {37 * kNodeChunk + 11, 17 * kNodeChunk + 100},
      {37 * kNodeChunk + 11, 37 * kNodeChunk + 10},
  };
  for (const int threads : {1, 3, 8})
    for (const Case& c : cases) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      std::vector<int> value(c.count, 1);
      if (c.failing != none) value[c.failing] = 0;
      std::atomic<std::size_t> tested = 0;
      const bool all = ChunksAllOf(c.count, [&](std::size_t begin, std::size_t end) {
        EXPECT_EQ(begin % kNodeChunk, 0u);
        EXPECT_EQ(end, std::min(c.count, begin + kNodeChunk));
        tested.fetch_add(end - begin);
        return std::all_of(value.begin() + static_cast<std::ptrdiff_t>(begin), value.begin() + static_cast<std::ptrdiff_t>(end),
                           [](int v) { return v != 0; });
      });
      EXPECT_EQ(all, std::all_of(value.begin(), value.end(), [](int v) { return v != 0; }))
          << threads << " threads, " << c.count << " entries, failing " << c.failing;
      // Every entry is tested when all pass.
      if (all) {
        EXPECT_EQ(tested.load(), c.count);
      }
    }
}

}  // namespace
}  // namespace SolverSpace
