#pragma once
// The field at one point of the 3D results: interpolated in a cell of a region data set.

#include <array>

#include <vtkDataSet.h>

namespace kv::plot3d {

class PlotContext;

/// "U", "GradU" (3), "KGradU" (3) interpolated at the point and "K" of the cell; all zero
/// means the point has no value.
struct ProbeValues {
  std::array<double, 8> v{};
  double u() const { return v[0]; }
  std::array<double, 3> grad() const { return {v[1], v[2], v[3]}; }
  std::array<double, 3> kgrad() const { return {v[4], v[5], v[6]}; }
  double k() const { return v[7]; }
  bool empty() const;
};

/// A tenth of the typical cell size of a data set: 0.1 (product of the non-zero box extents /
/// cell count)^(1/number of non-zero extents); 0 for an empty set.
double cellTolerance(vtkDataSet* dataSet);
/// The values in one cell at a point with the cell's interpolation weights.
ProbeValues probeCell(vtkDataSet* dataSet, vtkIdType cellId, const double point[3], const double* weights);
/// The values in the first field-domain region that contains the point; zero outside.
ProbeValues probeRegions(PlotContext& context, const std::array<double, 3>& point);
/// The values in the cell of the data set that holds the point (clamped into its box), the
/// search starting from the given cell; zero when none holds it or there is no data set.
ProbeValues probeInCell(vtkDataSet* dataSet, vtkIdType cellId, const std::array<double, 3>& point);

}  // namespace kv::plot3d
