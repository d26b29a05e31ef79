/*
 * Turns a prepared solver case into an open results document that tests can query. UseEddySolver
 * sets the frequency and solver of the case; labels and sources must also be in place before
 * Solved is constructed, because its constructor runs the solve at once.
 */
#pragma once
// Solved AC problems opened as harmonic results documents for the values engine's tests.
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "data/library/data_labels.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/processing/harmonic/ac_post.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"

namespace ac_values_testing {

using namespace solver_testing;

/// Solves a case, post-processes its raw file into the results file and opens the document.
struct Solved {
  explicit Solved(SolverCase& c) {
    // A failed solve throws here, before the staged output is moved or post-processed.
    if (c.Run() != 0) throw std::runtime_error("solve failed: " + c.errorText);
    const std::filesystem::path raw = c.folder / "raw.res";
    std::filesystem::rename(c.StagedPath(), raw);
    kv::post::AcPostJob job;
    job.rawPath = raw.string();
    job.finalPath = c.ResultsPath().string();
    job.modelPath = (c.folder / "p.mod").string();
    job.problem.kind = c.props.kind;
    job.problem.axisymmetric = c.props.geometryClass == 1;
    job.problem.circuit = false;
    std::shared_ptr<DataLabels> labels = c.labels.Labels();
    // Capturing the shared pointer by value keeps the labels alive for as long as the callback
    // exists.
    job.findLabel = [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
    kv::post::PostProcessAcFiles(job);
    problem = std::make_unique<OpenProblem>(c.ProblemPath());
    doc.autoDelete = false;
    doc.Open(problem->Doc());
  }
  // Declared before doc so that it is destroyed after it: doc is opened on this problem's
  // document.
  std::unique_ptr<OpenProblem> problem;
  DavuZaduzEddy::ShowDoc doc;
};

inline void UseEddySolver(SolverCase& c, double f) {
  c.props.frequency = static_cast<float>(f);
  c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddy::SolveProblem(p, d); };
}

}  // namespace ac_values_testing
