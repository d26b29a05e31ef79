/*
 * Builds a stress problem, runs the elasticity solver on it and reads the displacements back from
 * the results file, so tests can compare them node by node with exact fields. StressCase prepares
 * and solves; ReadStressRaw then rebuilds the node numbering from the mesh and the data file,
 * because positions come from the mesh and displacements from the results. points, inUse and
 * layer.D share that numbering, and the error measures skip nodes that are not in use.
 */
#include "solvers/stress/testing/stress_fixture.h"

#include <cmath>
#include <stdexcept>

#include "common/problem_kind.h"
#include "data/library/data_labels.h"
#include "results/results_file.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/stress/solver/stress_solver.h"

namespace stress_testing {

// Seven values: three moduli, three ratios and the shear modulus, which follows from the others; E
// = 200 and nu = 0.25 give G = 200 / 2.5 = 80.
std::vector<float> Isotropic(float E, float nu) { return {E, E, E, nu, nu, nu, E / (2 * (1 + nu))}; }

// Compares x and y separately, so an error of (3, 4) at a node counts as 4 and not as its length
// 5.
double StressRaw::MaxError(const std::function<kv::post::Vec2d(Point)>& exact) const {
  double worst = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (inUse[i]) {
      const kv::post::Vec2d e = exact(points[i]);
      worst = std::max({worst, std::fabs(layer.D[i].x - e.x), std::fabs(layer.D[i].y - e.y)});
    }
  return worst;
}

// Sums both squared components but divides by the number of nodes, so a single node with error (3,
// 4) gives 5. Returns 0 when no node is in use.
double StressRaw::RmsError(const std::function<kv::post::Vec2d(Point)>& exact) const {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (inUse[i]) {
      const kv::post::Vec2d e = exact(points[i]);
      sum += std::pow(layer.D[i].x - e.x, 2) + std::pow(layer.D[i].y - e.y, 2);
      ++n;
    }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double StressRaw::MaxDisplacement() const {
  double m = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (inUse[i]) m = std::max(m, std::hypot(layer.D[i].x, layer.D[i].y));
  return m;
}

// The strict comparison keeps the lowest index on a tie; with no node in use the result is 0.
std::size_t StressRaw::NearestNode(Point p) const {
  std::size_t best = 0;
  double d = INFINITY;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (inUse[i] && std::hypot(points[i].x - p.x, points[i].y - p.y) < d) d = std::hypot(points[i].x - p.x, points[i].y - p.y), best = i;
  return best;
}

std::size_t StressRaw::NodesInUse() const {
  std::size_t n = 0;
  for (bool b : inUse) n += b;
  return n;
}

// The result runs parallel to mesh.labels. A label keeps its default facts if its kinds lack bit
// 0x1, if the data file gave no labels, or if its name is not found there.
std::vector<kv::post::BlockLabelFacts> StressFacts(const kv::post::ResultsMesh& mesh, const std::filesystem::path& dataPath) {
  std::vector<kv::post::BlockLabelFacts> facts(mesh.labels.size());
  std::shared_ptr<DataLabels> labels = DataLabels::Open(ProblemProps::DataKindOf(4), dataPath.c_str(), nullptr);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (!(mesh.labels[i].kinds & 0x1) || !labels) continue;
    const LabelData* data = labels->FindLabel(mesh.labels[i].name.c_str(), 0);
    if (!data) continue;
    SolverSpaceStress::StressBlockLabel record;
    SolverSpaceStress::LoadStressBlockLabel(record, *data);
    facts[i].material = record.flags & SolverSpaceStress::BlockLabelFlag::kConstants;
  }
  return facts;
}

StressRaw ReadStressRaw(const std::filesystem::path& problemPath, const ProblemProps& props) {
  // Made absolute first, since the parent path of a bare file name is empty.
  const std::filesystem::path folder = std::filesystem::absolute(problemPath).parent_path();
  StressRaw r;
  r.mesh = kv::post::ResultsMesh::Load((folder / props.files[kModelSlot]).string());
  kv::post::ResultsProblem p;
  p.kind = KindCode(ProblemKind::Stress);
  p.axisymmetric = props.geometryClass == 1;
  // The layout depends on which labels have material, so the facts must be read before it is
  // built.
  r.layout = std::make_unique<kv::post::ResultsLayout>(r.mesh, p, StressFacts(r.mesh, folder / props.files[kDataSlot]));
  kv::base::File file(kv::post::StagedResultsPathOf(std::filesystem::absolute(problemPath).string()), kv::base::File::modeRead);
  // The frame comes before the layer in the file, and each read continues where the last one
  // stopped.
  r.header = kv::post::ReadResultsFrame(file);
  kv::post::ReadStressRawLayer(file, *r.layout, r.layer, file.GetLength());
  // Anything left over means the layout and the file disagree about the size of the layer.
  if (file.GetPosition() != file.GetLength()) throw std::runtime_error("bytes after the stress layer");
  const std::size_t n = r.layout->NodeCount();
  r.points.assign(n, Point{});
  // Nodes start as unused and are switched on from the layout's answer for their vertex, edge or
  // block.
  r.inUse.assign(n, false);
  const kv::post::ResultsMesh& m = r.mesh;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    r.points[v] = {m.vertices[v].x, m.vertices[v].y};
    r.inUse[v] = r.layout->VertexInUse(v);
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      const std::size_t i = r.layout->EdgeNodeBase(e) + static_cast<std::size_t>(k);
      // Inner coordinates are interleaved x, y: node k = 2 is read from entries 4 and 5.
      r.points[i] = {m.edges[e].inner[2 * static_cast<std::size_t>(k)], m.edges[e].inner[2 * static_cast<std::size_t>(k) + 1]};
      r.inUse[i] = r.layout->EdgeInUse(e);
    }
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
      const std::size_t i = r.layout->BlockNodeBase(b) + static_cast<std::size_t>(k);
      r.points[i] = {m.blocks[b].inner[2 * static_cast<std::size_t>(k)], m.blocks[b].inner[2 * static_cast<std::size_t>(k) + 1]};
      r.inUse[i] = r.layout->BlockInUse(b);
    }
  return r;
}

StressCase::StressCase(const std::string& name, int geometryClass, bool planeStrain) : SolverCase(name, 4, geometryClass) {
  if (planeStrain) props.flags |= ProblemFlags::kPlaneStrain;
  props.precision = 2;
}

// Clears the old error before solving, and copies text and number out while the problem is still
// open, so they remain readable after it closes.
std::uint32_t StressCase::RunStress() {
  Prepare();
  solver_testing::OpenProblem problem(ProblemPath());
  problem.Doc().SetSolving(true);
  problem.Doc().GetSolveError().Clear();
  const std::uint32_t result = SolverSpaceStress::SolveProblem(problem.Doc(), problem.Dialog());
  problem.Doc().SetSolving(false);
  errorText = problem.Doc().GetSolveError().GetText();
  errorMessage = problem.Doc().GetSolveError().GetMessageId();
  return result;
}

// A nonzero result becomes an exception carrying the solver's message, so a test never reads
// results after a failed solve.
StressRaw StressCase::SolveStress() {
  if (RunStress() != 0) throw std::runtime_error("stress solve failed: " + errorText + " (" + std::to_string(errorMessage) + ")");
  return ReadStressRaw(ProblemPath(), props);
}

void StressCase::Constants(LabelData& label, const std::vector<float>& p, bool polar) {
  // The size is passed in bytes: the seven floats of Isotropic make 28.
  label.AddItem(p.data(), polar ? 51 : 50, p.size() * sizeof(float));
}

}  // namespace stress_testing
