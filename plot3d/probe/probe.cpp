/*
 * Finds the cell of a region grid that holds a point and interpolates the field there.
 * probeRegions() searches the field regions in turn, while probeInCell() searches one data set
 * from a known cell; both go through findAndProbe(), which takes its search tolerance from
 * cellTolerance() and passes the weights it finds to probeCell().
 */
#include "plot3d/probe/probe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <vtkCell.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include "plot3d/context/plot_context.h"

namespace kv::plot3d {

bool ProbeValues::empty() const {
  return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
}

double cellTolerance(vtkDataSet* dataSet) {
  if (!dataSet || dataSet->GetNumberOfCells() == 0) return 0.0;
  double b[6];
  dataSet->GetBounds(b);
  double product = 1.0;
  int n = 0;
  // Flat directions are left out, so a plane set uses the square root of its area per cell. A 0.1
  // x 0.1 sheet of 100 cells has a typical size of 0.01 and a tolerance of 0.001.
  for (int i = 0; i < 3; ++i) {
    const double e = b[2 * i + 1] - b[2 * i];
    if (e > 0) {
      product *= e;
      ++n;
    }
  }
  if (n == 0) return 0.0;
  return 0.1 * std::pow(product / static_cast<double>(dataSet->GetNumberOfCells()), 1.0 / n);
}

// The position enters through the weights alone: they must belong to this cell, one for each of
// its points in the cell's order. The cell index is not checked here.
ProbeValues probeCell(vtkDataSet* dataSet, vtkIdType cellId, const double[3], const double* weights) {
  ProbeValues out;
  vtkCell* cell = dataSet->GetCell(cellId);
  vtkIdList* ids = cell->GetPointIds();
  vtkPointData* pd = dataSet->GetPointData();
  auto interpolate = [&](const char* name, int components, int at) {
    vtkDataArray* a = pd->GetArray(name);
    if (!a || a->GetNumberOfComponents() < components) return false;
    for (int c = 0; c < components; ++c) {
      double s = 0;
      for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) s += weights[i] * a->GetComponent(ids->GetId(i), c);
      out.v[static_cast<std::size_t>(at + c)] = s;
    }
    return true;
  };
  interpolate("U", 1, 0);
  // KGradU is read only if GradU is there. An absent array leaves its zeros in place.
  if (interpolate("GradU", 3, 1)) interpolate("KGradU", 3, 4);
  if (vtkDataArray* k = dataSet->GetCellData()->GetArray("K")) out.v[7] = k->GetComponent(cellId, 0);
  return out;
}

namespace {

/// False when no cell holds the point.
bool findAndProbe(vtkDataSet* dataSet, vtkCell* start, vtkIdType startId, const double x[3], ProbeValues& out) {
  const double tol = cellTolerance(dataSet);
  int subId = 0;
  double pcoords[3];
  std::vector<double> weights(static_cast<std::size_t>(std::max(8, dataSet->GetMaxCellSize())));
  double p[3] = {x[0], x[1], x[2]};
  // FindCell expects a squared tolerance and writes one weight per cell point, so the buffer has
  // to hold the largest cell.
  const vtkIdType cell = dataSet->FindCell(p, start, startId, tol * tol, subId, pcoords, weights.data());
  if (cell < 0) return false;
  out = probeCell(dataSet, cell, p, weights.data());
  return true;
}

}  // namespace

ProbeValues probeRegions(PlotContext& context, const std::array<double, 3>& point) {
  for (auto& r : context.regions) {
    if (!r.inDomain || r.dataSet->GetNumberOfCells() == 0) continue;
    ProbeValues v;
    // On a boundary between regions the first match in the list wins.
    if (findAndProbe(r.dataSet, nullptr, -1, point.data(), v)) return v;
  }
  return {};
}

ProbeValues probeInCell(vtkDataSet* dataSet, vtkIdType cellId, const std::array<double, 3>& point) {
  if (!dataSet || cellId < 0 || cellId >= dataSet->GetNumberOfCells()) return {};
  double b[6];
  dataSet->GetBounds(b);
  double p[3];
  // A point slightly outside the box is moved onto it before the search. If still no cell is
  // found, v keeps its zeros, so the result of the call needs no check.
  for (int i = 0; i < 3; ++i) p[i] = std::clamp(point[static_cast<std::size_t>(i)], b[2 * i], b[2 * i + 1]);
  ProbeValues v;
  findAndProbe(dataSet, dataSet->GetCell(cellId), cellId, p, v);
  return v;
}

}  // namespace kv::plot3d
