// An adaptive run of a stress problem through the solve chain: solve, post-processing and the
// estimate publish new spacings, the model re-meshes, and the plate with a hole gains its new
// nodes at the hole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "data/kinds/item_codes.h"
#include "model/document/model_doc.h"
#include "model/services/model_services.h"
#include "post/processing/stress/stress_post.h"
#include "results/results_mesh.h"
#include "problem/document/model_document_link.h"
#include "problem/document/problem_doc.h"
#include "solvers/stress/solver/stress_solver.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace {

using namespace stress_testing;
using solver_testing::LabelFile;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

/// Mesh nodes (vertices, edge and block inner nodes) within a radius of the origin, and all.
std::pair<int, int> NodesNear(const std::filesystem::path& model, double radius) {
  const kv::post::ResultsMesh m = kv::post::ResultsMesh::Load(model.string());
  int near = 0, all = 0;
  auto count = [&](double x, double y) {
    ++all;
    near += std::hypot(x, y) < radius;
  };
  for (const auto& v : m.vertices) count(v.x, v.y);
  for (const auto& e : m.edges)
    for (std::size_t k = 0; k + 1 < e.inner.size(); k += 2) count(e.inner[k], e.inner[k + 1]);
  for (const auto& b : m.blocks)
    for (std::size_t k = 0; k + 1 < b.inner.size(); k += 2) count(b.inner[k], b.inner[k + 1]);
  return {near, all};
}

TEST(StressAdaptiveRun, PlateWithAHoleRefinesAtTheHole) {
  SolverSpaceStress::RegisterStressSolver();
  kv::post::InstallStressResultsSteps();
  StressCase c("adaptive");
  const double R = 0.15;
  c.model.Polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0.2f);
  c.model.Circle(0, 0, R, 0.2f);
  c.model.LabelArea({0.6, 0.6}, "Steel");
  c.model.LabelEdges([](Point u, Point v) { return Near(u.x, -1) && Near(v.x, -1); }, "Left");
  c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 1) && Near(v.x, 1); }, "Right");
  c.model.LabelNode({-1, -1}, "Pin");
  StressCase::Constants(c.Block("Steel"), Isotropic(2e11f, 0.3f));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e8f, 0});
  LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
  c.Prepare();
  solver_testing::OpenProblem problem(c.ProblemPath());
  ModelSpace::InstallModelServices();
  auto modelDoc = std::make_unique<ModelSpace::CModelDocImpl>(ModelSpace::StandardModelServices());
  modelDoc->autoDelete = false;
  ModelSpace::InstallDocumentServices(*modelDoc);
  ASSERT_TRUE(modelDoc->OnOpenDocument(c.folder / "p.mod"));
  modelDoc->SetPathName(c.folder / "p.mod", false);
  CProblemDoc& doc = problem.Doc();
  doc.AttachModelDocument(ProblemModelOf(modelDoc.get()));
  const auto before = NodesNear(c.folder / "p.mod", 2.5 * R);
  CProblemDoc::SolveThreadProc(&doc);
  ASSERT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  doc.GetModelDocument()->RecordRefineMeshOperation();
  ASSERT_EQ(doc.RefineStep(), 1) << doc.GetSolveError().GetText();
  const auto after = NodesNear(c.folder / "p.mod", 2.5 * R);
  std::printf("adaptive plate: %d -> %d nodes near the hole, %d -> %d in all\n", before.first, after.first, before.second,
              after.second);
  EXPECT_GT(after.second, before.second);
  // The hole's neighbourhood (a twentieth of the plate) takes a large share of the new nodes.
  EXPECT_GT(after.first - before.first, (after.second - before.second) / 4);
  CProblemDoc::SolveThreadProc(&doc);
  EXPECT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  doc.DetachModelDocument(doc.GetModelDocument());
}

}  // namespace
