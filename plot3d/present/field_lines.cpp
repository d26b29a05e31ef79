/*
 * Two chains turn a solved field into arrow and line geometry. For arrows, the model box gives
 * spacing suggestions, a chosen spacing gives a lattice, and probing keeps the lattice points that
 * fall inside a region, with the field values there. For lines, the same box gives a slanting seed
 * rectangle, its grid points become seeds, and a tracer runs them through the regions one at a
 * time. The functions keep no state between calls: the plot context is read and never changed.
 * Probing and tracing skip hidden regions, while the box and the largest magnitude do not look at
 * visibility.
 */
#include "plot3d/present/field_lines.h"

#include <algorithm>
#include <cmath>

#include <vtkAppendPolyData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkProbeFilter.h>
#include <vtkStreamTracer.h>
#include <vtkUnsignedCharArray.h>

#include "plot3d/context/plot_context.h"
#include "plot3d/present/plane_cuts.h"

namespace kv::plot3d {

Box modelBox(const PlotContext& context) {
  Box box{0, 0, 0, 0, 0, 0};
  bool any = false;
  for (auto& f : context.faces) {
    // An empty data set has no real bounds, and merging them would distort the box.
    if (f.dataSet->GetNumberOfPoints() == 0) continue;
    double b[6];
    f.dataSet->GetBounds(b);
    for (std::size_t i = 0; i < 3; ++i) {
      // The first face replaces the zeros instead of being merged with them; otherwise a model
      // spanning 5 to 10 would get a box from 0 to 10.
      box[2 * i] = any ? std::min(box[2 * i], b[2 * i]) : b[2 * i];
      box[2 * i + 1] = any ? std::max(box[2 * i + 1], b[2 * i + 1]) : b[2 * i + 1];
    }
    any = true;
  }
  return box;
}

std::vector<double> latticeSpacingChoices(const Box& box) {
  const double dx = box[1] - box[0], dy = box[3] - box[2], dz = box[5] - box[4];
  // The exponent is 0.33 rather than a third, so the suggestions stay as users know them.
  const double e = std::pow(std::max(0.0, dx * dy * dz) / 3375, 0.33);
  // Taking the smallest extent too keeps a thin box from getting a spacing wider than itself. A 30
  // x 30 x 30 box gives 8^0.33 = 1.99, so the choices are 1.5, 2 and 3. A box without thickness
  // gives 0, for which sampleLattice makes no points.
  const double h = std::min({e, dx, dy, dz});
  return {niceValue(0.75 * h), niceValue(h), niceValue(1.5 * h)};
}

std::vector<double> arrowScaleChoices(double largestMagnitude) {
  // With the reciprocal as the base, the first choice draws the strongest arrow about one unit
  // long. A largest magnitude of 50 gives 0.02, 0.03, 0.04, 0.06, 0.08, 0.12 and 0.24.
  const double b = largestMagnitude > 0 ? 1 / largestMagnitude : 1;
  std::vector<double> choices;
  for (double f : {1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 12.0}) choices.push_back(niceValue(f * b));
  return choices;
}

double largestMagnitude(const PlotContext& context, const std::string& array) {
  double largest = 0;
  for (auto& r : context.regions) {
    // Hidden regions count too, unlike in probeLattice, so hiding one leaves the result as it was.
    if (!r.inDomain) continue;
    vtkDataArray* a = r.dataSet->GetPointData()->GetArray(array.c_str());
    if (!a) continue;
    for (vtkIdType i = 0; i < a->GetNumberOfTuples(); ++i) {
      double s = 0;
      for (int c = 0; c < a->GetNumberOfComponents(); ++c) s += a->GetComponent(i, c) * a->GetComponent(i, c);
      largest = std::max(largest, std::sqrt(s));
    }
  }
  return largest;
}

vtkSmartPointer<vtkStructuredGrid> sampleLattice(const Box& box, double d) {
  auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
  int n[3] = {0, 0, 0};
  double first[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    const double extent = box[2 * i + 1] - box[2 * i];
    const double count = d > 0 ? std::floor(extent / d) : 0;
    // An axis with no room for a step, or with 10000 steps or more, gets 0, and a single 0 empties
    // the whole lattice below.
    n[i] = count >= 1 && count < 1e4 ? static_cast<int>(count) : 0;
    // The n points span n - 1 steps and the rest is split between both ends: an extent of 10 with
    // d = 3 gives 3 points at 2, 5 and 8 from the lower side.
    first[i] = box[2 * i] + (extent - (n[i] - 1) * d) / 2;
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  if (n[0] > 0 && n[1] > 0 && n[2] > 0) {
    points->Allocate(static_cast<vtkIdType>(n[0]) * n[1] * n[2]);
    // The grid's own order: x fastest.
    for (int k = 0; k < n[2]; ++k)
      for (int j = 0; j < n[1]; ++j)
        for (int i = 0; i < n[0]; ++i) points->InsertNextPoint(first[0] + i * d, first[1] + j * d, first[2] + k * d);
  } else {
    n[0] = n[1] = n[2] = 0;
  }
  grid->SetDimensions(n);
  grid->SetPoints(points);
  return grid;
}

// Probes the whole lattice against one region after another and gathers the hits. A point on the
// border of two regions can be a hit in both and then appears twice. The result has points but no
// cells, so it draws nothing until glyphs are placed on it.
vtkSmartPointer<vtkPolyData> probeLattice(const PlotContext& context, vtkStructuredGrid* lattice) {
  auto out = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  out->SetPoints(points);
  if (lattice->GetNumberOfPoints() == 0) return out;
  bool arraysMade = false;
  for (auto& r : context.regions) {
    if (!r.inDomain || !r.shown || r.dataSet->GetNumberOfCells() == 0) continue;
    auto probe = vtkSmartPointer<vtkProbeFilter>::New();
    probe->SetInputData(lattice);
    probe->SetSourceData(r.dataSet);
    probe->SpatialMatchOn();
    probe->Update();
    vtkDataSet* probed = probe->GetOutput();
    vtkDataArray* valid = probed->GetPointData()->GetArray(probe->GetValidPointMaskArrayName());
    vtkPointData* source = probed->GetPointData();
    if (!arraysMade) {
      // The array layout is set up once, from the first region probed; CopyData below relies on
      // later regions having the same arrays in the same order.
      out->GetPointData()->CopyAllocate(source);
      arraysMade = true;
    }
    for (vtkIdType i = 0; i < probed->GetNumberOfPoints(); ++i) {
      if (!valid || valid->GetComponent(i, 0) == 0) continue;
      const vtkIdType id = points->InsertNextPoint(probed->GetPoint(i));
      out->GetPointData()->CopyData(source, i, id);
    }
  }
  // The mask has done its work: every point kept had it set.
  out->GetPointData()->RemoveArray("vtkValidPointMask");
  return out;
}

SeedPlane seedPlane(const Box& box, double seedStep) {
  std::array<double, 3> lo, hi;
  for (std::size_t i = 0; i < 3; ++i) {
    lo[i] = box[2 * i] + (box[2 * i + 1] - box[2 * i]) / 8;
    hi[i] = box[2 * i] + 7 * (box[2 * i + 1] - box[2 * i]) / 8;
  }
  SeedPlane p;
  // The first side runs straight down from the origin, the second along the diagonal at the top. A
  // box of 0 to 8 on each axis gives sides of 6 and 8.49.
  p.origin = {lo[0], lo[1], hi[2]};
  p.point1 = {lo[0], lo[1], lo[2]};
  p.point2 = {hi[0], hi[1], hi[2]};
  auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  };
  const double a = distance(p.origin, p.point1), b = distance(p.origin, p.point2);
  if (seedStep <= 0) seedStep = 0.5 * std::min(a, b);
  if (seedStep > 0) {
    // Rounding down keeps the real seed distance at or above the step. In that box the default
    // step is 3, so both resolutions are 2 and there are 3 x 3 = 9 seeds.
    p.resolution1 = static_cast<int>(std::min(a / seedStep, 1e4));
    p.resolution2 = static_cast<int>(std::min(b / seedStep, 1e4));
  }
  return p;
}

std::vector<std::array<double, 3>> seedPoints(const SeedPlane& p) {
  std::vector<std::array<double, 3>> seeds;
  // A side shorter than the step has resolution 0; raising it to 1 avoids dividing by zero and
  // still seeds both ends.
  const int n1 = std::max(p.resolution1, 1), n2 = std::max(p.resolution2, 1);
  for (int j = 0; j <= n2; ++j)
    for (int i = 0; i <= n1; ++i) {
      std::array<double, 3> s;
      for (std::size_t c = 0; c < 3; ++c)
        s[c] = p.origin[c] + (p.point1[c] - p.origin[c]) * i / n1 + (p.point2[c] - p.origin[c]) * j / n2;
      seeds.push_back(s);
    }
  return seeds;
}

vtkSmartPointer<vtkPolyData> traceFieldLines(const PlotContext& context, const std::string& array,
                                             const std::vector<std::array<double, 3>>& seeds) {
  auto seedData = vtkSmartPointer<vtkPolyData>::New();
  auto seedPts = vtkSmartPointer<vtkPoints>::New();
  for (auto& s : seeds) seedPts->InsertNextPoint(s.data());
  seedData->SetPoints(seedPts);
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  int inputs = 0;
  for (auto& r : context.regions) {
    // Every region gets all the seeds, but a seed starts a line only in a region that contains it.
    // A line is not carried on into the neighbour, which needs seeds of its own.
    if (!r.inDomain || !r.shown || r.dataSet->GetNumberOfCells() == 0 || seeds.empty()) continue;
    auto tracer = vtkSmartPointer<vtkStreamTracer>::New();
    tracer->SetInputData(r.dataSet);
    tracer->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, array.c_str());
    tracer->SetSourceData(seedData);
    // Steps in cell lengths, so that no step leaves a small region at once.
    tracer->SetIntegrationStepUnit(vtkStreamTracer::CELL_LENGTH_UNIT);
    tracer->SetInitialIntegrationStep(0.1);
    tracer->SetMinimumIntegrationStep(0.01);
    tracer->SetMaximumIntegrationStep(0.2);
    tracer->SetMaximumNumberOfSteps(10000);
    // A region grid's parts meet at points of their own, so the cells are found by a locator,
    // not by walking from a neighbour.
    tracer->SetInterpolatorTypeToCellLocator();
    double b[6];
    r.dataSet->GetBounds(b);
    // This limit is a length, not a count of cells: four diagonals of the region's box. It ends
    // lines that close on themselves and would otherwise circle until the step limit.
    tracer->SetMaximumPropagation(4 * std::hypot(b[1] - b[0], b[3] - b[2], b[5] - b[4]));
    tracer->SetIntegrationDirectionToBoth();
    // This integrator adapts its step, which is what gives the minimum and maximum step above
    // their effect.
    tracer->SetIntegratorTypeToRungeKutta45();
    tracer->Update();
    if (tracer->GetOutput()->GetNumberOfPoints() == 0) continue;
    append->AddInputData(tracer->GetOutput());
    ++inputs;
  }
  if (inputs == 0) return vtkSmartPointer<vtkPolyData>::New();
  append->Update();
  // The smart pointer takes its own reference, so the data outlives the append filter.
  vtkSmartPointer<vtkPolyData> out = append->GetOutput();
  return out;
}

}  // namespace kv::plot3d
