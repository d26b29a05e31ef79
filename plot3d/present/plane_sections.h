#pragma once
// What the plane results view draws from: the sections of the shown field regions by the plane
// (one cutter per region, carrying the region's field arrays), their value ranges, and the
// contour polyline drawn on the plane with the line its samples lie on.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <vtkCutter.h>
#include <vtkLineSource.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPlane.h>
#include <vtkSmartPointer.h>

#include "plot3d/context/vtk_entity.h"
#include "plot3d/present/plane_cuts.h"
#include "plot3d/probe/path_probe.h"

namespace kv::plot3d {

/// The implicit plane of a placed plane.
vtkSmartPointer<vtkPlane> implicitPlane(const PlacedPlane& plane);

/// The section of one region by the plane.
class VtkArea2d final : public VtkEntity {
public:
  VtkArea2d(const std::string& regionName, int regionIndex);
  VtkArea2d(const VtkArea2d& other);
  VtkArea2d(VtkArea2d&& other) noexcept;
  ~VtkArea2d() override;

  /// The section pipeline: its output holds the section's triangles with the region's arrays.
  vtkSmartPointer<vtkCutter> cutter;
  /// The region the section was cut from.
  RegionEntity* region = nullptr;

  vtkDataSet* data() const override;
  geom3d::UserEntity* userEntity() const override { return region ? region->modelEntity : nullptr; }
  /// The section shows as its region does.
  void refresh(PlotContext& context) override;
  void select(PlotContext&, bool) override {}
  VtkEntityN<3>* ownerRegion(PlotContext&, bool) override { return nullptr; }
};

/// The sections of the shown domain regions by one plane.
class AreaSet {
public:
  /// One section per shown domain region in the context's order; nothing is cut yet.
  void build(PlotContext& context, vtkPlane* plane);
  /// Of quantity 0-9 over the domain sections (both NaN when no section holds values); a
  /// range no wider than a hundredth of its minimum's decade is widened by that step.
  std::pair<double, double> valueRange(int quantity) const;
  /// The cut data of the sections of visible domain regions, in order.
  vtkSmartPointer<vtkMultiBlockDataSet> blocks() const;

  std::vector<VtkArea2d>& areas() { return areas_; }
  const std::vector<VtkArea2d>& areas() const { return areas_; }
  vtkPlane* plane() const { return plane_; }

private:
  std::vector<VtkArea2d> areas_;
  vtkPlane* plane_ = nullptr;
};

/// A contour's points in path order (a closed one repeats its first point at the end).
class ContourPolyline {
public:
  ContourPolyline() = default;
  explicit ContourPolyline(std::vector<Point3> points) : points_(std::move(points)) {}

  double length() const;
  double segmentLength(int k) const;
  int segmentCount() const { return static_cast<int>(points_.size()) - 1; }
  bool hasSegments() const { return points_.size() > 1; }
  int pointCount() const { return static_cast<int>(points_.size()); }
  std::pair<Point3, Point3> segment(int k) const;
  /// At least three points and the last one exactly the first.
  bool isClosed() const;
  const std::vector<Point3>& points() const { return points_; }

  /// The line through the sample points (with the settings' count or step); distances gets
  /// the samples' distances along the whole path (none per part). Segments of zero length
  /// count as absent.
  vtkSmartPointer<vtkLineSource> samplingLine(const SamplingSettings& settings, std::vector<double>& distances) const;

private:
  std::vector<Point3> points_;
};

}  // namespace kv::plot3d
