// The reach sweeps of a packed reach against the sweeps of the factor's rows, bit for bit: on
// factors made to hold panels of chosen sizes (and none), on a dissection factor's reach, and
// on a reach that starts inside a panel; loads with zeros of either sign.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "solvers/common/factor/factor.h"
#include "solvers/common/testing/grid_block.h"

namespace SolverSpace {
namespace {

/// A factor of n positions from its rows' targets (ascending), values and pivots drawn at
/// random; 16-bit targets, as a large block's.
SparseFactor MadeFactor(const std::vector<std::vector<std::int32_t>>& rows, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  SparseFactor f;
  const std::size_t n = rows.size();
  f.nodes.assign(n, nullptr);
  f.rowStart.push_back(0);
  for (const auto& row : rows) {
    for (const std::int32_t t : row) {
      f.shortTarget.push_back(static_cast<std::uint16_t>(t));
      f.rowValue.push_back(u(rng));
    }
    f.rowStart.push_back(static_cast<std::int32_t>(f.shortTarget.size()));
    f.inversePivot.push_back(0.5 + std::fabs(u(rng)));
  }
  f.scratch.assign(n, 0.0);
  return f;
}

/// The reach of the given positions: they and every target of a reached row.
std::vector<std::int32_t> ReachOf(const SparseFactor& f, const std::vector<std::int32_t>& loaded) {
  std::vector<char> mark(f.Size(), 0);
  for (const std::int32_t k : loaded) mark[static_cast<std::size_t>(k)] = 1;
  std::vector<std::int32_t> reach;
  for (std::size_t k = 0; k < f.Size(); ++k) {
    if (!mark[k]) continue;
    reach.push_back(static_cast<std::int32_t>(k));
    for (std::int32_t r = f.rowStart[k]; r < f.rowStart[k + 1]; ++r)
      mark[static_cast<std::size_t>(f.TargetAt(static_cast<std::size_t>(r)))] = 1;
  }
  return reach;
}

std::vector<std::int32_t> PanelSizes(const SparseFactor& f) {
  std::vector<std::int32_t> sizes;
  for (const SparseFactor::ReachPanel& p : f.reachPanels) sizes.push_back(p.size);
  return sizes;
}

/// Loads on the reach: values drawn at random, every `zeroEvery`-th a zero of alternating sign
/// (0: none), entries before `from` in the reach left zero.
std::vector<double> Load(const SparseFactor& f, unsigned seed, int zeroEvery, std::size_t from = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(f.Size(), 0.0);
  for (std::size_t i = from; i < f.reach.size(); ++i) {
    const std::size_t k = static_cast<std::size_t>(f.reach[i]);
    x[k] = zeroEvery > 0 && i % static_cast<std::size_t>(zeroEvery) == 0
               ? (i / static_cast<std::size_t>(zeroEvery) % 2 ? -0.0 : 0.0)
               : u(rng);
  }
  return x;
}

/// The packed sweeps of the factor (its reach set) against its rows' sweeps, on several loads:
/// the same bits on the whole vector.
void ExpectPackedSweepsLikeRows(SparseFactor packed) {
  SparseFactor rows = packed;
  PackReach(packed);
  ASSERT_FALSE(packed.reachPanels.empty());
  rows.reachPanels.clear();
  struct Case {
    int zeroEvery;
    std::size_t from;
  };
  // Loads everywhere, with zeros among them, from the reach's middle on, at its last entry
  // alone, and zeros alone.
  for (const Case c : {Case{0, 0}, Case{3, 0}, Case{2, 0}, Case{7, 0}, Case{0, packed.reach.size() / 2},
                       Case{0, packed.reach.size() - 1}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "zeros every " << c.zeroEvery << ", from " << c.from);
    std::vector<double> expected = Load(packed, 5, c.zeroEvery, c.from), x = expected;
    SolveFactorOnReach(rows, expected.data());
    SolveFactorOnReach(packed, x.data());
    ASSERT_EQ(std::memcmp(x.data(), expected.data(), x.size() * sizeof(double)), 0);
  }
}

/// Rows in runs of the given sizes: run [b, e)'s rows are the rest of the run, then a tail of
/// its own (every third later position and the last); a run of 1 a row of its own.
std::vector<std::vector<std::int32_t>> RunRows(const std::vector<std::int32_t>& runs) {
  std::int32_t n = 1;
  for (const std::int32_t s : runs) n += s;
  std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(n));
  std::int32_t b = 0;
  for (const std::int32_t s : runs) {
    const std::int32_t e = b + s;
    std::vector<std::int32_t> tail;
    for (std::int32_t t = e + 1 + (b % 2); t < n - 1; t += 3) tail.push_back(t);
    tail.push_back(n - 1);
    for (std::int32_t k = b; k < e; ++k) {
      for (std::int32_t t = k + 1; t < e; ++t) rows[static_cast<std::size_t>(k)].push_back(t);
      rows[static_cast<std::size_t>(k)].insert(rows[static_cast<std::size_t>(k)].end(), tail.begin(), tail.end());
    }
    b = e;
  }
  return rows;
}

TEST(PackedReach, FindsPanelsOfEverySizeAndSweepsThemLikeTheRows) {
  // Runs of every size up to a panel's most, and longer; the last run's rows end in the last
  // position, whose empty row continues them.
  const std::vector<std::int32_t> runs{1, 2, 3, 1, 5, 8, 9, 17, 1, 300, 4};
  SparseFactor f = MadeFactor(RunRows(runs), 3);
  f.reach.resize(f.Size());
  for (std::size_t k = 0; k < f.Size(); ++k) f.reach[k] = static_cast<std::int32_t>(k);
  SparseFactor packed = f;
  PackReach(packed);
  // Runs longer than a panel may be in panels of the most, then the rest.
  std::vector<std::int32_t> expected;
  for (std::int32_t s : {1, 2, 3, 1, 5, 8, 9, 17, 1, 300, 5}) {
    for (; s > kMaxReachPanel; s -= kMaxReachPanel) expected.push_back(kMaxReachPanel);
    expected.push_back(s);
  }
  EXPECT_EQ(PanelSizes(packed), expected);
  ExpectPackedSweepsLikeRows(f);
}

TEST(PackedReach, AFactorWithoutPanelsIsSweptRowByRow) {
  // Every row names the position after next and the last: no row continues into the next.
  const std::int32_t n = 300;
  std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k + 2 < n - 1; ++k) rows[static_cast<std::size_t>(k)] = {k + 2, n - 1};
  SparseFactor f = MadeFactor(rows, 4);
  f.reach = {0, 2, 4, 6, 8, 10, n - 1};
  for (std::int32_t k = 12; k < n - 1; k += 2) f.reach.push_back(k);
  std::sort(f.reach.begin(), f.reach.end());
  f.reach = ReachOf(f, f.reach);
  SparseFactor packed = f;
  PackReach(packed);
  EXPECT_EQ(PanelSizes(packed), std::vector<std::int32_t>(f.reach.size(), 1));
  ExpectPackedSweepsLikeRows(f);
}

/// A dissection factor of a 48 x 40 grid block (16-bit targets).
SparseFactor GridFactor() {
  SolverBlock block;
  solver_testing::FillGridBlock(block, 48, 40, 9, 0.0, [](int, int, double) {});
  FactorBlockInterior(block);
  WaitBlockFactor(block);
  SparseFactor f;
  f.swap(block.factor);
  return f;
}

TEST(PackedReach, ADissectionFactorsReachFromItsFirstAndLastPositions) {
  SparseFactor f = GridFactor();
  ASSERT_FALSE(f.shortTarget.empty());
  std::vector<std::int32_t> loaded;
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(f.Size()); k += 37) loaded.push_back(k);
  f.reach = ReachOf(f, loaded);
  SparseFactor packed = f;
  PackReach(packed);
  const std::vector<std::int32_t> sizes = PanelSizes(packed);
  EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), kMaxReachPanel);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 1), sizes.end());
  ExpectPackedSweepsLikeRows(f);
}

TEST(PackedReach, AReachThatStartsInsideAPanel) {
  SparseFactor f = GridFactor();
  f.reach.resize(f.Size());
  for (std::size_t k = 0; k < f.Size(); ++k) f.reach[k] = static_cast<std::int32_t>(k);
  SparseFactor whole = f;
  PackReach(whole);
  // The largest panel's second position alone loaded: its reach starts there.
  const auto largest = std::max_element(whole.reachPanels.begin(), whole.reachPanels.end(),
                                        [](const auto& a, const auto& b) { return a.size < b.size; });
  ASSERT_GT(largest->size, 2);
  f.reach = ReachOf(f, {largest->position + 1});
  ASSERT_EQ(f.reach.front(), largest->position + 1);
  SparseFactor packed = f;
  PackReach(packed);
  EXPECT_EQ(packed.reachPanels.front().position, largest->position + 1);
  // (It may run on into the next panel of the whole reach.)
  EXPECT_GE(packed.reachPanels.front().size, largest->size - 1);
  ExpectPackedSweepsLikeRows(f);
}

TEST(PackedReach, NothingForAFactorWithoutAReachOrWithWideTargets) {
  SparseFactor f = GridFactor();
  SparseFactor none = f;
  PackReach(none);
  EXPECT_TRUE(none.reachPanels.empty());
  f.reach = ReachOf(f, {0});
  for (const std::uint16_t t : f.shortTarget) f.rowTarget.push_back(t);
  f.shortTarget.clear();
  PackReach(f);
  EXPECT_TRUE(f.reachPanels.empty());
  EXPECT_TRUE(f.reachValue.empty());
}

}  // namespace
}  // namespace SolverSpace
