#pragma once
// The pipelines behind the vector and stream line presentations, without rendering: the
// sample lattice centred in the model's box with its suggested spacings and arrow scales, the
// field probed at the lattice points, the seed plane across the box and the field lines traced
// from it through each domain region.

#include <array>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStructuredGrid.h>

namespace kv::plot3d {

class PlotContext;

/// xmin, xmax, ymin, ymax, zmin, zmax.
using Box = std::array<double, 6>;
/// The box of every face of the model (all zero for none).
Box modelBox(const PlotContext& context);

/// Three suggested lattice spacings around the box's typical size ((volume / 15^3)^0.33, at
/// most its smallest extent): 0.75, 1 and 1.5 of it, made nice.
std::vector<double> latticeSpacingChoices(const Box& box);
/// Seven suggested arrow scales from the largest magnitude of the field (1 for none).
std::vector<double> arrowScaleChoices(double largestMagnitude);
/// The largest magnitude of a point array over the domain regions (0 for none).
double largestMagnitude(const PlotContext& context, const std::string& array);

/// floor(extent / d) points per axis at steps of d, centred in the box; none for d <= 0.
vtkSmartPointer<vtkStructuredGrid> sampleLattice(const Box& box, double d);
/// The lattice points inside the shown domain regions with the regions' point arrays there.
vtkSmartPointer<vtkPolyData> probeLattice(const PlotContext& context, vtkStructuredGrid* lattice);

/// The seed plane: a vertical rectangle along the diagonal of the box's ground plan, inset by
/// an eighth on every side, with its resolution for a seed step (0 chooses half the shorter
/// side).
struct SeedPlane {
  std::array<double, 3> origin, point1, point2;
  int resolution1 = 0, resolution2 = 0;
};
SeedPlane seedPlane(const Box& box, double seedStep);
/// The seed points of the plane (its grid's corners, resolution + 1 per side).
std::vector<std::array<double, 3>> seedPoints(const SeedPlane& plane);

/// Field lines of a vector point array traced both ways from the seeds through each shown
/// domain region, each ending at its region's boundary; one polyline per traced line, with the
/// regions' point arrays along them.
vtkSmartPointer<vtkPolyData> traceFieldLines(const PlotContext& context, const std::string& array,
                                             const std::vector<std::array<double, 3>>& seeds);

}  // namespace kv::plot3d
