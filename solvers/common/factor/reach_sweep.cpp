// The reach sweeps of a block factor. A large factor's reach rows are spread over its arrays
// between rows the sweeps skip, and the cache brings in those gaps with them; PackReach copies
// them once, in the order the sweeps read them, as panels: a run of positions whose rows share
// one tail of targets takes that tail's values column by column interleaved and its targets
// once, and its sweeps pass over the tail once for all its columns rather than once per row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "solvers/common/factor/factor.h"

namespace SolverSpace {

namespace {

/// Calls pass(columns) with a std::index_sequence of a panel's s columns (1..kMaxReachPanel),
/// for the one pass over its tail that takes them all.
template <class Pass>
inline void WithColumns(std::int32_t s, Pass&& pass) {
  static_assert(kMaxReachPanel == 8);
  switch (s) {
    case 1: return pass(std::make_index_sequence<1>{});
    case 2: return pass(std::make_index_sequence<2>{});
    case 3: return pass(std::make_index_sequence<3>{});
    case 4: return pass(std::make_index_sequence<4>{});
    case 5: return pass(std::make_index_sequence<5>{});
    case 6: return pass(std::make_index_sequence<6>{});
    case 7: return pass(std::make_index_sequence<7>{});
    default: return pass(std::make_index_sequence<8>{});
  }
}

/// Values of a panel in the packed form: its pivots, its triangle column by column, its tail.
std::size_t PanelValues(const SparseFactor::ReachPanel& p) {
  const std::size_t s = static_cast<std::size_t>(p.size);
  return s + s * (s - 1) / 2 + s * static_cast<std::size_t>(p.length);
}

/// The forward pass over a panel's tail of its columns G... (values interleaved, G... of each
/// entry one after another): every tail entry takes the columns' terms in column order. The
/// columns are named one by one, which keeps their values in registers.
template <std::size_t... G>
inline void ForwardTail(std::index_sequence<G...>, const std::uint16_t* tail, std::int32_t length, const double* value,
                        const double* xs, double* x) {
  constexpr std::size_t n = sizeof...(G);
  const double c[] = {xs[G]...};
  for (std::int32_t t = 0; t < length; ++t, value += n) {
    double& at = x[tail[t]];
    double y = at;
    ((y -= value[G] * c[G]), ...);
    at = y;
  }
}

/// ForwardTail of n columns of which some are zero: those have no terms.
inline void ForwardTailSkipping(std::int32_t n, const std::uint16_t* tail, std::int32_t length, const double* value,
                                const double* xs, double* x) {
  std::int32_t lane[kMaxReachPanel];
  std::int32_t lanes = 0;
  for (std::int32_t g = 0; g < n; ++g)
    if (xs[g] != 0) lane[lanes++] = g;
  if (lanes == 0) return;
  for (std::int32_t t = 0; t < length; ++t, value += n) {
    double& at = x[tail[t]];
    double y = at;
    for (std::int32_t l = 0; l < lanes; ++l) y -= value[lane[l]] * xs[lane[l]];
    at = y;
  }
}

/// The backward pass over a panel's tail of its columns G...: every column's accumulator takes
/// the tail's terms from its last entry down.
template <std::size_t... G>
inline void BackwardTail(std::index_sequence<G...>, const std::uint16_t* tail, std::int32_t length, const double* value,
                         double* acc, const double* x) {
  constexpr std::size_t n = sizeof...(G);
  double a[] = {acc[G]...};
  value += n * static_cast<std::size_t>(length);
  for (std::int32_t t = length; t-- > 0;) {
    value -= n;
    const double y = x[tail[t]];
    ((a[G] -= y * value[G]), ...);
  }
  ((acc[G] = a[G]), ...);
}

/// SolveFactorOnReach in the factor's rows themselves (targets in the form it holds them).
template <class Target>
void SweepRows(const SparseFactor& f, const Target* target, double* x) {
  const std::int32_t* start = f.rowStart.data();
  const double* value = f.rowValue.data();
  const double* ip = f.inversePivot.data();
  const std::int32_t* reach = f.reach.data();
  const std::size_t m = f.reach.size();
  for (std::size_t i = 0; i < m; ++i) {
    const std::int32_t k = reach[i];
    const double xk = x[k];
    if (xk != 0) {
      for (std::int32_t r = start[k]; r < start[k + 1]; ++r) x[target[r]] -= value[r] * xk;
      x[k] = xk * ip[k];
    }
  }
  for (std::size_t i = m; i-- > 0;) {
    const std::int32_t k = reach[i];
    double xk = x[k];
    for (std::int32_t r = start[k + 1]; r-- > start[k];) xk -= x[target[r]] * value[r];
    x[k] = xk;
  }
}

/// SolveFactorOnReach in the packed form. Per panel the forward sweep runs the triangle column
/// by column as the rows do, the tail left for later (no column of the panel reads it), then
/// the pass over the tail; the backward one the pass over the tail, then the triangle from the
/// last column down, each finished column's value going into the earlier columns'
/// accumulators (which take it in their rows' reverse order).
void SweepPanels(const SparseFactor& f, double* x) {
  const SparseFactor::ReachPanel* panel = f.reachPanels.data();
  const std::size_t panels = f.reachPanels.size();
  const double* value = f.reachValue.data();
  const std::uint16_t* target = f.reachTarget.data();
  double column[kMaxReachPanel];
  for (std::size_t p = 0; p < panels; ++p) {
    const std::int32_t k = panel[p].position, s = panel[p].size, length = panel[p].length;
    const double* pivot = value;
    const double* triangle = pivot + s;
    for (std::int32_t j = 0; j < s; ++j) {
      const std::int32_t inside = s - 1 - j;
      const double xj = x[k + j];
      column[j] = xj;
      if (xj != 0) {
        double* y = x + k + j + 1;
        for (std::int32_t q = 0; q < inside; ++q) y[q] -= triangle[q] * xj;
        x[k + j] = xj * pivot[j];
      }
      triangle += inside;
    }
    const double* tail = triangle;
    WithColumns(s, [&](auto columns) {
      bool all = true;
      for (std::int32_t g = 0; g < s; ++g) all = all && column[g] != 0;
      if (all) ForwardTail(columns, target, length, tail, column, x);
      else ForwardTailSkipping(s, target, length, tail, column, x);
    });
    tail += static_cast<std::size_t>(s) * static_cast<std::size_t>(length);
    value = tail;
    target += length;
  }
  for (std::size_t p = panels; p-- > 0;) {
    const std::int32_t k = panel[p].position, s = panel[p].size, length = panel[p].length;
    value -= PanelValues(panel[p]);
    target -= length;
    for (std::int32_t j = 0; j < s; ++j) column[j] = x[k + j];
    const double* triangle = value + s;
    const double* tail = triangle + static_cast<std::size_t>(s) * static_cast<std::size_t>(s - 1) / 2;
    WithColumns(s, [&](auto columns) { BackwardTail(columns, target, length, tail, column, x); });
    for (std::int32_t c = s; c-- > 0;) {
      const double xc = column[c];
      x[k + c] = xc;
      // Column j's entry for position k + c: c - j - 1 into its triangle column.
      const double* at = triangle + c;
      for (std::int32_t j = 0; j < c; ++j) {
        column[j] -= xc * at[-1];
        at += s - 2 - j;
      }
    }
  }
}

}  // namespace

void PackReach(SparseFactor& f) {
  f.reachPanels.clear();
  f.reachValue.clear();
  f.reachTarget.clear();
  if (f.reach.empty() || f.shortTarget.empty() || !f.rowTarget.empty()) return;
  const std::int32_t* start = f.rowStart.data();
  const std::uint16_t* target = f.shortTarget.data();
  const double* rowValue = f.rowValue.data();
  const std::int32_t* reach = f.reach.data();
  const std::int32_t m = static_cast<std::int32_t>(f.reach.size());
  // Row a continues into row a + 1 when it is a + 1 followed by that row.
  const auto continues = [&](std::int32_t a) {
    const std::int32_t begin = start[a], end = start[a + 1];
    if (end - begin != start[a + 2] - start[a + 1] + 1 || target[begin] != a + 1) return false;
    return std::equal(target + begin + 1, target + end, target + start[a + 1]);
  };
  std::size_t values = 0, targets = 0;
  for (std::int32_t i = 0; i < m;) {
    const std::int32_t k = reach[i];
    std::int32_t s = 1;
    while (s < kMaxReachPanel && i + s < m && reach[i + s] == k + s && continues(k + s - 1)) ++s;
    const std::int32_t last = k + s - 1;
    f.reachPanels.push_back({k, s, start[last + 1] - start[last]});
    values += PanelValues(f.reachPanels.back());
    targets += static_cast<std::size_t>(f.reachPanels.back().length);
    i += s;
  }
  f.reachPanels.shrink_to_fit();
  f.reachValue.resize(values);
  f.reachTarget.resize(targets);
  double* value = f.reachValue.data();
  std::uint16_t* tailTarget = f.reachTarget.data();
  for (const SparseFactor::ReachPanel& p : f.reachPanels) {
    const std::int32_t k = p.position, s = p.size, length = p.length;
    for (std::int32_t j = 0; j < s; ++j) *value++ = f.inversePivot[static_cast<std::size_t>(k + j)];
    for (std::int32_t j = 0; j < s; ++j)
      value = std::copy(rowValue + start[k + j], rowValue + start[k + j] + (s - 1 - j), value);
    for (std::int32_t t = 0; t < length; ++t)
      for (std::int32_t j = 0; j < s; ++j) *value++ = rowValue[start[k + j] + (s - 1 - j) + t];
    tailTarget = std::copy(target + start[k + s - 1], target + start[k + s], tailTarget);
  }
}

void SolveFactorOnReach(const SparseFactor& f, double* x) {
  if (!f.reachPanels.empty()) SweepPanels(f, x);
  else if (!f.byteTarget.empty()) SweepRows(f, f.byteTarget.data(), x);
  else f.WithTargets([&](const auto* target) { SweepRows(f, target, x); });
}

}  // namespace SolverSpace
