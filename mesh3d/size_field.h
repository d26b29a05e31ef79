#pragma once
// The mesh size field of the edge stage: one sample per model vertex, eight far corners and a
// few refinement points tetrahedralized (3D Delaunay); the given sizes are held fixed and the
// free values solve the linear-element Laplace equation, so a free sample gets the harmonic
// blend of the given sizes. Also the distance of every vertex to its nearest neighbour.

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace kv::mesh1d {

/// A small sparse symmetric system: upper triangle by rows, factored as L D L^T in place.
class SparseSymmetric {
public:
  void resize(std::size_t n);
  std::size_t size() const { return diagonal_.size(); }
  /// Adds v at (i, j); i == j is the diagonal. Grows the matrix to cover both.
  void add(std::size_t i, std::size_t j, double v);
  /// Sets the diagonal entry (growing the matrix).
  void setDiagonal(std::size_t i, double v);
  double at(std::size_t i, std::size_t j) const;
  /// Solves A x = b in place (b resized to the row count). A zero pivot leaves its unknown 0.
  /// The factorisation replaces the matrix.
  void solve(std::vector<double>& b);
  /// Off-diagonal entries after the factorisation (the fill), or before it.
  std::size_t offDiagonalCount() const;

private:
  std::vector<double> diagonal_;
  std::vector<std::map<std::size_t, double>> upper_;
};

class SizeField {
public:
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Vb = CGAL::Triangulation_vertex_base_with_info_3<std::uint32_t, Kernel>;
  using Tds = CGAL::Triangulation_data_structure_3<Vb>;
  using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Tds>;
  using Point = Kernel::Point_3;

  /// Appends a sample; a size other than 0 (and not NaN) fixes it.
  void addSample(double x, double y, double z, double size);
  /// Tetrahedralizes the samples and computes the nearest distances; with at least one fixed
  /// sample also solves the field. False when no sample is fixed.
  bool build();
  double nearestDistance(std::size_t i) const;
  /// The solved value, or the given size where the solution is 0.
  double sizeAt(std::size_t i) const;
  bool isFixed(std::size_t i) const;
  std::size_t sampleCount() const { return samples_.size(); }
  std::uint64_t fixedCount() const { return fixedCount_; }

private:
  std::size_t addBoxCorners();
  void computeNearestDistances();
  bool refineFlatCells();
  bool isFlat(const Delaunay::Cell_handle& c) const;
  void addStiffness(double x, std::uint32_t i, std::uint32_t j);

  std::uint64_t fixedCount_ = 0;
  std::vector<std::array<double, 3>> samples_;
  std::vector<double> given_;
  SparseSymmetric matrix_;
  std::vector<double> solution_;
  std::vector<double> nearestSquared_;
  Delaunay triangulation_;
};

/// Whether a value counts as non-zero (a NaN counts as zero).
inline bool nonZero(double v) { return v == v && v != 0.0; }

}  // namespace kv::mesh1d
