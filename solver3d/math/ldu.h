#pragma once
// The direct solver of flat sparse symmetric systems: A = U D U^T with U unit upper
// triangular, the largest index eliminated first, no pivoting (the node numbering keeps the
// fill small). A matrix whose graph falls apart into independent parts is factored part by
// part in parallel; each part's factor is the same, bit for bit, as the serial elimination
// of the whole matrix gives.

#include "solver3d/math/sparse.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kv::math {

/// The factor of one connected matrix, stored column by column of the reversed order.
class LduFactor {
public:
  LduFactor() = default;
  /// Factors the rows rows[0..m) of a, the last eliminated first; couplings to other rows are
  /// ignored. Without rows: the whole matrix in index order (the largest index first). With
  /// adjacentOnly, columns are eliminated together only when their flat rows are neighbours, so
  /// a part factors exactly as it does inside the whole matrix in index order.
  void factor(const FlatMatrix& a, const std::vector<std::uint32_t>* rows = nullptr, bool adjacentOnly = false);
  /// x := A^-1 x, over the factor's own numbering (x has size()).
  void solve(std::vector<double>& x) const;
  std::size_t size() const { return pivots_.size(); }
  const std::vector<double>& pivots() const { return pivots_; }
  std::size_t nonZeros() const { return value_.size(); }

private:
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> first_;  // first column of every supernode, then the column count
  // The rows below every supernode (the same for all its columns), from belowStart_[s].
  std::vector<std::size_t> belowStart_;
  std::vector<std::uint32_t> below_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tasks_;  // first and last supernode of each subtree swept apart
  std::vector<double> value_;
  std::vector<double> pivots_;
};

enum class Path { Serial, Parallel };
/// The elimination order inside each part: the index order (the largest index first), or a
/// minimum-degree order of the part's graph (the same solution, usually far less fill).
enum class Order { Index, FillReducing };

/// The factor of a flat matrix: on the serial path in index order the whole matrix at once;
/// otherwise part by part, at the same time on the parallel path.
class Ldu {
public:
  Ldu() = default;
  explicit Ldu(const FlatMatrix& a, Path path = Path::Parallel, Order order = Order::Index) { factor(a, path, order); }
  void factor(const FlatMatrix& a, Path path = Path::Parallel, Order order = Order::Index);
  /// x := A^-1 x over the matrix's flat numbering; a shorter x is padded with zeros, a longer
  /// one cut.
  void solve(std::vector<double>& x) const;
  std::size_t size() const { return n_; }
  /// The pivots in flat order.
  std::vector<double> pivots() const;
  std::size_t parts() const { return parts_.size(); }

private:
  std::size_t n_ = 0;
  bool whole_ = false;  // one factor over the flat numbering itself
  std::vector<std::vector<std::uint32_t>> rows_;  // flat rows of every part, in local order
  std::vector<LduFactor> parts_;
};

}  // namespace kv::math
