// Timings of the 3D result pictures' pipelines on a grid of about a million tetrahedra: a
// cube of unit side cut into 5 tetrahedra per cell, carrying the potential of a point charge
// outside it and its field. Times the colour map on a cut plane (the cutter on the region
// grid, the mapper's input brought up to date), five iso-surfaces and stream lines from 100
// seeds, with the settings the presentations use. With a display (software GL under Xvfb) each
// picture is also drawn once in an off-screen window, as the window's first render of it.
// Figures only; run by hand.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <vtkCellArray.h>
#include <vtkContourGrid.h>
#include <vtkCutter.h>
#include <vtkDoubleArray.h>
#include <vtkPassThrough.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkStreamTracer.h>
#include <vtkUnstructuredGrid.h>

namespace {

// Gives (n+1)^3 nodes and 5 n^3 tetrahedra, for n = 59 that is 216,000 and 1,026,895. Points and
// both arrays are appended in one pass, so a node's point number is also its row in U and GradU.
vtkSmartPointer<vtkUnstructuredGrid> Cube(int n) {
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto u = vtkSmartPointer<vtkDoubleArray>::New();
  u->SetName("U");
  auto e = vtkSmartPointer<vtkDoubleArray>::New();
  e->SetName("GradU");
  e->SetNumberOfComponents(3);
  // The charge lies one unit below the centre of the bottom face, so r runs from 1 there to
  // sqrt(4.5), about 2.12, at the top corners, and 1/r stays finite at every node.
  const double h = 1.0 / n, c[3] = {0.5, 0.5, -1.0};
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const double p[3] = {i * h, j * h, k * h};
        points->InsertNextPoint(p);
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        u->InsertNextValue(1 / r);
        e->InsertNextTuple3(d[0] / (r * r * r), d[1] / (r * r * r), d[2] / (r * r * r));
      }
  grid->SetPoints(points);
  grid->GetPointData()->AddArray(u);
  grid->GetPointData()->AddArray(e);
  grid->GetPointData()->SetActiveScalars("U");
  grid->GetPointData()->SetActiveVectors("GradU");
  // Must repeat the order of the point loops above, i running fastest. For n = 59 a step in i adds
  // 1, in j 60 and in k 3600.
  auto id = [n](int i, int j, int k) { return static_cast<vtkIdType>((k * (n + 1) + j) * (n + 1) + i); };
  grid->Allocate(static_cast<vtkIdType>(5) * n * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Alternating splits so that neighbouring cells share their face diagonals.
        vtkIdType v[8] = {id(i, j, k),         id(i + 1, j, k),         id(i + 1, j + 1, k),     id(i, j + 1, k),
                          id(i, j, k + 1),     id(i + 1, j, k + 1),     id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        // Four corner tetrahedra around a middle one. An even cell cuts its x = 1 face along 1-6,
        // and the odd cell beyond cuts the same face along its own 0-7, which are the same two
        // nodes. With one table for all cells the diagonals would cross.
        static const int even[5][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {1, 4, 5, 6}, {3, 4, 6, 7}, {1, 3, 4, 6}};
        static const int odd[5][4] = {{0, 1, 2, 5}, {0, 2, 3, 7}, {0, 4, 5, 7}, {2, 5, 6, 7}, {0, 2, 5, 7}};
        const auto& t = (i + j + k) % 2 == 0 ? even : odd;
        for (const auto& tet : t) {
          vtkIdType q[4] = {v[tet[0]], v[tet[1]], v[tet[2]], v[tet[3]]};
          grid->InsertNextCell(VTK_TETRA, 4, q);
        }
      }
  return grid;
}

/// Draws the mapper's picture once in an off-screen window when there is a display.
void Draw(vtkMapper* mapper) {
  // Without a display the time covers the filters up to the mapper's input. With one it also takes
  // in making the window and drawing, so figures from the two modes do not compare.
  if (!std::getenv("DISPLAY")) {
    mapper->Update();
    return;
  }
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  renderer->AddActor(actor);
  auto window = vtkSmartPointer<vtkRenderWindow>::New();
  window->SetOffScreenRendering(1);
  window->SetSize(800, 600);
  window->AddRenderer(renderer);
  // Framing needs the actor's bounds, so the filters may already run here rather than in Render;
  // both calls lie inside the timed part.
  renderer->ResetCamera();
  window->Render();
}

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 59;  // 5 n^3 tetrahedra: 1.03 million for 59
  auto grid = Cube(n);
  std::printf("grid: %lld tetrahedra, %lld nodes%s\n", static_cast<long long>(grid->GetNumberOfCells()),
              static_cast<long long>(grid->GetNumberOfPoints()), std::getenv("DISPLAY") ? ", drawn off-screen" : "");
  // The filters are made anew inside each timed part, so no run reuses an earlier pipeline's
  // output. The grid is shared, and what it builds and keeps on first use can make later runs
  // quicker.
  for (int run = 0; run < 3; ++run) {
    const double cut = Seconds([&] {
      auto pass = vtkSmartPointer<vtkPassThrough>::New();
      pass->SetInputData(grid);
      auto plane = vtkSmartPointer<vtkPlane>::New();
      plane->SetOrigin(0.5, 0.5, 0.5);
      plane->SetNormal(0.3, 0.2, 1.0);
      auto cutter = vtkSmartPointer<vtkCutter>::New();
      cutter->SetInputConnection(pass->GetOutputPort());
      cutter->SetCutFunction(plane);
      // The output's scalars are then the grid's own, interpolated onto the plane, and not the
      // values of the plane function.
      cutter->GenerateCutScalarsOff();
      auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
      mapper->SetInputConnection(cutter->GetOutputPort());
      mapper->SelectColorArray("U");
      Draw(mapper);
    });
    const double iso = Seconds([&] {
      auto pass = vtkSmartPointer<vtkPassThrough>::New();
      pass->SetInputData(grid);
      auto contour = vtkSmartPointer<vtkContourGrid>::New();
      contour->SetInputConnection(pass->GetOutputPort());
      // The tree sorts cells by scalar range once and is then searched for all five values;
      // building it counts in the time.
      contour->UseScalarTreeOn();
      contour->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "U");
      contour->ComputeScalarsOn();
      // These are the exact extremes of 1/r over the cube, about 0.471 and 1. The five values are
      // the middles of five equal bands, 0.524, 0.630, 0.736, 0.841 and 0.947, which keeps clear
      // of the ends, where a surface shrinks to a point.
      const double low = 1 / std::sqrt(0.5 + 4.0), high = 1.0;
      for (int i = 0; i < 5; ++i) contour->SetValue(i, low + (high - low) * (0.1 + 0.2 * i));
      auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
      normals->SetInputConnection(contour->GetOutputPort());
      normals->ComputeCellNormalsOn();
      auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
      mapper->SetInputConnection(normals->GetOutputPort());
      Draw(mapper);
    });
    long long lines = 0;
    const double stream = Seconds([&] {
      auto seeds = vtkSmartPointer<vtkPolyData>::New();
      auto points = vtkSmartPointer<vtkPoints>::New();
      // i drives x and y together and j drives z, so the seeds form a 10 by 10 sheet on the
      // diagonal plane x = y, from 0.125 to 0.875.
      for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) points->InsertNextPoint(0.125 + 0.75 * i / 9, 0.125 + 0.75 * i / 9, 0.125 + 0.75 * j / 9);
      seeds->SetPoints(points);
      auto tracer = vtkSmartPointer<vtkStreamTracer>::New();
      tracer->SetInputData(grid);
      tracer->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "GradU");
      tracer->SetSourceData(seeds);
      // The three step sizes below are fractions of the current cell's length. The minimum and
      // maximum matter because the Runge-Kutta 4-5 integrator chosen below adapts its step between
      // them.
      tracer->SetIntegrationStepUnit(vtkStreamTracer::CELL_LENGTH_UNIT);
      tracer->SetInitialIntegrationStep(0.1);
      tracer->SetMinimumIntegrationStep(0.01);
      tracer->SetMaximumIntegrationStep(0.2);
      tracer->SetMaximumNumberOfSteps(10000);
      tracer->SetInterpolatorTypeToCellLocator();
      tracer->SetMaximumPropagation(4 * std::sqrt(3.0));
      // Tracing runs both ways from a seed, so 100 seeds can give up to 200 lines.
      tracer->SetIntegrationDirectionToBoth();
      tracer->SetIntegratorTypeToRungeKutta45();
      auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
      mapper->SetInputConnection(tracer->GetOutputPort());
      Draw(mapper);
      // Read after Draw, since the tracer's output is filled when the mapper pulls on it.
      lines = tracer->GetOutput()->GetNumberOfLines();
    });
    std::printf("run %d: colour map on a cut plane %.3f s (target 1 s), iso-surfaces %.3f s (2 s), "
                "stream lines from 100 seeds %.3f s (3 s, %lld lines)\n",
                run, cut, iso, stream, lines);
  }
  return 0;
}
