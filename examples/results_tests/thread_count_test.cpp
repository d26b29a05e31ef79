// The solvers and the post-processing add their parallel parts in a fixed order: the raw
// results of an example meshed finely (the solution in double precision) and its results file
// are the same, byte for byte, on one thread and on eight (time stamps aside), for the scalar
// solver on many blocks and for the AC solver on a multigrid of many row parts.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>

#include "examples/generator/examples.h"
#include "post/processing/general_post.h"
#include "post/processing/harmonic/ac_post.h"
#include "problem/document/problem_doc.h"
#include "results/results_file.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

struct Files {
  std::string raw, final;
};

/// A results file's bytes, its time stamp cleared.
std::string WithoutTimeStamp(const std::filesystem::path& path) {
  std::string bytes = kv::test::ReadBytes(path);
  if (bytes.size() < kv::post::kResultsBodyOffset) throw std::runtime_error("results file too short: " + path.string());
  std::fill_n(bytes.begin() + kv::post::kResultsSignatureBytes, 4, '\0');
  return bytes;
}

struct Case {
  const char* example;
  float spacingScale;
  int minimumNodes;
  bool ac;
};

/// The raw and final results of the example solved and post-processed on that many threads.
Files ResultsOnThreads(const Case& c, std::size_t threads) {
  kv::test::TempFolder folder{"thread-count-"};
  std::vector<kv::examples::WrittenExample> written;
  const std::string error = kv::examples::WriteExamples(folder.path(), &written, c.example, c.spacingScale);
  if (!error.empty() || written.empty()) throw std::runtime_error("not written: " + error);
  if (written.front().meshNodes < c.minimumNodes) throw std::runtime_error("mesh too coarse to part");
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  solver_testing::OpenProblem problem(written.front().problem);
  if (problem.Solve(c.ac ? solver_testing::OpenProblem::Solver(SolverSpaceEddy::SolveProblem) : nullptr) != 0)
    throw std::runtime_error("solve failed: " + problem.Doc().GetSolveError().GetText());
  Files files;
  files.raw = WithoutTimeStamp(kv::post::StagedResultsPathOf(written.front().problem.string()));
  const int post = c.ac ? kv::post::PostProcessResultsEddy(problem.Doc(), problem.Dialog())
                        : kv::post::PostProcessResults(problem.Doc(), problem.Dialog());
  if (post != 0) throw std::runtime_error("post-processing failed");
  files.final = WithoutTimeStamp(kv::examples::ResultsPath(folder.path(), *written.front().example));
  return files;
}

std::ptrdiff_t FirstDifference(const std::string& a, const std::string& b) {
  return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
}

TEST(ThreadCount, ResultsFilesAreTheSameOnOneAndEightThreads) {
  // The coaxial capacitor: about 58,000 nodes in some 600 blocks; the wire: about 28,000
  // unknowns, several parts of rows for every loop of the solve and the multigrid.
  const Case cases[] = {{"coaxial_capacitor", 0.2f, 40000, false}, {"skin_effect_wire", 0.35f, 20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    const Files one = ResultsOnThreads(c, 1);
    const Files eight = ResultsOnThreads(c, 8);
    EXPECT_TRUE(one.raw == eight.raw) << "raw results differ from byte " << FirstDifference(one.raw, eight.raw);
    EXPECT_TRUE(one.final == eight.final) << "results differ from byte " << FirstDifference(one.final, eight.final);
  }
}

}  // namespace
