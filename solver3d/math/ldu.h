#pragma once
// The direct solver of flat sparse symmetric systems: A = U D U^T with U unit upper
// triangular, the largest index eliminated first, no pivoting (the node numbering keeps the
// fill small). A matrix whose graph falls apart into independent parts is factored part by
// part in parallel; each part's factor is the same, bit for bit, as the serial elimination
// of the whole matrix gives.

#include "solver3d/math/sparse.h"

#include <cstdint>
#include <vector>

namespace kv::math {

/// The factor of one connected matrix, stored column by column of the reversed order.
class LduFactor {
public:
  LduFactor() = default;
  /// Factors the rows rows[0..m) of a (ascending flat indices); couplings to other rows are
  /// ignored. Without rows: the whole matrix.
  void factor(const FlatMatrix& a, const std::vector<std::uint32_t>* rows = nullptr);
  /// x := A^-1 x, over the factor's own numbering (x has size()).
  void solve(std::vector<double>& x) const;
  std::size_t size() const { return pivots_.size(); }
  const std::vector<double>& pivots() const { return pivots_; }
  std::size_t nonZeros() const { return rowIndex_.size(); }

private:
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> rowIndex_;
  std::vector<double> value_;
  std::vector<double> pivots_;
};

enum class Path { Serial, Parallel };

/// The factor of a flat matrix, split into its independent parts on the parallel path.
class Ldu {
public:
  Ldu() = default;
  explicit Ldu(const FlatMatrix& a, Path path = Path::Parallel) { factor(a, path); }
  void factor(const FlatMatrix& a, Path path = Path::Parallel);
  /// x := A^-1 x over the matrix's flat numbering; a shorter x is padded with zeros, a longer
  /// one cut.
  void solve(std::vector<double>& x) const;
  std::size_t size() const { return n_; }
  /// The pivots in flat order.
  std::vector<double> pivots() const;
  std::size_t parts() const { return parts_.size(); }

private:
  std::size_t n_ = 0;
  std::vector<std::vector<std::uint32_t>> rows_;  // flat rows of every part, ascending
  std::vector<LduFactor> parts_;
};

}  // namespace kv::math
