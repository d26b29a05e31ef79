/*
 * Slices and iso-surfaces are built the same way: a filter is set up for a region grid, run on the
 * shown domain regions in turn, and the non-empty pieces are appended into one surface. A placed
 * plane supplies the cut function, and the spacing helpers turn the size of the domain into the
 * values at which it is cut. Those values are in the units of the plane function, which grows with
 * the length of the normal, so they are distances in metres only for a normal of length 1.
 */
#include "plot3d/present/plane_cuts.h"

#include <cmath>
#include <limits>

#include <vtkAppendPolyData.h>
#include <vtkArrayCalculator.h>
#include <vtkContourFilter.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkPlane.h>
#include <vtkPointData.h>

#include "plot3d/context/plot_context.h"

namespace kv::plot3d {

bool PlacedPlane::setNormal(const std::array<double, 3>& n) {
  // The normal is stored as given, not scaled to length 1.
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) return false;
  normal_ = n;
  return true;
}

// Works on a copy, so a refusal changes nothing. Turning (0, 0, 1) towards X takes two calls in
// this order: set X first, then clear Z, since clearing Z first is refused. An axis outside 0 to 2
// throws.
bool PlacedPlane::setNormalComponent(int axis, double value) {
  auto n = normal_;
  n.at(static_cast<std::size_t>(axis)) = value;
  return setNormal(n);
}

int PlacedPlane::axisOfNormal() const {
  int axis = 3, nonZero = 0;
  for (int i = 0; i < 3; ++i)
    if (normal_[static_cast<std::size_t>(i)] != 0) {
      ++nonZero;
      axis = i;
    }
  return nonZero == 1 ? axis : 3;
}

void PlacedPlane::setNormalAxis(int axis) {
  // Keeping the length keeps the scale of the plane function, and with it the distance between
  // slices: (3, 4, 0) put on axis 2 becomes (0, 0, 5). The new normal points in the positive
  // direction.
  const double length = std::sqrt(normal_[0] * normal_[0] + normal_[1] * normal_[1] + normal_[2] * normal_[2]);
  std::array<double, 3> n{0, 0, 0};
  n.at(static_cast<std::size_t>(axis)) = length;
  normal_ = n;
}

double PlacedPlane::evaluate(const std::array<double, 3>& p) const {
  double s = 0;
  for (std::size_t i = 0; i < 3; ++i) s += normal_[i] * (p[i] - origin[i]);
  return s;
}

double niceValue(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  // The step c leaves two digits before the point: 123.4 has c = 10 and becomes 120. For 73, c
  // starts at 1 and is raised to 10, which gives 70.
  double c = std::pow(10.0, std::floor(std::log10(std::abs(x))) - 1);
  if (x / c + 0.5 > 50) c *= 10;
  return c * std::floor(x / c + 0.5);
}

double defaultSliceSpacing(double diagonal, int divisor, double unitFactor) {
  if (divisor <= 0 || unitFactor <= 0) return 0;
  // Rounding happens in the user's unit, so the number shown is the round one: 1 m over 10 in
  // inches (factor 0.0254) is 3.937, rounded to 3.9 in, or 0.09906 m.
  return niceValue(diagonal / divisor / unitFactor) * unitFactor;
}

std::vector<double> sliceValues(double spacing, double diagonal) {
  if (spacing > 0 && std::isfinite(diagonal / spacing)) {
    const double n = std::floor(diagonal / spacing);
    // Far fewer than a 32-bit count; beyond that only the plane itself.
    if (n >= 0 && n < 1e6) {
      // One slice more than fits makes the stack reach past the diagonal on both sides, wherever
      // in the box the plane lies. Spacing 2 and diagonal 5 give n = 2, k = 3 and the seven values
      // -6 to 6.
      const int k = static_cast<int>(n) + 1;
      std::vector<double> values;
      values.reserve(static_cast<std::size_t>(2 * k + 1));
      for (int i = -k; i <= k; ++i) values.push_back(i * spacing);
      return values;
    }
  }
  return {0.0};
}

double domainDiagonal(const PlotContext& context) {
  double box[6] = {1, -1, 1, -1, 1, -1};
  bool any = false;
  for (auto& r : context.regions) {
    // Visibility is not tested, so a spacing derived from this length stays put when regions are
    // hidden.
    if (!r.inDomain || r.dataSet->GetNumberOfPoints() == 0) continue;
    double b[6];
    r.dataSet->GetBounds(b);
    for (int i = 0; i < 3; ++i) {
      box[2 * i] = any ? std::min(box[2 * i], b[2 * i]) : b[2 * i];
      box[2 * i + 1] = any ? std::max(box[2 * i + 1], b[2 * i + 1]) : b[2 * i + 1];
    }
    any = true;
  }
  if (!any) return 0;
  return std::sqrt(std::pow(box[1] - box[0], 2) + std::pow(box[3] - box[2], 2) + std::pow(box[5] - box[4], 2));
}

namespace {

// Runs the filter that make returns for a region's grid; make only sets it up, and the update
// happens here. With nothing to append the result is a new empty object, never null.
template <class MakeFilter>
vtkSmartPointer<vtkPolyData> appendOverDomain(const PlotContext& context, MakeFilter&& make) {
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  int inputs = 0;
  for (auto& r : context.regions) {
    if (!r.inDomain || !r.shown || r.dataSet->GetNumberOfCells() == 0) continue;
    vtkSmartPointer<vtkPolyDataAlgorithm> filter = make(r.dataSet.Get());
    filter->Update();
    if (filter->GetOutput()->GetNumberOfPoints() == 0) continue;
    append->AddInputData(filter->GetOutput());
    ++inputs;
  }
  if (inputs == 0) return vtkSmartPointer<vtkPolyData>::New();
  append->Update();
  vtkSmartPointer<vtkPolyData> out = append->GetOutput();
  return out;
}

}  // namespace

vtkSmartPointer<vtkPolyData> cutDomain(const PlotContext& context, const PlacedPlane& plane,
                                       const std::vector<double>& values) {
  auto function = vtkSmartPointer<vtkPlane>::New();
  function->SetOrigin(plane.origin.data());
  function->SetNormal(plane.normal()[0], plane.normal()[1], plane.normal()[2]);
  return appendOverDomain(context, [&](vtkUnstructuredGrid* grid) {
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(grid);
    cutter->SetCutFunction(function);
    // With cut scalars on, the plane function's values would take the place of the field's scalars
    // on the cut.
    cutter->GenerateCutScalarsOff();
    cutter->SetNumberOfContours(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) cutter->SetValue(static_cast<int>(i), values[i]);
    return vtkSmartPointer<vtkPolyDataAlgorithm>(cutter);
  });
}

vtkSmartPointer<vtkPolyData> isoSurfaces(const PlotContext& context, const std::string& array,
                                         const std::vector<double>& values) {
  return appendOverDomain(context, [&](vtkUnstructuredGrid* grid) -> vtkSmartPointer<vtkPolyDataAlgorithm> {
    auto contour = vtkSmartPointer<vtkContourFilter>::New();
    vtkDataArray* a = grid->GetPointData()->GetArray(array.c_str());
    if (a && a->GetNumberOfComponents() > 1) {
      // The magnitude as its own array, contoured in place of the vector.
      auto calculator = vtkSmartPointer<vtkArrayCalculator>::New();
      calculator->SetInputData(grid);
      calculator->AddVectorArrayName(array.c_str());
      calculator->SetFunction(("mag(" + array + ")").c_str());
      calculator->SetResultArrayName("IsoMagnitude");
      // The connection keeps the calculator alive after this block, until the contour filter runs
      // in appendOverDomain.
      contour->SetInputConnection(calculator->GetOutputPort());
      contour->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "IsoMagnitude");
    } else {
      contour->SetInputData(grid);
      contour->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, array.c_str());
    }
    contour->ComputeScalarsOn();
    contour->SetNumberOfContours(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) contour->SetValue(static_cast<int>(i), values[i]);
    return contour;
  });
}

std::vector<double> evenLevels(double low, double high, int n) {
  std::vector<double> levels;
  // Written as a negation so that a NaN bound is refused as well. A range of 0 to 10 with n = 4
  // gives 2, 4, 6 and 8; equal bounds give n equal levels.
  if (n <= 0 || !(low <= high)) return levels;
  for (int i = 1; i <= n; ++i) levels.push_back(low + (high - low) * i / (n + 1));
  return levels;
}

}  // namespace kv::plot3d
