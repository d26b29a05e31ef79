/*
 * Keeps two small electrostatic problems, one plane and one axisymmetric, whose model file can be
 * overwritten and solved again and again. Each ModelCase saves its problem once and keeps the
 * original model bytes in memory. A caller takes those bytes, writes its own version to
 * SolverModelPath and calls SolveModelCase, which reports the outcome of that solve alone.
 */
#include "data/records/label_records.h"
#include "fuzz/cases/model_cases.h"

#include <cmath>
#include <fstream>
#include <memory>

#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/testing/solver_fixture.h"

namespace kv::fuzz {

namespace {

using namespace solver_testing;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

struct ModelCase {
  SolverCase c;
  std::vector<std::uint8_t> model;

  explicit ModelCase(int which) : c(which == 0 ? "fuzz-model-plane" : "fuzz-model-axi", 0, which == 0 ? 0 : 1) {
    if (which == 0) {
      c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
      c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.25f);
      c.model.LabelArea({0.5, 0.5}, "A");
      c.model.LabelArea({1.5, 0.5}, "B");
      c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
      c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 2) && Near(b.x, 2); }, "Right");
    } else {
      c.model.Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 0.3f);
      // The disc spans 0.5 to 1.5 both ways and touches no side of the square. The point (1, 1)
      // therefore labels the disc, and (0.2, 0.2), about 1.13 from its centre, the rest of the
      // square.
      c.model.Circle(1, 1, 0.5, 0.2f);
      c.model.LabelArea({1, 1}, "A");
      c.model.LabelArea({0.2, 0.2}, "B");
      c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
      c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 2) && Near(b.x, 2); }, "Right");
    }
    // Both models use the same label names, so materials and edge values are set once for either.
    LabelFile::Pair(c.Block("A"), ItemCode::kMaterial, StoredPermittivityPair(2));
    LabelFile::Pair(c.Block("B"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {1, 0, 0});
    LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.Prepare();
    std::ifstream in(c.folder / "p.mod", std::ios::binary);
    // Read right after Prepare, before anyone overwrites the file; SolverModelBytes stays correct
    // however often that happens.
    model.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// The first call builds both cases, whichever is asked for. Even indices give the plane case, odd
// ones the axisymmetric.
ModelCase& Case(int which) {
  static ModelCase plane(0), axi(1);
  return which % kSolverModelCaseCount == 0 ? plane : axi;
}

}  // namespace

std::filesystem::path SolverModelPath(int which) { return Case(which).c.folder / "p.mod"; }

std::vector<std::uint8_t> SolverModelBytes(int which) { return Case(which).model; }

std::uint32_t SolveModelCase(int which, std::string& failure, bool& resultsLeft) {
  ModelCase& m = Case(which);
  std::error_code error;
  // Removes the results of an earlier solve, so that resultsLeft below speaks only of this one. A
  // file that is not there is no error.
  std::filesystem::remove(m.c.StagedPath(), error);
  OpenProblem problem(m.c.ProblemPath());
  const std::uint32_t result = problem.Solve(SolverSpace::SolveProblem);
  failure = result == 0 ? std::string() : problem.Doc().GetSolveError().GetText();
  resultsLeft = std::filesystem::exists(m.c.StagedPath(), error);
  return result;
}

}  // namespace kv::fuzz
