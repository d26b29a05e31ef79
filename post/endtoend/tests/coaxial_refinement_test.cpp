// The coaxial cable solved with adaptive refinement end to end: solver, post-processing into
// the final results file, error estimate, re-meshing of the model, and solving again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "model/document/model_doc.h"
#include "model/services/model_services.h"
#include "platform/base/io/file.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "problem/document/model_document_link.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/policies.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using namespace kv::post;

constexpr double kInner = 1, kOuter = 5;


/// The energy norm of the error of the piecewise linear potential of the final file against
/// the exact one, with the exact gradient at each triangle's centroid; and the mesh-node counts
/// near the inner conductor and near the shield.
struct Measure {
  // While the triangles are summed energyError holds a squared value and gets its root at the end;
  // worstTriangle stays squared, so the two cannot be compared directly.
  double energyError = 0, maxPotentialError = 0, worstTriangle = 0;
  int nodesNearInner = 0, nodesNearOuter = 0, nodes = 0;
};

// The layout needs the mesh and the label facts, and the results can only be read with the layout,
// which fixes the order of the loads.
Measure MeasureFinal(const std::filesystem::path& folder, CProblemDoc& problem) {
  const ResultsMesh mesh = ResultsMesh::Load((folder / "p.mod").string());
  const GeneralLabels labels = LoadGeneralLabels(mesh, 0, ProblemLabelFinder(problem));
  const ResultsLayout layout(mesh, {0, false, false, false}, labels.Facts());
  kv::base::File file(folder / "p.res", kv::base::File::modeRead);
  // Both reads share one file position, so the frame has to be consumed before the layer.
  ReadResultsFrame(file);
  GeneralFinalLayer layer;
  ReadGeneralFinalLayer(file, layout, layer, file.GetLength());
  Measure m;
  // The triangulation numbers its nodes as the layer does, so one index serves the coordinates and
  // the potential.
  const ResultsTriangulation t = TriangulateResults(layout);
  // The exact potential falls with the logarithm of the radius: 1 at r = 1, 0.5 at r = 2.236 and 0
  // at r = 5.
  const auto exact = [](double x, double y) { return std::log(kOuter / std::hypot(x, y)) / std::log(kOuter / kInner); };
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    const MeshBlock& mb = mesh.blocks[b];
    if (!layout.BlockInUse(b) || !mb.meshed) continue;
    for (std::int32_t r : mesh.Loop(b)) {
      // A loop entry holds the edge number above its lowest bit: 6 and 7 both mean edge 3. Each
      // entry adds its origin vertex and the nodes inside the edge; its far vertex comes as the
      // origin of the next entry.
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      std::vector<std::size_t> nodes = {static_cast<std::size_t>(mesh.Origin(r))};
      for (int k = 0; k < mesh.edges[e].InnerNodes(); ++k) nodes.push_back(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k));
      for (std::size_t n : nodes) m.maxPotentialError = std::max(m.maxPotentialError, std::fabs(layer.U[n] - exact(t.x[n], t.y[n])));
    }
    // The node counts take in the nodes inside blocks, not those on edges. The two bands, r < 2
    // and r > 4, are each one unit wide.
    for (std::int32_t k = 0; k < mb.innerCount; ++k) {
      const std::size_t n = layout.BlockNodeBase(b) + static_cast<std::size_t>(k);
      const double r = std::hypot(t.x[n], t.y[n]);
      ++m.nodes;
      if (r < 2) ++m.nodesNearInner;
      if (r > 4) ++m.nodesNearOuter;
    }
  }
  for (const ResultsTriangle& tri : t.triangles) {
    const std::size_t p = tri.node[0], q = tri.node[1], s = tri.node[2];
    const double x1 = t.x[q] - t.x[p], y1 = t.y[q] - t.y[p], x2 = t.x[s] - t.x[p], y2 = t.y[s] - t.y[p];
    const double det = x1 * y2 - x2 * y1;
    // A triangle without area has no gradient and would divide by zero below.
    if (det == 0) continue;
    const double du1 = layer.U[q] - layer.U[p], du2 = layer.U[s] - layer.U[p];
    // Solves the two equations du = g · edge by Cramer's rule. For corners (0, 0), (1, 0), (0, 1)
    // with potentials 0, 2, 3 the determinant is 1 and the gradient is (2, 3).
    const double gx = (du1 * y2 - du2 * y1) / det, gy = (x1 * du2 - x2 * du1) / det;
    const double cx = (t.x[p] + t.x[q] + t.x[s]) / 3, cy = (t.y[p] + t.y[q] + t.y[s]) / 3;
    const double r2 = cx * cx + cy * cy, f = -1 / std::log(kOuter / kInner);
    // The exact gradient is f / r along the radius, with f = -0.621. At (2, 0) it is (-0.311, 0).
    const double ex = f * cx / r2, ey = f * cy / r2;
    // Half the determinant is the area. Its absolute value makes the order of the corners
    // irrelevant.
    const double contribution = std::fabs(det) / 2 * ((gx - ex) * (gx - ex) + (gy - ey) * (gy - ey));
    m.worstTriangle = std::max(m.worstTriangle, contribution);
    m.energyError += contribution;
  }
  m.energyError = std::sqrt(m.energyError);
  return m;
}

struct Coaxial {
  // The first member is destroyed last, so the folder outlives the documents opened from it.
  TempFolder folder{"coax-refine"};
  std::unique_ptr<OpenProblem> problem;
  std::unique_ptr<ModelSpace::CModelDocImpl> modelDoc;

  Coaxial() {
    // The solver and the result steps are registered before a solve can ask for them, and the
    // problem files are written before they are opened.
    SolverSpace::RegisterScalarSolver();
    InstallGeneralResultsSteps();
    WriteCoaxialProblem(folder.Path(), kInner, kOuter, 0.4f, 1.2f);
    problem = std::make_unique<OpenProblem>(folder / "p.pbm");
    // The problem's model document, which takes the estimator's spacings and re-meshes.
    ModelSpace::InstallModelServices();
    modelDoc = std::make_unique<ModelSpace::CModelDocImpl>(ModelSpace::StandardModelServices());
    // The unique_ptr owns the document, so the document must not delete itself as well.
    modelDoc->autoDelete = false;
    ModelSpace::InstallDocumentServices(*modelDoc);
    // A constructor cannot use ASSERT, which returns from the function. A failure is recorded here
    // and the setup goes on.
    EXPECT_TRUE(modelDoc->OnOpenDocument(folder / "p.mod"));
    modelDoc->SetPathName(folder / "p.mod", false);
    problem->Doc().AttachModelDocument(ProblemModelOf(modelDoc.get()));
  }
  ~Coaxial() {
    // Members are destroyed in reverse order, so the model document goes before the problem.
    // Detaching it first keeps the problem from holding a pointer to a destroyed document.
    if (problem) problem->Doc().DetachModelDocument(problem->Doc().GetModelDocument());
  }
  CProblemDoc& Doc() { return problem->Doc(); }
};

TEST(CoaxialRefinement, EstimatePublishedModelRefinedWhereTheFieldIsStrongAndErrorFalls) {
  Coaxial coax;
  CProblemDoc& doc = coax.Doc();
  std::vector<Measure> passes;
  for (int pass = 0; pass < 3; ++pass) {
    // Called directly, the thread procedure runs on the test's own thread, so the solve has ended
    // when it returns and the error can be read at once.
    CProblemDoc::SolveThreadProc(&doc);
    ASSERT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
    ASSERT_TRUE(std::filesystem::exists(coax.folder / "p.res"));
    // Measured before the refinement step, while the mesh file and the results still belong
    // together.
    passes.push_back(MeasureFinal(coax.folder.Path(), doc));
    // Three solves need only two refinements; a third would change the mesh with no solve after
    // it.
    if (pass == 2) break;
    doc.GetModelDocument()->RecordRefineMeshOperation();
    // Stops the test on failure, since the next pass would otherwise not be solving a refined
    // mesh.
    ASSERT_EQ(doc.RefineStep(), 1) << doc.GetSolveError().GetText();
  }
  // Both refinements must help, 0 to 1 and 1 to 2, so a gain in one cannot hide a loss in the
  // other.
  for (std::size_t i = 1; i < passes.size(); ++i) {
    const Measure& before = passes[i - 1];
    const Measure& after = passes[i];
    std::printf("max potential error %.4g -> %.4g, worst triangle %.4g -> %.4g\n", before.maxPotentialError, after.maxPotentialError, before.worstTriangle, after.worstTriangle);
    std::printf("pass %zu: %d nodes, energy error %.4g -> %.4g, near inner %d -> %d, near shield %d -> %d\n", i,
                after.nodes, before.energyError, after.energyError, before.nodesNearInner, after.nodesNearInner,
                before.nodesNearOuter, after.nodesNearOuter);
    EXPECT_LT(after.energyError, before.energyError);
    EXPECT_GT(after.nodes, before.nodes);
    // Finer where the field is strong: the inner conductor gains more nodes than the shield.
    EXPECT_GT(after.nodesNearInner - before.nodesNearInner, after.nodesNearOuter - before.nodesNearOuter);
  }
}

TEST(CoaxialRefinement, PolicyStopsAtItsPassLimit) {
  Coaxial coax;
  CProblemDoc& doc = coax.Doc();
  CProblemDoc::SolveThreadProc(&doc);  // results to refine from
  ASSERT_TRUE(doc.GetSolveError().IsOk());
  ProblemSpace::CRefineController policy(&doc, 0);
  // The editor callback is shared state. The call hands back the earlier one, which is restored
  // right after the solve so that later tests do not inherit these limits.
  const ProblemSpace::RefineSettingsEditor previous =
      ProblemSpace::SetRefineSettingsEditor([](CProblemDoc*, ProblemSpace::RefineSettings& s, bool) {
        s.refine = true;
        s.minimumSteps = 1;
        s.maximumSteps = 2;
        s.nodeLimit = 0;
        return true;
      });
  doc.SolveWithPolicy(false, policy);
  ProblemSpace::SetRefineSettingsEditor(previous);
  EXPECT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  // The policy may stop early, so fewer than two steps are accepted as well.
  EXPECT_LE(policy.stepsDone, 2);
  EXPECT_TRUE(std::filesystem::exists(coax.folder / "p.res"));
}

TEST(PlatesRefinement, UniformFieldNeedsNoRefinementAndEndsThePolicy) {
  SolverSpace::RegisterScalarSolver();
  InstallGeneralResultsSteps();
  TempFolder folder("plates-refine");
  ModelBuilder model;
  model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.1f);
  model.LabelArea({0.5, 0.25}, "Air");
  // Comparing floats exactly works here because 0.5 and 0 have exact binary forms.
  model.LabelEdges([](Point a, Point b) { return a.y == 0.5f && b.y == 0.5f; }, "Top");
  model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Bottom");
  model.Mesh();
  model.Save(folder / "p.mod");
  WriteDielectricProblem(folder.Path(), "Air", "Top", "Bottom");
  OpenProblem problem(folder / "p.pbm");
  CProblemDoc& doc = problem.Doc();
  CProblemDoc::SolveThreadProc(&doc);
  ASSERT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  // The count before the policy runs, read from the same model file that is read again at the end.
  const int nodes = ResultsMesh::Load((folder / "p.mod").string()).header.meshNodeCount;
  ProblemSpace::CRefineController policy(&doc, 0);
  const ProblemSpace::RefineSettingsEditor previous =
      ProblemSpace::SetRefineSettingsEditor([](CProblemDoc*, ProblemSpace::RefineSettings& s, bool) {
        s.refine = true;
        s.minimumSteps = 1;
        // The limit of five leaves room beyond the one required step, so the policy can end
        // because of the estimate and not because its steps ran out.
        s.maximumSteps = 5;
        s.nodeLimit = 0;
        return true;
      });
  doc.SolveWithPolicy(false, policy);
  ProblemSpace::SetRefineSettingsEditor(previous);
  EXPECT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  EXPECT_TRUE(policy.finished);  // the estimate found nothing to refine
  // The potential between the plates is linear, which linear elements reproduce up to rounding on
  // any mesh. The estimate has no real error to act on, and an unchanged node count shows that no
  // refinement took place.
  EXPECT_EQ(ResultsMesh::Load((folder / "p.mod").string()).header.meshNodeCount, nodes);
}

}  // namespace
