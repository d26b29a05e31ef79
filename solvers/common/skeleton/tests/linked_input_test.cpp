// The linked input of a problem with links: the file the import step left under the results
// name is moved aside under a thread-and-counter name, read as the linked data, and deleted.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/base/io/file.h"
#include "post/results/results_file.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

void Plate(SolverCase& c) {
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.1f);
  c.model.LabelArea({0.5, 0.25}, "Plate");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Hot");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 1) && Near(b.x, 1); }, "Cold");
  LabelFile::Floats(c.Block("Plate"), 0, {1, 1});
  LabelFile::Floats(c.Edge("Hot"), 100, {400, 0, 0});
  LabelFile::Floats(c.Edge("Cold"), 100, {300, 0, 0});
}

/// A linked input of one record: the frame, then one float per node in use (the imported
/// temperatures of a temperature link).
void WriteLinkedInput(const std::filesystem::path& path, std::size_t nodes, bool complete) {
  kv::base::File f(path, kv::base::File::modeCreate | kv::base::File::modeWrite);
  kv::post::WriteResultsFrame(f, kv::post::ResultsFileHeader{});
  for (std::size_t i = 0; i < (complete ? nodes : nodes / 2); ++i) {
    const float t = 350;
    f.Write(&t, 4);
  }
  f.Close();
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST(LinkedInput, IsMovedAsideReadAndDeleted) {
  for (bool complete : {true, false}) {
    SolverCase c("linked", 2);
    Plate(c);
    const RawResults plain = c.Solve();
    c.props.linkCount = 1;
    c.props.links[0].tag = 20;  // temperatures from a heat problem
    c.props.links[0].file = "source.pbm";
    c.props.links[0].linkedKind = 2;
    WriteProblemFile(c.ProblemPath(), c.props);
    WriteLinkedInput(c.ResultsPath(), plain.NodesInUse(), complete);
    const std::size_t files = FilesIn(c.folder.Path());
    OpenProblem problem(c.ProblemPath());
    const std::uint32_t result = problem.Solve();
    if (complete) {
      ASSERT_EQ(result, 0u) << problem.Doc().GetSolveError().GetText();
      const RawResults linked = ReadRawResults(c.ProblemPath(), c.props);
      EXPECT_LT(linked.MaxError(0, [](Point p) { return 400 - 100 * p.x; }), 1e-3);
      EXPECT_EQ(FilesIn(c.folder.Path()), files);  // the temporary copy is gone
    } else {
      // A short linked file is refused with the end-of-file failure and leaves nothing behind.
      EXPECT_EQ(result, 0xFFFFFFFFu);
      EXPECT_FALSE(problem.Doc().GetSolveError().GetText().empty());
      EXPECT_EQ(FilesIn(c.folder.Path()), files - 1);
    }
  }
}

}  // namespace
