#pragma once
// Fast point location over the meshed blocks of a results document: a uniform grid of cells
// (about two triangles each) holding, in file order, the triangles whose box meets the cell,
// and per triangle its corner and the inverse of its affine map, so a query costs one cell
// and a few multiply-adds per candidate. On a shared edge the earlier block and triangle in
// file order wins, as the document's own location does.

#include <cstdint>
#include <vector>

#include "post/generaldoc/general_document.h"

namespace kv::post::values {

class PointLocator {
public:
  explicit PointLocator(const ResultsDocument& doc);
  /// The triangle holding the point (document length unit) with its barycentric weights, or
  /// block -1.
  MeshLocation Locate(double x, double y) const;
  std::size_t TriangleCount() const { return tri_.size(); }
  /// The locator's own number of the triangle holding the point with its weights, or -1.
  int Find(double x, double y, float w[3]) const;
  /// The corners of a found triangle as indices into the nodes of all meshed blocks, each
  /// block's element table in block order.
  const std::uint32_t* Corners(int found) const { return tri_[static_cast<std::size_t>(found)].corner; }
  MeshLocation LocationOf(int found, const float w[3]) const;

private:
  struct Tri {
    float x0, y0, a11, a12, a21, a22;  ///< w1 = a11 dx + a12 dy, w2 = a21 dx + a22 dy
    std::int32_t block, index;
    std::uint32_t corner[3];
  };
  std::vector<Tri> tri_;
  std::vector<std::uint32_t> start_, items_;
  double x0_ = 0, y0_ = 0, cell_ = 1;
  int nx_ = 0, ny_ = 0;
  float eps_ = 1e-5f;
};

/// Located and interpolated evaluation over the document's current layer: the node records of
/// every meshed block gathered once, so a query costs the location and one weighted sum of
/// three records, with the same values as the document's own interpolation. Build it again
/// after the document reads another layer.
class PointSampler {
public:
  explicit PointSampler(const ResultsDocument& doc);
  MeshLocation Locate(double x, double y) const { return locator_.Locate(x, y); }
  /// The record at a point; outside every meshed block only its position (where->block -1).
  PointRecord RecordAt(double x, double y, MeshLocation* where = nullptr) const;
  PointRecord RecordAt(const MeshLocation& at, double x, double y) const;

private:
  const ResultsDocument* doc_;
  PointLocator locator_;
  std::vector<PointRecord> records_;  ///< by the locator's corner indices
};

}  // namespace kv::post::values
