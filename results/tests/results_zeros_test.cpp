#include "results/results_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include <tbb/task_arena.h>

namespace {

using kv::post::AssignZeros;

struct ZerosCase {
  const char* name;
  std::size_t before;  ///< elements the list holds first, all 7
  std::size_t count;
};

// Lists that grow past their storage (from nothing and from held values, small and large
// enough to be written in pieces), that shrink, and that keep their size.
const ZerosCase kCases[] = {
    {"empty to large", 0, std::size_t{1} << 18},
    {"empty to small", 0, 100},
    {"held to larger", 5000, (std::size_t{1} << 18) + 3},
    {"large to larger", std::size_t{1} << 17, std::size_t{1} << 19},
    {"large to smaller", std::size_t{1} << 18, 1000},
    {"same size", std::size_t{1} << 18, std::size_t{1} << 18},
    {"to nothing", 5000, 0},
};

TEST(AssignZerosTest, GivesCountZerosOnAnyThreads) {
  for (const int threads : {1, 3, 8}) {
    tbb::task_arena arena(threads);
    for (const ZerosCase& c : kCases) {
      std::vector<double> list(c.before, 7.0);
      arena.execute([&] { AssignZeros(list, c.count); });
      ASSERT_EQ(list.size(), c.count) << c.name << " on " << threads;
      EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](double v) { return v == 0.0; })) << c.name << " on " << threads;
      // The list stays an ordinary one: it grows and keeps its zeros.
      list.push_back(1.0);
      EXPECT_EQ(list.back(), 1.0);
      EXPECT_EQ(std::count(list.begin(), list.end(), 0.0), static_cast<std::ptrdiff_t>(c.count)) << c.name;
    }
  }
}

}  // namespace
