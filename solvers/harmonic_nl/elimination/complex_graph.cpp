/*
 * Factorises a complex symmetric matrix into multipliers and inverse pivots by removing one
 * unknown at a time from the graph. Factorize sizes the work arrays and fills the segment tree,
 * then lets the tree pick pivots for Eliminate, which folds a pivot into its neighbours and names
 * in chained_ the one to follow at once, if any. The graph is consumed on the way: the links are
 * emptied and diag_ ends up holding inverse pivots, so the matrix must be complete before
 * Factorize, and Substitute needs Factorize to have run.
 */
#include "solvers/harmonic_nl/elimination/complex_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "solvers/common/mesh/solver_message.h"

namespace SolverSpaceEddyNL {

namespace {
// Larger than a degree can be, so an eliminated or padding leaf never passes a sweep's limit.
constexpr std::int32_t kGone = std::numeric_limits<std::int32_t>::max();
}

ComplexGraph::ComplexGraph(std::int32_t n)
    : adj_(static_cast<std::size_t>(n)), diag_(static_cast<std::size_t>(n), Complex(0, 0)) {}

void ComplexGraph::AddLink(std::int32_t a, std::int32_t b, Complex v) {
  if (a == b) {
    diag_[static_cast<std::size_t>(a)] += 2.0 * v;
    return;
  }
  std::vector<Link>& la = adj_[static_cast<std::size_t>(a)];
  for (Link& l : la)
    if (l.to == b) {
      // Both ends store a copy of the coefficient and Eliminate reads whichever end it visits, so
      // the two must change together.
      l.c += v;
      for (Link& k : adj_[static_cast<std::size_t>(b)])
        if (k.to == a) k.c += v;
      return;
    }
  la.push_back({b, v});
  adj_[static_cast<std::size_t>(b)].push_back({a, v});
}

Complex ComplexGraph::LinkValue(std::int32_t a, std::int32_t b) const {
  for (const Link& l : adj_[static_cast<std::size_t>(a)])
    if (l.to == b) return l.c;
  return Complex(0, 0);
}

void ComplexGraph::TreeSet(std::int32_t i, std::int32_t value) {
  std::size_t k = leaves_ + static_cast<std::size_t>(i);
  tree_[k] = value;
  for (k >>= 1; k >= 1; k >>= 1) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
}

std::int32_t ComplexGraph::TreeLeftmostMin(std::int32_t& value) const {
  value = tree_[1];
  if (value == kGone) return -1;
  std::size_t k = 1;
  while (k < leaves_) k = tree_[2 * k] == value ? 2 * k : 2 * k + 1;
  return static_cast<std::int32_t>(k - leaves_);
}

std::int32_t ComplexGraph::TreeFirstAtMost(std::int32_t from, std::int32_t limit) const {
  // Leftmost leaf at or after `from` with a value <= limit.
  if (from >= Size()) return -1;
  std::size_t k = leaves_ + static_cast<std::size_t>(from);
  if (tree_[k] <= limit) return from;
  // Climb until a right sibling subtree holds a candidate, then descend into it.
  while (k > 1) {
    // With leaves 1, 3, 2, 5, from 1 and limit 2, the climb goes from node 5 to node 2, whose
    // sibling 3 has minimum 2, and descends to leaf 2.
    if ((k & 1) == 0 && tree_[k + 1] <= limit) {
      k = k + 1;
      while (k < leaves_) k = tree_[2 * k] <= limit ? 2 * k : 2 * k + 1;
      return static_cast<std::int32_t>(k - leaves_);
    }
    k >>= 1;
  }
  return -1;
}

void ComplexGraph::Eliminate(std::int32_t p) {
  const std::size_t P = static_cast<std::size_t>(p);
  const Complex d = diag_[P];
  // The negated comparison makes a NaN magnitude fail too.
  if (!(std::abs(d) > 0) || !std::isfinite(d.real()) || !std::isfinite(d.imag()))
    throw SolverSpace::SolverMessage(kMsgZeroPivot, "ComplexGraph::Eliminate", "unknown " + std::to_string(p));
  const Complex inv = 1.0 / d;
  diag_[P] = inv;
  std::vector<Link> nb = std::move(adj_[P]);
  adj_[P].clear();
  adj_[P].shrink_to_fit();
  for (std::size_t k = 0; k < nb.size(); ++k) slot_[static_cast<std::size_t>(nb[k].to)] = static_cast<std::int32_t>(k);
  // seen[j] == k + 1: q_k already links to neighbour j (no fill needed).
  seen_.assign(nb.size(), 0);
  chained_ = -1;
  first_[P] = static_cast<std::int64_t>(entries_.size());
  count_[P] = static_cast<std::int32_t>(nb.size());
  for (std::size_t k = 0; k < nb.size(); ++k) {
    const std::int32_t q = nb[k].to;
    const Complex c = nb[k].c, m = c * inv;
    diag_[static_cast<std::size_t>(q)] -= c * m;
    std::vector<Link>& lq = adj_[static_cast<std::size_t>(q)];
    bool inside = true;  // every other neighbour of q neighbours p
    for (std::size_t j = 0; j < lq.size();) {
      const std::int32_t r = lq[j].to;
      if (r == p) {
        // The last link moves into the gap, so j stays put and that link is examined next.
        lq[j] = lq.back();
        lq.pop_back();
        continue;
      }
      const std::int32_t s = slot_[static_cast<std::size_t>(r)];
      if (s >= 0) {
        lq[j].c -= m * nb[static_cast<std::size_t>(s)].c;
        seen_[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(k) + 1;
      } else {
        inside = false;
      }
      ++j;
    }
    // Fill, like the update above, touches q's list alone; the neighbour at the other end changes
    // its own copy in its turn.
    for (std::size_t j = 0; j < nb.size(); ++j)
      if (j != k && seen_[j] != static_cast<std::int32_t>(k) + 1) lq.push_back({nb[j].to, -(m * nb[j].c)});
    entries_.push_back({m, q});
    // After this step q is linked just to p's other neighbours, which are then all linked to each
    // other, so its degree is one below p's.
    if (inside) chained_ = q;
  }
  for (const Link& l : nb) slot_[static_cast<std::size_t>(l.to)] = -1;
  order_.push_back(p);
  TreeSet(p, kGone);
  for (const Link& l : nb) TreeSet(l.to, Degree(l.to));
}

void ComplexGraph::Factorize() {
  const std::int32_t n = Size();
  order_.clear();
  order_.reserve(static_cast<std::size_t>(n));
  entries_.clear();
  first_.assign(static_cast<std::size_t>(n), 0);
  count_.assign(static_cast<std::size_t>(n), 0);
  slot_.assign(static_cast<std::size_t>(n), -1);
  leaves_ = 1;
  while (leaves_ < static_cast<std::size_t>(std::max(n, 1))) leaves_ <<= 1;
  tree_.assign(2 * leaves_, kGone);
  for (std::int32_t i = 0; i < n; ++i) tree_[leaves_ + static_cast<std::size_t>(i)] = Degree(i);
  for (std::size_t k = leaves_; k-- > 1;) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  for (;;) {
    std::int32_t d = 0;
    std::int32_t p = TreeLeftmostMin(d);
    if (p < 0) break;
    while (p >= 0) {
      Eliminate(p);
      for (std::int32_t s = chained_; s >= 0; s = chained_) Eliminate(s);
      // Resumes after p, not after the chained pivots; an earlier unknown whose degree has dropped
      // waits for the next sweep.
      p = TreeFirstAtMost(p + 1, d);
    }
  }
  factorized_ = true;
}

// For diagonal 2, 3 and link 1 the factor holds m = 0.5 and inverse pivots 0.5 and 0.4; the
// right-hand side (3, 4) becomes (1.5, 1) after the forward pass and (1, 1) after the backward
// one.
void ComplexGraph::Substitute(std::vector<Complex>& w) const {
  for (const std::int32_t p : order_) {
    const std::size_t P = static_cast<std::size_t>(p);
    const Complex v = w[P];
    if (v != Complex(0, 0)) {
      const Entry* e = entries_.data() + first_[P];
      for (std::int32_t k = 0; k < count_[P]; ++k) w[static_cast<std::size_t>(e[k].target)] -= v * e[k].m;
    }
    w[P] = v * diag_[P];
  }
  // An entry's target was eliminated later than Q, so going backwards finds its value final.
  for (std::size_t i = order_.size(); i-- > 0;) {
    const std::size_t Q = static_cast<std::size_t>(order_[i]);
    const Entry* e = entries_.data() + first_[Q];
    Complex s = w[Q];
    for (std::int32_t k = count_[Q]; k-- > 0;) s -= e[k].m * w[static_cast<std::size_t>(e[k].target)];
    w[Q] = s;
  }
}

std::size_t ComplexGraph::MemoryBytes() const {
  std::size_t b = entries_.capacity() * sizeof(Entry) + diag_.capacity() * sizeof(Complex);
  for (const auto& a : adj_) b += a.capacity() * sizeof(Link);
  return b;
}

}  // namespace SolverSpaceEddyNL
