#pragma once
// Samples of the 3D field along a path: here a contour (a polyline given by its source, such
// as the contour drawn on a cut plane) sampled through the visible field regions' grids; and the
// physical components of a sample that the XY plot and the table show.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::plot3d {

class PlotContext;
using Point3 = std::array<double, 3>;

/// How a path is sampled: by count (points of the whole path, or of each part) or by step.
struct SamplingSettings {
  std::uint64_t count = 21;
  bool perPart = false;
  bool nodesToo = false;
  double step = 0.0;  ///< metres; sampling by step when greater than 0
  bool useOwnPoints = true;
  bool usesStep() const { return step > 0; }
  bool consistent() const { return usesStep() ? count == 0 : count >= 2 && step == 0.0; }
};

/// Position (metres), potential, gradient, K (coefficient / field scale), distance (metres).
struct PathSample {
  double x = 0, y = 0, z = 0;
  double u = 0;
  double gx = 0, gy = 0, gz = 0;
  double k = 0;
  double distance = 0;
};

/// A physical component of a sample: 0 U, 1 |grad|, 2-4 grad, 5 K |grad| scale, 6-8 K grad
/// scale, 9 K, 11-13 position, 14 distance; 0 for any other.
double value(const PathSample& sample, int component, double scale);

/// Where the points of a contour come from (the contour editor of a plane view).
class ContourSource {
public:
  virtual ~ContourSource() = default;
  virtual std::vector<Point3> contourPoints() const = 0;
};

/// The points of the sampling line of a contour and, when the whole path is sampled, their
/// distances along it (empty per part).
struct SamplingLine {
  std::vector<Point3> points;
  std::vector<double> distances;
};
SamplingLine samplingLine(const std::vector<Point3>& contour, const SamplingSettings& settings);

class PathProbe {
public:
  /// A probe of the contour of a plane (the plane is kept for the owner).
  PathProbe(const ContourSource* contour, const void* plane, PlotContext* context)
      : onPlane_(true), context_(context), plane_(plane), contour_(contour) {}
  /// A probe along the chain of the selected model edges, else of the boundary of the selected
  /// faces (one segment per user edge); the field is read at the mesh nodes along it.
  explicit PathProbe(PlotContext* context) : onPlane_(false), context_(context), plane_(nullptr), contour_(nullptr) {}

  bool liesOnPlane() const { return onPlane_; }
  const void* plane() const { return plane_; }
  /// Recomputes the samples; the number of path segments, 0 without a usable path.
  int sample(const SamplingSettings& settings);
  const std::vector<PathSample>& samples() const { return samples_; }
  std::size_t sampleCount() const { return samples_.size(); }
  /// The distance of the last sample (0 with fewer than two).
  double pathLength() const;
  double segmentLength(std::size_t k) const;
  /// The mesh nodes along an edge path (0 on a plane).
  std::size_t nodeCount() const { return onPlane_ ? 0 : nodes_.size(); }

private:
  int sampleEdges(const SamplingSettings& settings);
  /// The field at points of the visible domain regions' grids.
  std::vector<PathSample> probePoints(const std::vector<Point3>& points) const;
  bool onPlane_;
  PlotContext* context_;
  const void* plane_;
  const ContourSource* contour_;
  std::vector<PathSample> samples_;
  bool distancesSet_ = false;
  /// Edge paths: the mesh nodes in order and each user edge's first and last node index.
  std::vector<Point3> nodes_;
  std::vector<std::pair<std::size_t, std::size_t>> segments_;
};

}  // namespace kv::plot3d
