/*
 * Takes two small field problems through model, solve, post-processing and opening, and keeps the
 * opened results documents for the process. The Solved constructor runs these steps in order and
 * throws if the solve or the post-processing fails. SolvedDocument picks one of the two, and
 * ScratchPath borrows the first one's folder.
 */
#include "data/records/label_records.h"
#include "fuzz/cases/solved_cases.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "data/records/label_data.h"
#include "post/generaldoc/general_document.h"
#include "post/processing/general_post.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/testing/solver_fixture.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace kv::fuzz {

namespace {

using namespace solver_testing;

// The document is declared last and so destroyed first, before the problem it was opened on.
struct Solved {
  SolverCase c;
  std::unique_ptr<OpenProblem> problem;
  std::unique_ptr<kv::post::ResultsDocument> doc;

  Solved(int kind, int unit) : c(kind == ProblemKind::Electrostatics ? "fuzz-es" : "fuzz-ms", kind) {
    c.props.lengthUnit = unit;
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    // Splits the unit square at x = 0.5, giving each of the two area labels a block of its own.
    c.model.Edge({0.5, 0}, {0.5, 1}, 0.25f);
    c.model.LabelArea({0.25, 0.5}, "A");
    c.model.LabelArea({0.75, 0.5}, "B");
    c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "Left");
    const auto material = [kind](double relative) {
      return kind == ProblemKind::Electrostatics ? StoredPermittivityPair(relative) : StoredReluctivityPair(relative);
    };
    LabelFile::Pair(c.Block("A"), ItemCode::kMaterial, material(1));
    LabelData& b = c.Block("B");
    LabelFile::Pair(b, ItemCode::kMaterial, material(2));
    // The electrostatic problem is driven by 1 on this side. The magnetic one has 0 here and would
    // have no field without the source in block B.
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {kind == ProblemKind::Electrostatics ? 1.0f : 0.0f, 0, 0});
    if (kind == ProblemKind::Magnetostatics) LabelFile::Floats(b, ItemCode::kSource, {1});  // a current density
    c.Prepare();
    problem = std::make_unique<OpenProblem>(c.ProblemPath());
    if (problem->Solve() != 0) throw std::runtime_error("fuzz case: solve failed");
    if (kv::post::PostProcessResults(problem->Doc(), problem->Dialog()) != 0)
      throw std::runtime_error("fuzz case: post-processing failed");
    doc = std::make_unique<kv::post::ResultsDocument>();
    doc->autoDelete = false;
    doc->Open(problem->Doc());  // raises what the reading raises
  }
};

// Both problems are built and solved on the first call, even if just one is wanted. Any index
// other than 0 gives the magnetic one; there is no wrapping.
Solved& Case(int which) {
  static Solved es(0, 1), ms(1, 0);
  return which == 0 ? es : ms;
}

}  // namespace

kv::post::ResultsDocument& SolvedDocument(int which) { return *Case(which).doc; }

// Only joins the path and creates no file, but a first call still solves both problems.
std::filesystem::path ScratchPath(const char* name) { return Case(0).c.folder / name; }

}  // namespace kv::fuzz
