/*
 * Builds a copper square under AC excitation, solves it, turns the raw result into final results
 * and opens them in a harmonic document. The SolvedAc constructor does it all in a fixed order:
 * model and labels, solve, post-processing, opening. SolvedAcDocument builds one SolvedAc on its
 * first call and hands out its document from then on.
 */
#include "fuzz/cases/ac_cases.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "data/kinds/item_codes.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/processing/harmonic/ac_post.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"

namespace kv::fuzz {

namespace {

using namespace solver_testing;

// Members are destroyed in reverse order: doc goes before the problem it was opened on, and
// problem before the case c.
struct SolvedAc {
  SolverCase c{"fuzz-ac", 6};
  std::unique_ptr<OpenProblem> problem;
  DavuZaduzEddy::ShowDoc doc;

  SolvedAc() {
    // Opening the problem enters its folder; the process goes back to where it was.
    const std::filesystem::path here = std::filesystem::current_path();
    c.props.frequency = 50;
    c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddy::SolveProblem(p, d); };
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.025f);
    c.model.LabelArea({0.05, 0.05}, "Copper");
    c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-6 && std::fabs(b.x) < 1e-6; }, "Left");
    LabelData& cu = c.Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {5.8e7f});
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {1e-3f, 0, 0, 0});
    if (c.Run() != 0) throw std::runtime_error("fuzz case: the AC solve failed: " + c.errorText);
    // The solver's output is moved to a name of its own, so that post-processing reads raw.res and
    // writes the final results to ResultsPath.
    const std::filesystem::path raw = c.folder / "raw.res";
    std::filesystem::rename(c.StagedPath(), raw);
    kv::post::AcPostJob job;
    job.rawPath = raw.string();
    job.finalPath = c.ResultsPath().string();
    job.modelPath = (c.folder / "p.mod").string();
    job.problem.kind = c.props.kind;
    job.problem.axisymmetric = false;
    job.problem.circuit = false;
    std::shared_ptr<DataLabels> labels = c.labels.Labels();
    // The lambda captures the shared pointer by value, so the labels live as long as the job can
    // call it.
    job.findLabel = [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
    kv::post::PostProcessAcFiles(job);
    problem = std::make_unique<OpenProblem>(c.ProblemPath());
    // The document is a member of SolvedAc and must not be deleted by anything else.
    doc.autoDelete = false;
    doc.Open(problem->Doc());
    std::error_code ignored;
    std::filesystem::current_path(here, ignored);
  }
};

}  // namespace

DavuZaduzEddy::ShowDoc& SolvedAcDocument() {
  static SolvedAc solved;
  return solved.doc;
}

}  // namespace kv::fuzz
