#pragma once
// The assembled elasticity system with two unknowns per node: a symmetric matrix of 2x2
// blocks in compressed rows (both triangles stored), its block LDL^T factor in a
// minimum-degree order, and the conjugate-gradient solve preconditioned by the factor.
// A pivot block that is not positive definite (a mechanism, elastic constants of 0) fails
// with kMsgBadPivot instead of writing inf or NaN; the iteration has a limit and a stagnation
// test (kMsgNotConverged).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace SolverSpaceStress {

/// A 2x2 block, row-major: xx, xy, yx, yy.
using Block2 = std::array<double, 4>;

class BlockSystem {
public:
  /// Builds the pattern from the node pairs (i, j) that share an element; each pair is given in
  /// both directions or once, diagonals are added.
  void BuildPattern(std::int32_t nodeCount, std::vector<std::pair<std::int32_t, std::int32_t>> pairs);

  std::int32_t NodeCount() const { return n_; }
  /// The block of (row i, column j), which must be in the pattern.
  Block2& At(std::int32_t i, std::int32_t j);
  const std::vector<std::int32_t>& RowStart() const { return rowStart_; }
  const std::vector<std::int32_t>& Columns() const { return cols_; }
  std::vector<Block2>& Values() { return values_; }
  const std::vector<Block2>& Values() const { return values_; }
  std::int32_t DiagonalIndex(std::int32_t i) const { return diag_[static_cast<std::size_t>(i)]; }

  /// y = A x.
  void Multiply(const std::vector<double>& x, std::vector<double>& y) const;

private:
  std::int32_t n_ = 0;
  std::vector<std::int32_t> rowStart_, cols_, diag_;
  std::vector<Block2> values_;
};

/// Block LDL^T factor of a BlockSystem.
class BlockFactor {
public:
  /// Orders and factors; raises SolverMessage kMsgBadPivot for a pivot block that is not
  /// positive definite relative to the node's own diagonal.
  void Factor(const BlockSystem& a);
  /// x = A^-1 b (in place).
  void Solve(std::vector<double>& x) const;
  std::size_t FactorBlocks() const { return rows_.size(); }

private:
  std::int32_t n_ = 0;
  std::vector<std::int32_t> perm_, inv_;
  std::vector<std::int32_t> colStart_, rows_;
  std::vector<Block2> lower_;
  std::vector<std::array<double, 3>> inversePivot_;  ///< symmetric: xx, yy, xy
  mutable std::vector<double> scratch_;
};

struct CgReport {
  int iterations = 0;
  double ratio = 0;  ///< final squared residual over the initial one
};

/// Solves A x = b by conjugate gradients preconditioned with the factor, starting at x.
/// Converged when the squared residual ratio is at most tolerance, or when the iteration
/// stagnates below the round-off floor; otherwise kMsgNotConverged after the limit or a
/// stagnation above the floor. onIteration is called after every iteration (cancel check).
CgReport SolveConjugateGradient(const BlockSystem& a, const BlockFactor& m, const std::vector<double>& b,
                                std::vector<double>& x, double tolerance,
                                const std::function<void(int iteration, double ratio)>& onIteration = {});

}  // namespace SolverSpaceStress
