#pragma once
// Test support: a problem solved by the scalar solver, post-processed into its final results
// file and opened by the results document.

#include <memory>
#include <stdexcept>

#include "post/generaldoc/general_document.h"
#include "post/processing/general_post.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/testing/solver_fixture.h"

namespace post_test {

struct SolvedProblem {
  std::unique_ptr<solver_testing::OpenProblem> problem;
  std::unique_ptr<kv::post::ResultsDocument> doc;

  /// Prepares, solves and post-processes the case, then opens its results by path.
  explicit SolvedProblem(solver_testing::SolverCase& c) {
    c.Prepare();
    problem = std::make_unique<solver_testing::OpenProblem>(c.ProblemPath());
    if (problem->Solve() != 0) throw std::runtime_error("solve failed: " + problem->Doc().GetSolveError().GetText());
    if (kv::post::PostProcessResults(problem->Doc(), problem->Dialog()) != 0) throw std::runtime_error("post-processing failed");
    doc = std::make_unique<kv::post::ResultsDocument>();
    doc->autoDelete = false;
    if (!doc->OnOpenDocument(std::filesystem::absolute(c.ProblemPath()))) {
      std::string why;
      for (const std::string& t : problem->PromptTexts()) why += t + "; ";
      throw std::runtime_error("the results did not open: " + why);
    }
  }
  kv::post::ResultsDocument& operator*() { return *doc; }
  kv::post::ResultsDocument* operator->() { return doc.get(); }
};

}  // namespace post_test
