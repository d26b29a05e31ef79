// The linked input of a problem with links: the file the import step left under the results
// name is moved aside under a thread-and-counter name, read as the linked data, and deleted.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "platform/base/io/file.h"
#include "results/results_file.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

void Plate(SolverCase& c) {
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.1f);
  c.model.LabelArea({0.5, 0.25}, "Plate");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Hot");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 1) && Near(b.x, 1); }, "Cold");
  LabelFile::Floats(c.Block("Plate"), ItemCode::kMaterial, {1, 1});
  LabelFile::Floats(c.Edge("Hot"), ItemCode::kEdgeFixed, {400, 0, 0});
  LabelFile::Floats(c.Edge("Cold"), ItemCode::kEdgeFixed, {300, 0, 0});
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
    WriteLinkedInput(c.StagedPath(), plain.NodesInUse(), complete);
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

/// Every linked value written as given, except the one at `at` (counted from the end when
/// negative), which is `odd`.
void WriteLinkedInputWith(const std::filesystem::path& path, std::size_t nodes, std::ptrdiff_t at, float odd) {
  kv::base::File f(path, kv::base::File::modeCreate | kv::base::File::modeWrite);
  kv::post::WriteResultsFrame(f, kv::post::ResultsFileHeader{});
  const std::size_t chosen = at < 0 ? nodes - static_cast<std::size_t>(-at) : static_cast<std::size_t>(at);
  for (std::size_t i = 0; i < nodes; ++i) {
    const float t = i == chosen ? odd : 350.0f;
    f.Write(&t, 4);
  }
  f.Close();
}

TEST(LinkedInput, AValueThatIsNotANumberIsRefusedAndLeavesNoResults) {
  SolverCase c("linked-odd", 2);
  Plate(c);
  const RawResults plain = c.Solve();
  c.props.linkCount = 1;
  c.props.links[0].tag = 20;
  c.props.links[0].file = "source.pbm";
  c.props.links[0].linkedKind = 2;
  WriteProblemFile(c.ProblemPath(), c.props);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    std::ptrdiff_t at;
    float value;
  } cases[] = {{-1, std::numeric_limits<float>::quiet_NaN()}, {-1, inf}, {0, -inf}, {3, std::numeric_limits<float>::quiet_NaN()}};
  for (const auto& k : cases) {
    WriteLinkedInputWith(c.StagedPath(), plain.NodesInUse(), k.at, k.value);
    OpenProblem problem(c.ProblemPath());
    EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu) << k.at << " " << k.value;
    // The linked input lies under a temporary name: the failure names the problem instead.
    EXPECT_NE(problem.Doc().GetSolveError().GetText().find("p.pbm' do not fit its model"), std::string::npos)
        << problem.Doc().GetSolveError().GetText();
    EXPECT_NE(problem.Doc().GetSolveError().GetText().find("(a linked value is not a number)"), std::string::npos)
        << problem.Doc().GetSolveError().GetText();
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath())) << k.at << " " << k.value;
  }
  // The marker of a node without a value is a number and still taken.
  WriteLinkedInputWith(c.StagedPath(), plain.NodesInUse(), -1, -3.402823466e38f);
  OpenProblem problem(c.ProblemPath());
  EXPECT_EQ(problem.Solve(), 0u) << problem.Doc().GetSolveError().GetText();
}

TEST(LinkedInput, APermeabilityBlockOfAnUnknownModeIsRefused) {
  SolverCase c("linked-mode", 1);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Core");
  c.model.LabelEdges([](Point, Point) { return true; }, "Outer");
  LabelData& core = c.Block("Core");
  LabelFile::Pair(core, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(core, ItemCode::kSource, {1e3f});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  c.Solve();
  c.props.linkCount = 1;
  c.props.links[0].tag = 35;  // permeability of a magnetostatic problem
  c.props.links[0].file = "source.pbm";
  c.props.links[0].linkedKind = 1;
  WriteProblemFile(c.ProblemPath(), c.props);
  for (const std::int32_t mode : {0, 2}) {
    {
      kv::base::File f(c.StagedPath(), kv::base::File::modeCreate | kv::base::File::modeWrite);
      kv::post::WriteResultsFrame(f, kv::post::ResultsFileHeader{});
      const std::int32_t polar = 0;
      const FloatPair pair = StoredReluctivityPair(100);
      f.Write(&mode, 4);
      f.Write(&polar, 4);
      f.Write(&pair, 8);
      f.Close();
    }
    OpenProblem problem(c.ProblemPath());
    if (mode == 0) {
      EXPECT_EQ(problem.Solve(), 0u) << problem.Doc().GetSolveError().GetText();  // the stored pair
    } else {
      EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu);
      EXPECT_NE(problem.Doc().GetSolveError().GetText().find("(a linked block is neither linear nor nonlinear)"),
                std::string::npos)
          << problem.Doc().GetSolveError().GetText();
      EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
    }
  }
}

}  // namespace
