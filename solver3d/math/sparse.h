#pragma once
// Sparse symmetric systems over mesh nodes. A degree of freedom is a MultiIndex (top, sub,
// entry); the assembly form keeps one row per index with its diagonal and the couplings to
// larger indices (only the upper triangle is stored). Index order is elimination order: the
// largest index is eliminated first, so the node numbering decides the fill-in.

#include <cstdint>
#include <compare>
#include <map>
#include <vector>

namespace kv::math {

struct MultiIndex {
  std::uint32_t top = 0, sub = 0, entry = 0;
  auto operator<=>(const MultiIndex&) const = default;
};

/// A nested vector of depth 3: v[top][sub][entry].
using Vector3 = std::vector<std::vector<std::vector<double>>>;

/// The element of v at k, growing every level as needed (new elements 0).
double& at(Vector3& v, MultiIndex k);
/// The element of v at k, or 0 when v has none there.
double valueAt(const Vector3& v, MultiIndex k);

struct AssemblyRow {
  double diagonal = 0.0;
  /// Couplings to larger indices.
  std::map<MultiIndex, double> upper;
};

/// Assembly form of a depth-3 sparse symmetric matrix.
class AssemblyMatrix {
public:
  explicit AssemblyMatrix(std::size_t tops = 0) : rows_(tops) {}

  /// The element (i, j); i <= j is the caller's duty. Missing rows are created (and the
  /// arrays before them, empty).
  double& entry(MultiIndex i, MultiIndex j);
  double& diagonal(MultiIndex i) { return row(i).diagonal; }
  AssemblyRow& row(MultiIndex i);
  /// The row at i, or null when the matrix has none.
  const AssemblyRow* find(MultiIndex i) const;
  /// Adds another matrix into this one; the other is left empty. A longer array or a map
  /// where this one has none is taken over without copying.
  void accumulate(AssemblyMatrix&& part);
  void clear() { rows_.clear(); }
  bool empty() const;

  /// Calls f(index, row) for every row, in index order.
  template <class F>
  void forEachRow(F&& f) const {
    for (std::uint32_t t = 0; t < rows_.size(); ++t)
      for (std::uint32_t s = 0; s < rows_[t].size(); ++s)
        for (std::uint32_t e = 0; e < rows_[t][s].size(); ++e) f(MultiIndex{t, s, e}, rows_[t][s][e]);
  }

private:
  std::vector<std::vector<std::vector<AssemblyRow>>> rows_;
};

/// A depth-3 byte mask of prescribed degrees of freedom.
using FixedMask = std::vector<std::vector<std::vector<std::uint8_t>>>;
/// False for region nodes (top 3) without reading the mask; out of range throws
/// std::out_of_range.
bool isFixed(const FixedMask& mask, MultiIndex k);

/// The degrees of freedom of a matrix in a flat numbering (index order), with the matrix
/// among them: the diagonal and the couplings to larger flat indices, by row.
struct FlatMatrix {
  std::vector<MultiIndex> dofs;
  std::vector<double> diagonal;
  std::vector<std::vector<std::pair<std::uint32_t, double>>> upper;

  std::size_t size() const { return dofs.size(); }
  /// The flat index of k, or -1.
  std::int64_t indexOf(MultiIndex k) const;
  /// The vector's values at the dofs (0 where it has none).
  std::vector<double> gather(const Vector3& v) const;
  /// Writes the values into v at the dofs, growing it.
  void scatter(const std::vector<double>& x, Vector3& v) const;
  /// y := A x.
  std::vector<double> multiply(const std::vector<double>& x) const;
};

/// The rows of m whose index passes keep (every row when keep is null); couplings to rows that
/// are left out are dropped. A row without diagonal and couplings stands for a node that takes
/// no part and gets the diagonal 1.
template <class Keep>
FlatMatrix flatten(const AssemblyMatrix& m, Keep&& keep);
FlatMatrix flatten(const AssemblyMatrix& m);

/// The connected parts of a flat matrix's graph: the part number of every row, numbered in the
/// order of their smallest row.
std::vector<std::uint32_t> connectedParts(const FlatMatrix& m, std::uint32_t* count = nullptr);

}  // namespace kv::math

#include "solver3d/math/sparse_impl.h"
