#pragma once
// Coupled problems of the linked-input tests: one model, several problems on it (each with its
// own data file and links), solved through the problem document's solve chain or prepared by
// the linked-input step alone, and the linked-input file read back through the target's layout.

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/curves/curve_table.h"
#include "data/records/label_data.h"
#include "platform/base/io/file.h"
#include "post/processing/general_post.h"
#include "post/processing/harmonic/ac_labels.h"
#include "results/results_triangles.h"
#include "post/processing/linked/linked_input.h"
#include "post/processing/linked/linked_source.h"
#include "post/processing/stress/stress_post.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "post/processing/harmonic/ac_post.h"
#include "solvers/stress/solver/stress_solver.h"
#include "common/problem_kind.h"

namespace coupled_testing {

using namespace solver_testing;

/// A curve item of code 0 (tag with the curve and table bits).
inline void CurveItem(LabelData& label, std::uint16_t code, const std::vector<CurveSegment>& segments) {
  std::vector<std::uint8_t> payload(18 + segments.size() * sizeof(CurveSegment), 0);
  const std::uint16_t n = static_cast<std::uint16_t>(segments.size());
  std::memcpy(payload.data(), &n, 2);
  std::memcpy(payload.data() + 18, segments.data(), segments.size() * sizeof(CurveSegment));
  label.AddItem(payload.data(), static_cast<std::uint16_t>(code | kTagCurve | kTagTable), payload.size());
}

/// Raw bytes as one item.
inline void BytesItem(LabelData& label, std::uint16_t tag, const std::vector<std::uint8_t>& payload) {
  label.AddItem(payload.data(), tag, payload.size());
}

/// The steps of the solve chain this test binary has: scalar, AC and stress solvers, their
/// post-processing and the linked-input steps.
inline void RegisterSteps() {
  SolverSpace::RegisterScalarSolver();
  SolverSpaceStress::RegisterStressSolver();
  SolverSpaceEddy::RegisterHarmonicSolver();
  kv::post::InstallGeneralResultsSteps();
  kv::post::InstallAcResultsSteps();
  kv::post::InstallStressResultsSteps();
  kv::post::InstallLinkedInputSteps();
}

/// The linked-input file of a target read back: per layout node the floats written for it.
struct LinkedInput {
  std::uint64_t size = 0;
  std::vector<std::vector<float>> values;  ///< per layout node (empty for nodes not written)
  std::vector<Point> points;
  std::vector<float> tail;                 ///< floats after the node section (none expected)
};

class CoupledCase {
public:
  explicit CoupledCase(const std::string& name) : folder(name) { RegisterSteps(); }

  /// A problem named `name` of a kind on the shared model; its labels go to the returned file.
  LabelFile& Problem(const std::string& name, int kind, int geometryClass = 0) {
    ProblemProps p;
    p.kind = kind;
    p.geometryClass = geometryClass;
    p.files[kModelSlot] = "m.mod";
    const int dataKind = ProblemProps::DataKindOf(kind);
    p.files[kDataSlot] = name + DataExtension(dataKind);
    props[name] = p;
    data[name] = std::make_unique<LabelFile>(dataKind, folder / (name + DataExtension(dataKind)));
    return *data[name];
  }
  /// A link of the target to a source problem (stored as a problem file holds it).
  void Link(const std::string& target, int tag, const std::string& source, float time = -1, int option = 0) {
    ProblemProps& p = props.at(target);
    ProblemLink link;
    link.tag = tag;
    link.file = source + ".pbm";
    link.linkedKind = props.at(source).kind;
    link.time = time;
    link.option = option;
    p.SetLink(link, p.linkCount);
  }
  /// Meshes and saves the model, the data files and the problem files.
  void Save() {
    if (!meshed_) model.Mesh(), meshed_ = true;
    model.Save(folder / "m.mod");
    for (auto& [name, labels] : data) labels->Save();
    for (auto& [name, p] : props) WriteProblemFile(ProblemPath(name), p);
  }
  std::filesystem::path ProblemPath(const std::string& name) const { return folder / (name + ".pbm"); }
  std::filesystem::path ResultsPath(const std::string& name) const { return folder / (name + ".res"); }
  /// Where the linked-input step leaves a problem's input for its solver.
  std::filesystem::path StagedPath(const std::string& name) const { return folder / (name + ".res.part"); }

  /// Solves a problem through the problem document's solve chain; the failure text or "".
  std::string SolveThrough(const std::string& name) {
    OpenProblem problem(ProblemPath(name));
    CProblemDoc::SolveThreadProc(&problem.Doc());
    return problem.Doc().GetSolveError().IsOk() ? std::string() : problem.Doc().GetSolveError().GetText() + " ";
  }
  /// Runs the linked-input step alone; its result, and the failure text in *error.
  int Prepare(const std::string& name, std::string* error = nullptr) {
    OpenProblem problem(ProblemPath(name));
    problem.Doc().GetSolveError().Clear();
    const int r = props.at(name).kind == ProblemKind::Stress ? kv::post::PrepareLinkedInputStress(problem.Doc(), problem.Dialog())
                                             : kv::post::PrepareLinkedInput(problem.Doc(), problem.Dialog());
    if (error) *error = problem.Doc().GetSolveError().GetText();
    return r;
  }
  /// Reads the linked-input file of a target: `perNode` floats for each node in use.
  LinkedInput ReadInput(const std::string& name, std::size_t perNode) {
    OpenProblem problem(ProblemPath(name));
    kv::post::LinkedTarget target;
    kv::post::LoadLinkedTarget(target, problem.Doc(), props.at(name).kind == ProblemKind::Stress);
    LinkedInput in;
    in.size = std::filesystem::file_size(StagedPath(name));
    kv::base::File f(StagedPath(name), kv::base::File::modeRead);
    kv::post::ReadResultsFrame(f);
    const kv::post::ResultsLayout& L = *target.layout;
    const kv::post::ResultsMesh& m = target.mesh;
    in.values.resize(L.NodeCount());
    in.points.resize(L.NodeCount());
    for (std::size_t n = 0; n < L.NodeCount(); ++n) in.points[n] = {target.X(n), target.Y(n)};
    const auto read = [&](std::size_t n) {
      in.values[n].resize(perNode);
      if (perNode) f.ReadExact(in.values[n].data(), perNode * sizeof(float));
    };
    for (std::size_t v = 0; v < m.vertices.size(); ++v)
      if (L.VertexInUse(v)) read(v);
    for (std::size_t e = 0; e < m.edges.size(); ++e)
      if (L.EdgeInUse(e))
        for (int k = 0; k < m.edges[e].InnerNodes(); ++k) read(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (L.BlockInUse(b))
        for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) read(L.BlockNodeBase(b) + static_cast<std::size_t>(k));
    float v;
    while (f.BytesLeft() >= 4) {
      f.ReadExact(&v, 4);
      in.tail.push_back(v);
    }
    return in;
  }

  TempFolder folder;
  ModelBuilder model;
  std::map<std::string, ProblemProps> props;
  std::map<std::string, std::unique_ptr<LabelFile>> data;

private:
  bool meshed_ = false;
};

/// A source file of a problem written by the results layout's own writers: the source's
/// layout built from its labels like every reader builds it.
struct SourceLayout {
  std::unique_ptr<kv::post::ResultsMesh> mesh;  ///< the layout points into it
  std::unique_ptr<kv::post::ResultsLayout> layout;
  std::size_t conductors = 0;
  kv::post::ResultsTriangulation triangles;
};

inline SourceLayout SourceLayoutOf(CoupledCase& c, const std::string& name) {
  OpenProblem problem(c.ProblemPath(name));
  SourceLayout s;
  s.mesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(problem.Doc().GetModelPath()));
  const kv::post::LabelFinder find = kv::post::ProblemLabelFinder(problem.Doc());
  if (problem.Doc().IsHarmonic()) {
    const kv::post::AcLabels labels = kv::post::LoadAcLabels(*s.mesh, problem.Doc().kind, find);
    s.layout = std::make_unique<kv::post::ResultsLayout>(*s.mesh, kv::post::ResultsProblemOf(problem.Doc()), labels.Facts());
    s.conductors = labels.ConductorCount(*s.layout);
  } else {
    s.layout = std::make_unique<kv::post::ResultsLayout>(*s.mesh, kv::post::ResultsProblemOf(problem.Doc()),
                                               kv::post::LoadGeneralLabels(*s.mesh, problem.Doc().kind, find).Facts());
  }
  s.triangles = kv::post::TriangulateResults(*s.layout);
  return s;
}

}  // namespace coupled_testing
