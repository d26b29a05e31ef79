#include "plot3d/probe/path_probe.h"

#include <cmath>

#include <vtkCellData.h>
#include <vtkCellDataToPointData.h>
#include <vtkCompositeDataProbeFilter.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkCellArray.h>

#include "plot3d/context/plot_context.h"

namespace kv::plot3d {

namespace {

double distance(const Point3& a, const Point3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Point3 lerp(const Point3& a, const Point3& b, double f) {
  return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
}

/// The point at distance s along the polyline.
Point3 pointAt(const std::vector<Point3>& line, const std::vector<double>& at, double s) {
  for (std::size_t i = 1; i < line.size(); ++i)
    if (s <= at[i] || i + 1 == line.size()) {
      const double v = at[i] - at[i - 1];
      return lerp(line[i - 1], line[i], v > 0 ? std::clamp((s - at[i - 1]) / v, 0.0, 1.0) : 0.0);
    }
  return line.back();
}

}  // namespace

double value(const PathSample& s, int component, double scale) {
  const double g = std::sqrt(s.gx * s.gx + s.gy * s.gy + s.gz * s.gz);
  switch (component) {
    case 0: return s.u;
    case 1: return g;
    case 2: return s.gx;
    case 3: return s.gy;
    case 4: return s.gz;
    case 5: return s.k * g * scale;
    case 6: return s.k * s.gx * scale;
    case 7: return s.k * s.gy * scale;
    case 8: return s.k * s.gz * scale;
    case 9: return s.k;
    case 11: return s.x;
    case 12: return s.y;
    case 13: return s.z;
    case 14: return s.distance;
    default: return 0.0;
  }
}

SamplingLine samplingLine(const std::vector<Point3>& contour, const SamplingSettings& settings) {
  SamplingLine out;
  if (contour.size() < 2) return out;
  std::vector<double> at(contour.size(), 0.0);
  for (std::size_t i = 1; i < contour.size(); ++i) at[i] = at[i - 1] + distance(contour[i - 1], contour[i]);
  const double total = at.back();
  if (total <= 0) return out;
  if (settings.perPart) {
    // Each segment on its own: count points (count - 1 intervals) or every step.
    for (std::size_t s = 1; s < contour.size(); ++s) {
      const double length = at[s] - at[s - 1];
      std::size_t n = settings.usesStep() ? static_cast<std::size_t>(std::floor(length / settings.step)) + 1
                                          : static_cast<std::size_t>(std::max<std::uint64_t>(settings.count, 2)) - 1;
      for (std::size_t i = (s == 1 ? 0 : 1); i <= n; ++i) {
        double f = settings.usesStep() ? std::min(1.0, static_cast<double>(i) * settings.step / length)
                                       : static_cast<double>(i) / static_cast<double>(n);
        if (settings.usesStep() && i == n) f = 1.0;
        out.points.push_back(lerp(contour[s - 1], contour[s], f));
      }
    }
    return out;
  }
  std::vector<double> where;
  if (settings.usesStep()) {
    for (double s = 0; s < total - settings.step * 1e-4; s += settings.step) where.push_back(s);
    where.push_back(total);
  } else {
    const auto n = static_cast<std::size_t>(std::max<std::uint64_t>(settings.count, 2));
    for (std::size_t i = 0; i < n; ++i) where.push_back(total * static_cast<double>(i) / static_cast<double>(n - 1));
  }
  if (settings.nodesToo) {
    for (std::size_t i = 1; i + 1 < contour.size(); ++i) where.push_back(at[i]);
    std::sort(where.begin(), where.end());
    where.erase(std::unique(where.begin(), where.end()), where.end());
  }
  for (double s : where) {
    out.points.push_back(pointAt(contour, at, s));
    out.distances.push_back(s);
  }
  return out;
}

int PathProbe::sample(const SamplingSettings& settings) {
  samples_.clear();
  distancesSet_ = false;
  if (!contour_ || !context_) return 0;
  const std::vector<Point3> contour = contour_->contourPoints();
  const SamplingLine line = samplingLine(contour, settings);
  if (line.points.size() < 2) return 0;
  auto input = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (const auto& p : line.points) points->InsertNextPoint(p.data());
  input->SetPoints(points);
  vtkNew<vtkCellDataToPointData> toPoints;
  toPoints->SetInputData(context_->domainRegionBlocks());
  toPoints->PassCellDataOff();
  toPoints->Update();
  vtkNew<vtkCompositeDataProbeFilter> probe;
  probe->SetSourceConnection(toPoints->GetOutputPort());
  probe->SetInputData(input);
  probe->SpatialMatchOn();
  probe->ComputeToleranceOn();
  probe->Update();
  vtkDataSet* out = probe->GetOutput();
  if (out->GetNumberOfPoints() >= 2) {
    vtkPointData* pd = out->GetPointData();
    vtkDataArray* u = pd->GetArray("U");
    vtkDataArray* g = pd->GetArray("GradU");
    vtkDataArray* k = pd->GetArray("K");
    vtkDataArray* valid = pd->GetArray(probe->GetValidPointMaskArrayName());
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
      PathSample s;
      double p[3];
      out->GetPoint(i, p);
      s.x = p[0], s.y = p[1], s.z = p[2];
      const bool inside = !valid || valid->GetComponent(i, 0) != 0;
      if (inside && u) s.u = u->GetComponent(i, 0);
      if (inside && g) s.gx = g->GetComponent(i, 0), s.gy = g->GetComponent(i, 1), s.gz = g->GetComponent(i, 2);
      if (inside && k) s.k = k->GetComponent(i, 0);
      samples_.push_back(s);
    }
  }
  if (!line.distances.empty() && line.distances.size() == samples_.size()) {
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i].distance = line.distances[i];
    distancesSet_ = true;
  }
  if (!distancesSet_)
    for (std::size_t i = 1; i < samples_.size(); ++i)
      samples_[i].distance = samples_[i - 1].distance + distance({samples_[i - 1].x, samples_[i - 1].y, samples_[i - 1].z},
                                                                {samples_[i].x, samples_[i].y, samples_[i].z});
  return static_cast<int>(contour.size()) - 1;
}

double PathProbe::pathLength() const { return samples_.size() >= 2 ? samples_.back().distance : 0.0; }

double PathProbe::segmentLength(std::size_t k) const {
  if (!contour_) return 0.0;
  const auto c = contour_->contourPoints();
  return k + 1 < c.size() ? distance(c[k], c[k + 1]) : 0.0;
}

}  // namespace kv::plot3d
