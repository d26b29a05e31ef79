/*
 * Solves a prepared case and gathers the raw result into arrays that a test can index by node.
 * UseEddySolver must come before SolveAc, because it puts the frequency and the solver callback
 * into the case that SolveAc runs. ReadAcResults then loads the mesh from the case's folder,
 * derives label facts from the stored label data, and lets those facts decide which values the
 * staged file should hold. It can also be called by itself after a run, for instance with another
 * circuit flag to provoke a mismatch.
 */
#pragma once
// End-to-end cases of the AC solver: the shared solver fixture (model built and meshed in
// code, labels, problem) solved with SolverSpaceEddy, and the raw AC results read back through
// the results layout.
#include <complex>
#include <filesystem>
#include <vector>

#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_records.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/labels/eddy_labels.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"

namespace eddy_testing {

using namespace solver_testing;
using Complex = std::complex<double>;

// The value arrays of layer, points and inUse share one node numbering, that of the layout:
// vertices, inner nodes of edges and inner nodes of blocks.
struct AcResults {
  kv::post::ResultsMesh mesh;
  std::unique_ptr<kv::post::ResultsLayout> layout;
  kv::post::AcRawLayer layer;
  std::vector<Point> points;
  std::vector<bool> inUse;

  Complex Value(std::size_t i) const { return {layer.re[i], layer.im[i]}; }
  template <class Exact>
  double MaxError(Exact&& exact) const {
    // The error is the modulus of the complex difference, so a wrong phase counts as much as a
    // wrong amplitude. Nodes not in use are skipped, and with none in use the result is 0.
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (inUse[i]) worst = std::max(worst, std::abs(Value(i) - Complex(exact(points[i]))));
    return worst;
  }
  // Conductor values lie as real and imaginary pairs: k = 1 reads entries 2 and 3.
  Complex Conductor(std::size_t k) const { return {layer.conductors[2 * k], layer.conductors[2 * k + 1]}; }
};

/// The layout facts of a case's labels, as every AC reader derives them.
inline AcResults ReadAcResults(SolverCase& c, bool circuit = false) {
  AcResults r;
  const std::filesystem::path folder = c.folder.Path();
  r.mesh = kv::post::ResultsMesh::Load((folder / "p.mod").string());
  std::shared_ptr<DataLabels> labels =
      DataLabels::Open(ProblemProps::DataKindOf(c.props.kind), (folder / c.props.files[kDataSlot]).c_str(), nullptr);
  std::vector<kv::post::BlockLabelFacts> facts(r.mesh.labels.size());
  std::vector<kv::post::AcConductorFacts> conductors(r.mesh.labels.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    // Skipped labels keep their default facts, so index i still means the same label in the mesh,
    // facts and conductors.
    if (!(r.mesh.labels[i].kinds & 0x1)) continue;
    const LabelData* data = labels->FindLabel(r.mesh.labels[i].name.c_str(), 0);
    if (!data) continue;
    SolverSpaceEddy::AcBlockLabelRecord rec;
    SolverSpaceEddy::LoadEddyBlockLabel(rec, *data, c.props.kind);
    facts[i].material = (rec.flags & SolverSpaceEddy::AcBlockFlag::kMaterial) != 0;
    facts[i].conducting = rec.Conducting(c.props.kind);
    conductors[i].totalCurrent = (rec.flags & SolverSpaceEddy::AcBlockFlag::kTotalCurrent) != 0;
    conductors[i].separate = (rec.flags & SolverSpaceEddy::AcBlockFlag::kSeparate) != 0;
    conductors[i].sourceZero = rec.source.amplitude.IsZero();
    conductors[i].conducting = facts[i].conducting;
  }
  kv::post::ResultsProblem p;
  p.kind = c.props.kind;
  p.axisymmetric = c.props.geometryClass == 1;
  p.circuit = circuit;
  // The facts are moved away here, so the loop above has already copied the conducting flag into
  // the conductor facts.
  r.layout = std::make_unique<kv::post::ResultsLayout>(r.mesh, p, std::move(facts));
  kv::base::File file(c.StagedPath().string(), kv::base::File::modeRead);
  const kv::post::ResultsFileHeader header = kv::post::ReadResultsFrame(file);
  EXPECT_EQ(header.layerCount, 0);
  // The frame must be read first, since it leaves the file at the layer. The conductor count comes
  // from the labels, and a count that disagrees with the file makes the read throw.
  kv::post::ReadAcRawLayer(file, *r.layout, r.layer, kv::post::AcConductorCount(*r.layout, conductors), file.GetLength());
  const kv::post::ResultsLayout& L = *r.layout;
  r.points.assign(L.NodeCount(), Point{});
  r.inUse.assign(L.NodeCount(), false);
  for (std::size_t v = 0; v < r.mesh.vertices.size(); ++v) {
    r.points[v] = {r.mesh.vertices[v].x, r.mesh.vertices[v].y};
    r.inUse[v] = L.VertexInUse(v);
  }
  for (std::size_t e = 0; e < r.mesh.edges.size(); ++e)
    for (int k = 0; k < r.mesh.edges[e].InnerNodes(); ++k) {
      // Inner coordinates are stored as x, y pairs, so k = 1 takes inner[2] and inner[3].
      const std::size_t i = L.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      r.points[i] = {r.mesh.edges[e].inner[2u * k], r.mesh.edges[e].inner[2u * k + 1]};
      r.inUse[i] = L.EdgeInUse(e);
    }
  for (std::size_t b = 0; b < r.mesh.blocks.size(); ++b)
    for (std::int32_t k = 0; k < r.mesh.blocks[b].innerCount; ++k) {
      const std::size_t i = L.BlockNodeBase(b) + static_cast<std::size_t>(k);
      r.points[i] = {r.mesh.blocks[b].inner[2u * k], r.mesh.blocks[b].inner[2u * k + 1]};
      r.inUse[i] = L.BlockInUse(b);
    }
  return r;
}

/// A case solved by the AC solver.
inline void UseEddySolver(SolverCase& c, float frequency) {
  c.props.frequency = frequency;
  c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddy::SolveProblem(p, d); };
}

inline AcResults SolveAc(SolverCase& c, bool circuit = false) {
  const std::uint32_t result = c.Run();
  // A failed solve throws here, before its results are read.
  if (result != 0) throw std::runtime_error("solve failed: " + c.errorText + " (" + std::to_string(c.errorMessage) + ")");
  return ReadAcResults(c, circuit);
}

}  // namespace eddy_testing
