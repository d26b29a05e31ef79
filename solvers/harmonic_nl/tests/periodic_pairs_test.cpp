// Periodic pairs: chains and their failures, the breakpoints of two sides and the mapping of
// the side variables onto them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "solvers/common/mesh/solver_message.h"
#include "solvers/harmonic_nl/periodic/periodic_pairs.h"

namespace {

using namespace SolverSpaceEddyNL;

/// Edges between numbered points of a table of positions.
struct Fixture {
  std::map<std::int32_t, std::pair<double, double>> at;
  std::vector<PeriodicEdgeInput> edges;
  std::int32_t next = 0;
  std::int32_t Point(double x, double y) {
    at[next] = {x, y};
    return next++;
  }
  /// An edge from a to b with inner points at the given fractions.
  void Edge(std::int32_t a, std::int32_t b, std::vector<double> inner = {}, bool odd = false) {
    PeriodicEdgeInput e;
    e.start = a;
    e.end = b;
    e.odd = odd;
    for (double t : inner) e.points.push_back(Point(at[a].first + t * (at[b].first - at[a].first), at[a].second + t * (at[b].second - at[a].second)));
    edges.push_back(e);
  }
  std::vector<PeriodicPair> Build() {
    return BuildPeriodicPairs(edges, [this](std::int32_t v) { return at.at(v); });
  }
};

int MessageOf(Fixture& f) {
  try {
    f.Build();
  } catch (const SolverSpace::SolverMessage& n) {
    return n.MessageId();
  }
  return 0;
}

TEST(PeriodicPairs, MalformedSetsRaiseTheirMessages) {
  {  // three edges of one set at one node
    Fixture f;
    const auto c = f.Point(0, 0), a = f.Point(1, 0), b = f.Point(0, 1), d = f.Point(-1, 0);
    f.Edge(c, a);
    f.Edge(c, b);
    f.Edge(c, d);
    EXPECT_EQ(MessageOf(f), kMsgPeriodicBranch);
  }
  {  // three separate chains
    Fixture f;
    for (int k = 0; k < 3; ++k) f.Edge(f.Point(k, 0), f.Point(k, 1));
    EXPECT_EQ(MessageOf(f), kMsgPeriodicChains);
  }
  {  // a closed loop
    Fixture f;
    const auto a = f.Point(0, 0), b = f.Point(1, 0), c = f.Point(0, 1);
    f.Edge(a, b);
    f.Edge(b, c);
    f.Edge(c, a);
    EXPECT_EQ(MessageOf(f), kMsgPeriodicLoop);
  }
  {  // one chain of one edge
    Fixture f;
    f.Edge(f.Point(0, 0), f.Point(0, 1), {0.5});
    EXPECT_EQ(MessageOf(f), kMsgPeriodicSingle);
  }
  {  // the odd set is checked apart from the even one
    Fixture f;
    f.Edge(f.Point(0, 0), f.Point(0, 1));
    f.Edge(f.Point(1, 0), f.Point(1, 1));
    f.Edge(f.Point(2, 0), f.Point(2, 1), {}, true);
    EXPECT_EQ(MessageOf(f), kMsgPeriodicSingle);
  }
}

TEST(PeriodicPairs, EqualSpacingTiesFacingPointsOneToOne) {
  // Left side x = 0 upwards, right side x = 1 drawn downwards: the right chain is reversed
  // so that both start at y = 0.
  Fixture f;
  f.Edge(f.Point(0, 0), f.Point(0, 1), {0.25, 0.5, 0.75});
  f.Edge(f.Point(1, 1), f.Point(1, 0), {0.25, 0.5, 0.75});
  const std::vector<PeriodicPair> pairs = f.Build();
  ASSERT_EQ(pairs.size(), 1u);
  const PeriodicPair& p = pairs[0];
  const std::vector<double> expected{0, 0.25, 0.5, 0.75, 1};
  ASSERT_EQ(p.breakpoints.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(p.breakpoints[k], expected[k], 1e-15);
  for (const auto& side : p.side) {
    ASSERT_EQ(side.size(), 5u);
    for (std::size_t k = 0; k < side.size(); ++k) {
      const double y = f.at.at(side[k].var).second;
      EXPECT_NEAR(y, expected[k], 1e-15);
      // Each variable sits on one breakpoint with weight 1.
      const double onLower = side[k].m, onUpper = side[k].h;
      EXPECT_TRUE((onLower == 1 && onUpper == 0 && side[k].lower == static_cast<std::int32_t>(k)) ||
                  (onLower == 0 && onUpper == 1 && side[k].lower + 1 == static_cast<std::int32_t>(k)));
    }
  }
}

TEST(PeriodicPairs, NearlyCoincidentParametersShareOneWeightedBreakpoint) {
  const std::vector<double> first{0, 0.5, 1}, second{0, 0.52, 1};
  const std::vector<double> B = MergeParameters(first, second);
  ASSERT_EQ(B.size(), 3u);
  // Gaps 0.5 to the left and 0.48 to the right: (0.5 * 0.48 + 0.52 * 0.5) / 0.98.
  EXPECT_NEAR(B[1], (0.5 * 0.48 + 0.52 * 0.5) / 0.98, 1e-15);
  // A pair wider than both neighbouring gaps gives no breakpoint: its variables interpolate
  // between the neighbours.
  const std::vector<double> C = MergeParameters({0, 0.3, 1}, {0, 0.7, 1});
  EXPECT_EQ(C, (std::vector<double>{0, 1}));
}

TEST(PeriodicPairs, OddPairNegatesTheSecondSideAndASingleChainSplitsAtItsMiddle) {
  // One chain of two edges (0,0)-(1,0)-(2,0): cut at the middle node, both sides start at
  // the chain's ends, the second side interpolated with negated weights.
  Fixture f;
  const auto a = f.Point(0, 0), m = f.Point(1, 0), b = f.Point(2, 0);
  f.Edge(a, m, {0.5}, true);
  f.Edge(m, b, {0.25, 0.75}, true);
  const std::vector<PeriodicPair> pairs = f.Build();
  ASSERT_EQ(pairs.size(), 1u);
  const PeriodicPair& p = pairs[0];
  EXPECT_TRUE(p.odd);
  EXPECT_EQ(p.side[0].front().var, a);
  EXPECT_EQ(p.side[1].front().var, b);
  EXPECT_EQ(p.side[0].back().var, m);
  EXPECT_EQ(p.side[1].back().var, m);
  for (const SideEntry& e : p.side[0]) EXPECT_GE(e.m + e.h, 1 - 1e-15);
  for (const SideEntry& e : p.side[1]) EXPECT_LE(e.m + e.h, -1 + 1e-15);
  // Parameters 0, 0.5, 1 against 0, 0.25, 0.75, 1: each pair of neighbours of the two sides
  // becomes one breakpoint between them, weighted by the gaps around it.
  const std::vector<double> expected{0, 0.375, 0.625, 1};
  ASSERT_EQ(p.breakpoints.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(p.breakpoints[k], expected[k], 1e-15);
  EXPECT_EQ(p.fixedNode, -1);
}

}  // namespace
