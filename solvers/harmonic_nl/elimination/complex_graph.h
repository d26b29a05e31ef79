#pragma once
// Sparse complex symmetric elimination on a graph: every unknown holds a complex diagonal and
// a list of links to its neighbours, every off-diagonal coefficient is one link. The order is
// chosen by minimum degree in sweeps over the unknowns in index order: the first unknown of
// least degree d starts a sweep that eliminates, in index order, every later unknown whose
// degree is at most d; a neighbour of a pivot whose other neighbours all neighbour the pivot
// is eliminated right after it (it adds no fill). The factor is a stream of multipliers in
// elimination order; substitution works in place. No value is ever conjugated.
//
// The next unknown of a sweep and the least degree are found in a segment tree over the
// index positions, so a search costs O(log n) instead of a scan of the remaining unknowns.

#include <complex>
#include <cstdint>
#include <vector>

namespace SolverSpaceEddyNL {

using Complex = std::complex<double>;

/// Message of a zero or non-finite pivot.
inline constexpr int kMsgZeroPivot = 3111;

class ComplexGraph {
public:
  /// One off-diagonal coefficient as its end sees it.
  struct Link {
    std::int32_t to;
    Complex c;
  };
  explicit ComplexGraph(std::int32_t n = 0);
  std::int32_t Size() const { return static_cast<std::int32_t>(diag_.size()); }
  void AddDiagonal(std::int32_t i, Complex v) { diag_[static_cast<std::size_t>(i)] += v; }
  /// Adds v to the link between a and b (created when absent); a == b adds 2 v to the diagonal.
  void AddLink(std::int32_t a, std::int32_t b, Complex v);
  std::int32_t Degree(std::int32_t i) const { return static_cast<std::int32_t>(adj_[static_cast<std::size_t>(i)].size()); }
  /// Before factorising: the diagonal and the links of unknown i (each link is listed at both ends).
  Complex Diagonal(std::int32_t i) const { return diag_[static_cast<std::size_t>(i)]; }
  const std::vector<Link>& Links(std::int32_t i) const { return adj_[static_cast<std::size_t>(i)]; }
  /// The coefficient between a and b (0 when they are not linked).
  Complex LinkValue(std::int32_t a, std::int32_t b) const;

  /// Eliminates every unknown. A zero or non-finite pivot raises kMsgZeroPivot (as a
  /// SolverMessage naming the unknown) instead of spreading infinities.
  void Factorize();
  /// Solves in place: w holds the right-hand side and receives the solution.
  void Substitute(std::vector<Complex>& w) const;

  /// The unknowns in elimination order.
  const std::vector<std::int32_t>& Order() const { return order_; }
  std::size_t FactorEntries() const { return entries_.size(); }
  /// Bytes held by the factor and the remaining graph.
  std::size_t MemoryBytes() const;

private:
  struct Entry {
    Complex m;
    std::int32_t target;
  };
  void Eliminate(std::int32_t p);
  /// The chained pivot after p (-1 when none): the last neighbour whose links all stay among p's neighbours.
  std::int32_t ChainedPivot() const { return chained_; }

  // Segment tree of the degrees of the remaining unknowns (eliminated: a large value).
  void TreeSet(std::int32_t i, std::int32_t value);
  std::int32_t TreeLeftmostMin(std::int32_t& value) const;
  std::int32_t TreeFirstAtMost(std::int32_t from, std::int32_t limit) const;

  std::vector<std::vector<Link>> adj_;
  std::vector<Complex> diag_;
  std::vector<std::int32_t> order_;
  std::vector<std::int64_t> first_;  ///< per unknown: its first factor entry
  std::vector<std::int32_t> count_;  ///< per unknown: its factor entries
  std::vector<Entry> entries_;
  std::vector<std::int32_t> slot_;   ///< per unknown: position among the pivot's neighbours, -1 otherwise
  std::vector<std::int32_t> seen_;   ///< per neighbour of the pivot: the last neighbour that links to it, plus 1
  std::vector<std::int32_t> tree_;
  std::size_t leaves_ = 1;
  std::int32_t chained_ = -1;
  bool factorized_ = false;
};

}  // namespace SolverSpaceEddyNL
