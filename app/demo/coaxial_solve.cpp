#include "app/demo/coaxial_solve.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "platform/base/io/file.h"
#include "post/processing/general_post.h"
#include "post/results/results_file.h"
#include "post/results/results_layout.h"
#include "post/results/results_records.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/entry/solve_steps.h"

namespace demo {

namespace {

// Radii of the inner conductor, the dielectric boundary and the shield (m), and the relative
// permittivities of the two dielectrics (as the demo's model and data files hold them).
constexpr double kR1 = 0.001, kR2 = 0.003, kR3 = 0.005, kEps1 = 2.25, kEps2 = 2.1;

// The exact potential of the two-layer coaxial capacitor at 1 V: ln-shaped in each layer, the
// displacement continuous at r2.
double ExactPotential(double r) {
  const double q = 1 / (std::log(kR2 / kR1) / kEps1 + std::log(kR3 / kR2) / kEps2);
  return r <= kR2 ? 1 - q / kEps1 * std::log(r / kR1) : q / kEps2 * std::log(kR3 / r);
}

// Reads the raw results the solver left under the results name and prints the potential of the
// nodes nearest to a few radii against the exact values.
void PrintRawPotential(CProblemDoc& problem) {
  const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load(problem.GetModelPath());
  std::vector<kv::post::BlockLabelFacts> facts(mesh.labels.size());
  for (std::size_t i = 0; i < facts.size(); ++i) facts[i].material = (mesh.labels[i].kinds & 0x1) != 0;
  kv::post::ResultsProblem p;
  p.kind = problem.kind;
  const kv::post::ResultsLayout layout(mesh, p, facts);
  kv::base::File file(problem.GetResultsPath(), kv::base::File::modeRead);
  const kv::post::ResultsFileHeader header = kv::post::ReadResultsFrame(file);
  kv::post::GeneralRawLayer layer;
  kv::post::ReadGeneralRawLayer(file, layout, layer, file.GetLength());
  std::vector<std::pair<double, double>> points(layout.NodeCount(), {1e9, 1e9});
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (layout.VertexInUse(v)) points[v] = {mesh.vertices[v].x, mesh.vertices[v].y};
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (layout.EdgeInUse(e))
      for (int k = 0; k < mesh.edges[e].InnerNodes(); ++k)
        points[layout.EdgeNodeBase(e) + static_cast<std::size_t>(k)] = {mesh.edges[e].inner[2u * k], mesh.edges[e].inner[2u * k + 1]};
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
    if (layout.BlockInUse(b))
      for (std::int32_t k = 0; k < mesh.blocks[b].innerCount; ++k)
        points[layout.BlockNodeBase(b) + static_cast<std::size_t>(k)] = {mesh.blocks[b].inner[2u * k], mesh.blocks[b].inner[2u * k + 1]};
  std::printf("  raw results %s: %d layer, %zu nodes\n", problem.GetResultsPath().c_str(), header.layerCount, layout.NodeCount());
  std::printf("    r (mm)   V solved    V exact     error\n");
  for (double r : {0.0015, 0.002, 0.0025, 0.003, 0.0035, 0.004, 0.0045}) {
    std::size_t best = 0;
    double distance = 1e9;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double d = std::hypot(std::hypot(points[i].first, points[i].second) - r, points[i].second);
      if (d < distance) {
        distance = d;
        best = i;
      }
    }
    const double rn = std::hypot(points[best].first, points[best].second);
    std::printf("    %6.3f   %.6f   %.6f   %+.2e\n", rn * 1e3, layer.U[best], ExactPotential(rn), layer.U[best] - ExactPotential(rn));
  }
}

}  // namespace

std::string SolveCoaxialProblem(CProblemDoc& solved) {
  CProblemDoc* problem = &solved;
  // Solve through the problem document: the solver writes the raw results, the demo prints
  // them, then the post-processing step makes the final results file.
  SolverSpace::RegisterScalarSolver();
  kv::post::InstallGeneralResultsSteps();
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  const kv::solvers::SolveStep postProcess = steps.postProcessResults;
  bool printed = false;
  steps.postProcessResults = [&](CProblemDoc& doc, SolveDialog& dialog) {
    try {
      PrintRawPotential(doc);
      printed = true;
    } catch (const std::exception& e) {
      std::printf("  raw results unreadable: %s\n", e.what());
    }
    return postProcess ? postProcess(doc, dialog) : 0;
  };
  kv::solvers::SetSolveSteps(steps);
  problem->SolveChecked(false, nullptr);
  const std::string solveError = problem->GetSolveError().GetText();
  const bool finalWritten = std::filesystem::exists(problem->GetResultsPath());
  std::printf("  solve %s; final results %s\n", solveError.empty() ? "done" : solveError.c_str(),
              finalWritten ? "written" : "missing");
  if (!printed) return "the solve left no raw results";
  if (!solveError.empty()) return "solving failed: " + solveError;
  return {};
}

}  // namespace demo
