#pragma once
// Fast point location over the meshed blocks of a results document: a uniform grid of cells
// (about two triangles each) holding, in file order, the triangles whose box meets the cell,
// and per triangle its corner and the inverse of its affine map, so a query costs one cell
// and a few multiply-adds per candidate. On a shared edge the earlier block and triangle in
// file order wins, as the document's own location does.

#include <cstdint>
#include <vector>

#include "post/document/results_document.h"

namespace kv::post::values {

class PointLocator {
public:
  explicit PointLocator(const ResultsDocument& doc);
  /// The triangle holding the point (document length unit) with its barycentric weights, or
  /// block -1.
  MeshLocation Locate(double x, double y) const;
  std::size_t TriangleCount() const { return tri_.size(); }

private:
  struct Tri {
    float x0, y0, a11, a12, a21, a22;  ///< w1 = a11 dx + a12 dy, w2 = a21 dx + a22 dy
    std::int32_t block, index;
  };
  std::vector<Tri> tri_;
  std::vector<std::uint32_t> start_, items_;
  double x0_ = 0, y0_ = 0, cell_ = 1;
  int nx_ = 0, ny_ = 0;
  float eps_ = 1e-5f;
};

}  // namespace kv::post::values
