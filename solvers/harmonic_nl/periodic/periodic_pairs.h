#pragma once
// Periodic and antiperiodic boundary pairs: the periodic edges of one set (even or odd) form
// two chains, or one chain cut near half its length; both sides are parameterised by their
// normalised arc length and mapped onto one common list of breakpoints. Every side variable
// then follows the breakpoints by linear interpolation, with negated weights on the second
// side of an odd pair, so that the second side carries the first side's values (even) or
// their negatives (odd).

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace SolverSpaceEddyNL {

inline constexpr int kMsgPeriodicBranch = 3073;  ///< more than two edges of one set meet at a node
inline constexpr int kMsgPeriodicChains = 3074;  ///< more than two chains in one set
inline constexpr int kMsgPeriodicLoop = 3075;    ///< a set whose edges form closed loops only
inline constexpr int kMsgPeriodicSingle = 3076;  ///< a single chain of fewer than two edges

/// One periodic model edge: its end nodes and its inner points, as variable numbers.
struct PeriodicEdgeInput {
  std::int32_t start = -1, end = -1;
  std::vector<std::int32_t> points;  ///< in the edge's own direction
  bool odd = false;
};

/// One variable of a side after mapping: value = m * B(lower) + h * B(lower + 1).
struct SideEntry {
  std::int32_t var = -1;
  double param = 0;  ///< normalised arc length from the side's start
  bool node = false; ///< a model node (not an edge point)
  std::int32_t lower = 0;
  double m = 1, h = 0;
};

struct PeriodicPair {
  bool odd = false;
  std::vector<SideEntry> side[2];
  std::vector<double> breakpoints;  ///< ascending, from 0 to 1
  /// Both sides start at one node of an odd pair: that node is held at zero.
  std::int32_t fixedNode = -1;
};

using VariablePosition = std::function<std::pair<double, double>(std::int32_t var)>;

/// Finds the chains of the even set, then of the odd set, and builds their pairs. Raises the
/// messages above as SolverSpace::SolverMessage.
std::vector<PeriodicPair> BuildPeriodicPairs(const std::vector<PeriodicEdgeInput>& edges, const VariablePosition& position);

/// The breakpoints of two parameter lists (each ascending from 0 to 1): shared values are
/// kept, two nearby values of the two sides become one breakpoint weighted by their gaps.
std::vector<double> MergeParameters(const std::vector<double>& first, const std::vector<double>& second);

}  // namespace SolverSpaceEddyNL
