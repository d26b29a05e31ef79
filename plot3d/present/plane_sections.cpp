/*
 * Cuts the shown field regions with a plane and lays out sample points along a path.
 * AreaSet::build connects one cutter per region without running it; valueRange and blocks then
 * update the cutters and read their outputs, so build has to come first. The sections keep bare
 * pointers into the context's regions, which must outlive them. ContourPolyline is independent of
 * the cutters: it works from its own points alone.
 */
#include "plot3d/present/plane_sections.h"

#include <cmath>
#include <limits>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "plot3d/context/field_info.h"
#include "plot3d/context/plot_context.h"

namespace kv::plot3d {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double distance(const Point3& a, const Point3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Point3 along(const Point3& p, const Point3& q, double f) {
  return {p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f, p[2] + (q[2] - p[2]) * f};
}

// Test this before std::min or std::max, whose result with a NaN depends on the argument order.
bool defined(const std::pair<double, double>& r) { return !std::isnan(r.first) && !std::isnan(r.second); }

}  // namespace

// The values are copied, so later changes to the placed plane do not reach the returned one.
vtkSmartPointer<vtkPlane> implicitPlane(const PlacedPlane& plane) {
  auto p = vtkSmartPointer<vtkPlane>::New();
  p->SetOrigin(plane.origin.data());
  p->SetNormal(plane.normal()[0], plane.normal()[1], plane.normal()[2]);
  return p;
}

// ---- sections ----

VtkArea2d::VtkArea2d(const std::string& regionName, int regionIndex)
    : VtkEntity(3, regionIndex), cutter(vtkSmartPointer<vtkCutter>::New()) {
  name = regionName;
}

// A copy shares the cutter instead of duplicating it, so a new input or plane set through one
// shows in both.
VtkArea2d::VtkArea2d(const VtkArea2d& other) = default;

// The moved-from section is left with a null cutter, for which data() returns null.
VtkArea2d::VtkArea2d(VtkArea2d&& other) noexcept : VtkEntity(other), cutter(std::move(other.cutter)), region(other.region) {}

VtkArea2d::~VtkArea2d() { cutter = nullptr; }

// Returns what the last update left; it does not run the cutter.
vtkDataSet* VtkArea2d::data() const { return cutter ? vtkDataSet::SafeDownCast(cutter->GetOutputDataObject(0)) : nullptr; }

void VtkArea2d::refresh(PlotContext&) {
  if (!region) return;
  state = region->state;
  selected = region->selected;
  inDomain = region->inDomain;
}

void AreaSet::build(PlotContext& context, vtkPlane* plane) {
  plane_ = plane;
  areas_.clear();
  areas_.reserve(context.regions.size());
  for (auto& r : context.regions) {
    if (!r.shown || !r.inDomain) continue;
    VtkArea2d& a = areas_.emplace_back(r.name, r.index);
    a.region = &r;
    a.inDomain = true;
    a.state = r.state;
    a.selected = r.selected;
    // A region without points leaves its cutter unconnected, which valueRange detects by the input
    // count of 0.
    if (r.dataSet && r.dataSet->GetNumberOfPoints() > 0) a.cutter->SetInputData(r.dataSet);
    a.cutter->SetCutFunction(plane);
    // Keeps the plane's distance values from becoming the section's scalars. Triangles are needed
    // because computePlaneIntegrals skips cells that do not have three points.
    a.cutter->GenerateCutScalarsOff();
    a.cutter->GenerateTrianglesOn();
  }
}

std::pair<double, double> AreaSet::valueRange(int quantity) const {
  std::pair<double, double> result{kNaN, kNaN};
  const bool pointArray = quantity >= 0 && quantity <= 8;
  const std::string name = FieldInfo::arrayName(quantity);
  const int component = FieldInfo::vtkComponent(FieldInfo::component(quantity));
  for (const auto& a : areas_) {
    if (!a.region || !a.region->inDomain || a.cutter->GetNumberOfInputConnections(0) == 0) continue;
    a.cutter->Update();
    auto* out = vtkDataSet::SafeDownCast(a.cutter->GetOutputDataObject(0));
    if (!out) continue;
    vtkDataArray* array = pointArray ? out->GetPointData()->GetArray(name.c_str()) : out->GetCellData()->GetArray(name.c_str());
    std::pair<double, double> r{kNaN, kNaN};
    if (array && array->GetNumberOfTuples() > 0 && (component < array->GetNumberOfComponents())) {
      double range[2];
      array->GetRange(range, component);
      // An array without usable values reports a minimum above its maximum and leaves r undefined.
      if (range[0] <= range[1]) r = {range[0], range[1]};
    }
    if (defined(r)) result = defined(result) ? std::pair{std::min(result.first, r.first), std::max(result.second, r.second)} : r;
    // A minimum of 0 has no logarithm and is left alone. Example: for 200 to 200.5, 200 * 0.01 = 2
    // lies in the decade of 1, so the step is 1; the width 0.5 is within it and the range becomes
    // 199 to 201.5.
    if (defined(result) && result.first != 0) {
      const double step = std::pow(10.0, std::floor(std::log10(std::abs(result.first * 0.01))));
      if (result.second >= result.first && result.second - result.first <= step)
        result = {result.first - step, result.second + step};
    }
  }
  return result;
}

vtkSmartPointer<vtkMultiBlockDataSet> AreaSet::blocks() const {
  auto out = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  // Advances only for added blocks, so block numbers can differ from indexes in areas().
  unsigned n = 0;
  for (const auto& a : areas_) {
    if (!a.region || !a.region->inDomain || !a.region->isVisible()) continue;
    a.cutter->Update();
    out->SetBlock(n++, a.cutter->GetOutputDataObject(0));
  }
  return out;
}

// ---- the contour ----

double ContourPolyline::length() const {
  double sum = 0;
  for (int k = 0; k < segmentCount(); ++k) sum += segmentLength(k);
  return sum;
}

double ContourPolyline::segmentLength(int k) const {
  const auto [p, q] = segment(k);
  return distance(p, q);
}

// Throws std::out_of_range unless k is from 0 to segmentCount() - 1.
std::pair<Point3, Point3> ContourPolyline::segment(int k) const {
  return {points_.at(static_cast<std::size_t>(k)), points_.at(static_cast<std::size_t>(k) + 1)};
}

bool ContourPolyline::isClosed() const { return points_.size() >= 3 && points_.front() == points_.back(); }

vtkSmartPointer<vtkLineSource> ContourPolyline::samplingLine(const SamplingSettings& settings, std::vector<double>& distances) const {
  auto line = vtkSmartPointer<vtkLineSource>::New();
  line->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  distances.clear();
  // The segments that have a length.
  std::vector<std::pair<Point3, Point3>> segments;
  // Dropping them keeps the divisions by length below from dividing by zero.
  for (int k = 0; k < segmentCount(); ++k)
    if (points_[static_cast<std::size_t>(k)] != points_[static_cast<std::size_t>(k) + 1]) segments.push_back(segment(k));
  auto add = [&](const Point3& p) { points->InsertNextPoint(p.data()); };
  line->SetResolution(1);
  if (settings.perPart) {
    for (std::size_t k = 0; k < segments.size(); ++k) {
      const auto& [p, q] = segments[k];
      // Later segments start where the previous one ended, so only the first adds its start.
      if (k == 0) add(p);
      if (settings.usesStep()) {
        const double length = distance(p, q);
        for (double s = settings.step; s < length; s += settings.step) add(along(p, q, s / length));
      }
      add(q);
    }
    // The line source subdivides each segment itself: a count of 5 gives resolution 4, hence 3
    // points between the ends. Counts below 2 act as 2.
    if (!settings.usesStep()) line->SetResolution(static_cast<int>(std::max<std::uint64_t>(settings.count, 2) - 1));
  } else if (!segments.empty()) {
    const double a = settings.usesStep() ? settings.step : length() / static_cast<double>(std::max<std::uint64_t>(settings.count, 2) - 1);
    // d is the path distance at the segment's start, s that of the next sample. s is not reset at
    // a joint: segments of 4 and 6 with step 3 give 0, 3, 6, 9 and the end 10, where 6 lies 2 into
    // the second segment. nodesToo adds the joint at 4.
    double d = 0, s = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      const auto& [p, q] = segments[k];
      const double length = distance(p, q), e = d + length;
      const bool takeEnd = settings.nodesToo || k + 1 == segments.size();
      // The path's end is added separately, so stopping slightly short keeps rounding in s from
      // sampling it twice.
      const double limit = takeEnd ? e - a * 1e-4 : e;
      for (; s <= limit; s += a) {
        add(along(p, q, (s - d) / length));
        distances.push_back(s);
      }
      if (takeEnd) {
        add(q);
        distances.push_back(e);
      }
      d = e;
    }
  }
  line->SetPoints(points);
  return line;
}

}  // namespace kv::plot3d
