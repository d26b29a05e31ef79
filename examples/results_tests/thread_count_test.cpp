// The solver and the post-processing add their parallel parts in a fixed order: the raw
// results of an example meshed into many blocks (the solution in double precision) and its
// results file are the same, byte for byte, on one thread and on eight (time stamps aside).
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>

#include "examples/generator/examples.h"
#include "post/processing/general_post.h"
#include "problem/document/problem_doc.h"
#include "results/results_file.h"
#include "solvers/common/testing/solver_fixture.h"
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

/// The raw and final results of the example solved and post-processed on that many threads.
Files ResultsOnThreads(const std::string& name, float spacingScale, std::size_t threads, int* meshNodes) {
  kv::test::TempFolder folder{"thread-count-"};
  std::vector<kv::examples::WrittenExample> written;
  const std::string error = kv::examples::WriteExamples(folder.path(), &written, name, spacingScale);
  if (!error.empty() || written.empty()) throw std::runtime_error("not written: " + error);
  *meshNodes = written.front().meshNodes;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  solver_testing::OpenProblem problem(written.front().problem);
  if (problem.Solve() != 0) throw std::runtime_error("solve failed: " + problem.Doc().GetSolveError().GetText());
  Files files;
  files.raw = WithoutTimeStamp(kv::post::StagedResultsPathOf(written.front().problem.string()));
  if (kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) throw std::runtime_error("post-processing failed");
  files.final = WithoutTimeStamp(kv::examples::ResultsPath(folder.path(), *written.front().example));
  return files;
}

std::ptrdiff_t FirstDifference(const std::string& a, const std::string& b) {
  return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
}

TEST(ThreadCount, TheCoaxialResultsFileIsTheSameOnOneAndEightThreads) {
  // About 58,000 nodes in some 600 blocks: many node chunks and blocks for every parallel loop.
  int nodes = 0;
  const Files one = ResultsOnThreads("coaxial_capacitor", 0.2f, 1, &nodes);
  ASSERT_GT(nodes, 40000);
  const Files eight = ResultsOnThreads("coaxial_capacitor", 0.2f, 8, &nodes);
  EXPECT_TRUE(one.raw == eight.raw) << "raw results differ from byte " << FirstDifference(one.raw, eight.raw);
  EXPECT_TRUE(one.final == eight.final) << "results differ from byte " << FirstDifference(one.final, eight.final);
}

}  // namespace
