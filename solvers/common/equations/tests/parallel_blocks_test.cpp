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

}  // namespace
}  // namespace SolverSpace
