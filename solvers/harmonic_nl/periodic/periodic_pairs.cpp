/*
 * Turns loose periodic edges into pairs of matched sides. BuildPeriodicPairs strings the edges of
 * one parity into chains with FindChains, orients or cuts them into two sides, and lets
 * Parameterize give the variables arc lengths from 0 to 1. MergeParameters then makes one
 * breakpoint list from both sides, and Map writes each variable's interval and weights. The order
 * matters: both sides must run in matching directions before they are parameterised, and Map
 * relies on ascending parameters and on a list that holds at least 0 and 1.
 */
#include "solvers/harmonic_nl/periodic/periodic_pairs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "solvers/common/mesh/solver_message.h"

namespace SolverSpaceEddyNL {

namespace {

/// An edge of a chain taken forwards or backwards.
struct Half {
  std::int32_t edge;
  bool reversed;
};
using Chain = std::vector<Half>;

std::int32_t From(const PeriodicEdgeInput& e, const Half& h) { return h.reversed ? e.end : e.start; }
std::int32_t To(const PeriodicEdgeInput& e, const Half& h) { return h.reversed ? e.start : e.end; }

double Distance(const VariablePosition& pos, std::int32_t a, std::int32_t b) {
  const auto p = pos(a), q = pos(b);
  return std::hypot(q.first - p.first, q.second - p.second);
}

/// Variables of one half in the half's direction, from its start node to its last point.
std::vector<std::int32_t> HalfVariables(const PeriodicEdgeInput& e, const Half& h) {
  // The end node is left out, so joining consecutive halves doesn't list their shared node twice;
  // callers append the last node themselves.
  std::vector<std::int32_t> v{From(e, h)};
  if (h.reversed) v.insert(v.end(), e.points.rbegin(), e.points.rend());
  else v.insert(v.end(), e.points.begin(), e.points.end());
  return v;
}

double EdgeLength(const PeriodicEdgeInput& e, const VariablePosition& pos) {
  std::vector<std::int32_t> v = HalfVariables(e, {0, false});
  v.push_back(e.end);
  double s = 0;
  for (std::size_t k = 1; k < v.size(); ++k) s += Distance(pos, v[k - 1], v[k]);
  return s;
}

Chain Reverse(const Chain& c) {
  Chain r;
  for (auto it = c.rbegin(); it != c.rend(); ++it) r.push_back({it->edge, !it->reversed});
  return r;
}

std::vector<Chain> FindChains(const std::vector<PeriodicEdgeInput>& edges, std::set<std::int32_t> set) {
  std::vector<Chain> chains;
  const auto countAt = [&](std::int32_t node) {
    int n = 0;
    for (std::int32_t e : set) n += (edges[static_cast<std::size_t>(e)].start == node) + (edges[static_cast<std::size_t>(e)].end == node);
    return n;
  };
  while (!set.empty()) {
    std::int32_t startEdge = -1, startNode = -1;
    for (std::int32_t e : set) {
      for (std::int32_t node : {edges[static_cast<std::size_t>(e)].start, edges[static_cast<std::size_t>(e)].end}) {
        const int n = countAt(node);
        if (n > 2) throw SolverSpace::SolverMessage(kMsgPeriodicBranch, "FindChains");
        if (n == 1 && startEdge < 0) {
          startEdge = e;
          startNode = node;
        }
      }
      if (startEdge >= 0) break;
    }
    // No free end is left among the remaining edges, so they close on themselves; this is also
    // reached when open chains were taken out first and a loop remains.
    if (startEdge < 0) throw SolverSpace::SolverMessage(kMsgPeriodicLoop, "FindChains");
    Chain chain;
    std::int32_t e = startEdge, node = startNode;
    for (;;) {
      const PeriodicEdgeInput& r = edges[static_cast<std::size_t>(e)];
      const Half h{e, r.start != node};
      chain.push_back(h);
      // Removed before the search for a successor, which would otherwise find this same edge at
      // the new node.
      set.erase(e);
      node = To(r, h);
      std::vector<std::int32_t> next;
      for (std::int32_t k : set)
        if (edges[static_cast<std::size_t>(k)].start == node || edges[static_cast<std::size_t>(k)].end == node) next.push_back(k);
      if (next.empty()) break;
      if (next.size() > 1) throw SolverSpace::SolverMessage(kMsgPeriodicBranch, "FindChains");
      e = next.front();
    }
    chains.push_back(std::move(chain));
  }
  return chains;
}

std::vector<SideEntry> Parameterize(const std::vector<PeriodicEdgeInput>& edges, const Chain& chain, const VariablePosition& pos) {
  std::vector<SideEntry> side;
  for (const Half& h : chain) {
    const std::vector<std::int32_t> v = HalfVariables(edges[static_cast<std::size_t>(h.edge)], h);
    for (std::size_t k = 0; k < v.size(); ++k) side.push_back({v[k], 0, k == 0, 0, 1, 0});
  }
  side.push_back({To(edges[static_cast<std::size_t>(chain.back().edge)], chain.back()), 0, true, 0, 1, 0});
  double s = 0;
  for (std::size_t k = 1; k < side.size(); ++k) {
    s += Distance(pos, side[k - 1].var, side[k].var);
    side[k].param = s;
  }
  for (SideEntry& e : side) e.param = s > 0 ? e.param / s : 0;
  // Set outright so that a side of zero length, whose parameters are all 0, still ends at 1.
  side.back().param = 1;
  return side;
}

// The interval index n only moves forward. With breakpoints 0, 0.5, 1 a parameter 0.75 gets lower
// 1 and weights 0.5 and 0.5, negated on request. A parameter equal to breakpoint 0.5 stays in the
// lower interval with m = 0 and h = 1; BuildUnknowns looks for such weights of magnitude 1 to pin
// a breakpoint to a prescribed value.
void Map(std::vector<SideEntry>& side, const std::vector<double>& B, bool negate) {
  std::size_t n = 0;
  for (SideEntry& e : side) {
    while (n + 2 < B.size() && e.param > B[n + 1]) ++n;
    const double span = B[n + 1] - B[n];
    double h = span > 0 ? (e.param - B[n]) / span : 0;
    h = std::clamp(h, 0.0, 1.0);
    e.lower = static_cast<std::int32_t>(n);
    e.h = h;
    e.m = 1 - h;
    if (negate) {
      e.h = -e.h;
      e.m = -e.m;
    }
  }
}

}  // namespace

// Lists 0, 0.5, 1 and 0, 0.6, 1 give the pairs (0, 0), (0.5, 0.6), (1, 1). The middle pair has
// gaps 0.5 to the left and 0.4 to the right, so it becomes (0.5 * 0.4 + 0.6 * 0.5) / 0.9, about
// 0.556.
std::vector<double> MergeParameters(const std::vector<double>& c, const std::vector<double>& e) {
  std::vector<std::pair<double, double>> pairs;
  std::size_t i = 0, j = 0;
  for (;;) {
    const double a = c[std::min(i, c.size() - 1)], b = e[std::min(j, e.size() - 1)];
    if (a == b) {
      pairs.push_back({a, a});
      if (a >= 1) break;
      ++i;
      ++j;
    } else if (a > b) {
      const double next = j + 1 < e.size() ? e[j + 1] : 1.0;
      // Paired only when b is the last value of its list below a; the smaller value is stored
      // first in either branch.
      if (next > a) pairs.push_back({b, a});
      ++j;
    } else {
      const double next = i + 1 < c.size() ? c[i + 1] : 1.0;
      if (next > b) pairs.push_back({a, b});
      ++i;
    }
    if (!pairs.empty() && pairs.back().first >= 1) break;
    if (i >= c.size() && j >= e.size()) break;
  }
  std::vector<double> B;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto [x, y] = pairs[k];
    if (x == y) {
      B.push_back(x);
      continue;
    }
    const double dl = k > 0 ? x - pairs[k - 1].first : 0;
    const double dr = k + 1 < pairs.size() ? pairs[k + 1].second - y : 0;
    // A pair wider than both its gaps is no match and is dropped: (0.2, 0.7) between (0, 0) and
    // (1, 1) has width 0.5 against gaps 0.2 and 0.3.
    if (y - x > dl && y - x > dr) continue;
    B.push_back(dr + dl > 0 ? (x * dr + y * dl) / (dr + dl) : (x + y) / 2);
  }
  if (B.empty() || B.front() != 0) B.insert(B.begin(), 0.0);
  if (B.back() != 1) B.push_back(1.0);
  return B;
}

std::vector<PeriodicPair> BuildPeriodicPairs(const std::vector<PeriodicEdgeInput>& edges, const VariablePosition& pos) {
  std::vector<PeriodicPair> pairs;
  // Separate sets keep a chain from running from an even edge into an odd one at a shared node.
  for (const bool odd : {false, true}) {
    std::set<std::int32_t> set;
    for (std::size_t e = 0; e < edges.size(); ++e)
      if (edges[e].odd == odd) set.insert(static_cast<std::int32_t>(e));
    if (set.empty()) continue;
    std::vector<Chain> chains = FindChains(edges, set);
    if (chains.size() > 2) throw SolverSpace::SolverMessage(kMsgPeriodicChains, "BuildPeriodicPairs");
    Chain first, second;
    if (chains.size() == 2) {
      first = chains[0];
      second = chains[1];
      const auto end = [&](const Chain& c, bool last) {
        const Half& h = last ? c.back() : c.front();
        const PeriodicEdgeInput& r = edges[static_cast<std::size_t>(h.edge)];
        return last ? To(r, h) : From(r, h);
      };
      const std::int32_t A0 = end(first, false), A1 = end(first, true), B0 = end(second, false), B1 = end(second, true);
      const double v = Distance(pos, A0, B0), w = Distance(pos, A0, B1), F = Distance(pos, A1, B0), G = Distance(pos, A1, B1);
      // The closest pair of ends decides: the second chain is turned when that pair joins a start
      // to an end. For A from (0, 0) to (0, 1) and B from (2, 1) to (2, 0), v is about 2.24 and w
      // is 2, so B is reversed.
      const bool reverse = std::min(F, G) < std::min(v, w) ? F <= G : v > w;
      if (reverse) second = Reverse(second);
    } else {
      const Chain& c = chains[0];
      if (c.size() < 2) throw SolverSpace::SolverMessage(kMsgPeriodicSingle, "BuildPeriodicPairs");
      double total = 0;
      std::vector<double> len;
      for (const Half& h : c) {
        len.push_back(EdgeLength(edges[static_cast<std::size_t>(h.edge)], pos));
        total += len.back();
      }
      double s = total / 2;
      std::size_t cut = c.size();
      for (std::size_t k = 0; k < c.size(); ++k) {
        if (s < len[k]) {
          // The cut goes to the nearer end of the edge that holds the midpoint. Lengths 4, 1, 1
          // give s = 3 in the first edge, with 1 left to its end, so the cut is 1.
          cut = s <= len[k] - s ? k : k + 1;
          break;
        }
        s -= len[k];
      }
      // Leaves at least one edge on each side, also when all lengths are zero and the loop never
      // sets the cut.
      cut = std::clamp<std::size_t>(cut, 1, c.size() - 1);
      first.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(cut));
      // Reversed so that both sides run towards the cut node and reach it at parameter 1.
      second = Reverse(Chain(c.begin() + static_cast<std::ptrdiff_t>(cut), c.end()));
    }
    PeriodicPair pair;
    pair.odd = odd;
    pair.side[0] = Parameterize(edges, first, pos);
    pair.side[1] = Parameterize(edges, second, pos);
    if (odd && pair.side[0].front().var == pair.side[1].front().var) pair.fixedNode = pair.side[0].front().var;
    std::vector<double> c, e;
    for (const SideEntry& s : pair.side[0]) c.push_back(s.param);
    for (const SideEntry& s : pair.side[1]) e.push_back(s.param);
    pair.breakpoints = MergeParameters(c, e);
    Map(pair.side[0], pair.breakpoints, false);
    Map(pair.side[1], pair.breakpoints, odd);
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

}  // namespace SolverSpaceEddyNL
