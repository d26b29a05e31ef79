// The solver entry's results file and failure paths: the raw file's bytes, messages shown once
// and never under automation, silent stops, a stop that keeps the layers, and no results file
// after a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "data/records/label_records.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "platform/com/core/error_info.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/testing/solver_fixture.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;

// Solves small unit-square problems and checks what a solve leaves behind: return code, recorded
// error, prompts and files on disk. Tests that need only the outcome go through the fixture's
// Solve or Run. Tests that steer the dialog, script an answer, read the prompts or damage the
// model file call Prepare first, then open the written problem with OpenProblem and solve that.
// Anything that must influence the solve, such as a stop request, a scripted answer or changed
// bytes, has to be in place before Solve is called. A failed solve returns 0xFFFFFFFF, while a
// transient stop that keeps its layers returns 0.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A unit square between 0 V (bottom) and 1 V (top), sides V = y, coarse mesh.
LabelData& Square(SolverCase& c, float h, bool withTop = true) {
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, h);
  c.model.LabelArea({0.5, 0.5}, "Air");
  // The predicate accepts every edge, so all four sides carry the one label. Without it no edge
  // has a condition at all, which the unfixed-field test relies on.
  if (withTop) c.model.LabelEdges([](Point, Point) { return true; }, "Rim");
  LabelData& air = c.Block("Air");
  // Only electrostatics takes the stored permittivity form; the other kinds get the plain pair 1,
  // 1.
  LabelFile::Pair(air, ItemCode::kMaterial, c.props.kind == ProblemKind::Electrostatics ? StoredPermittivityPair(1) : FloatPair{1, 1});
  if (withTop) LabelFile::Floats(c.Edge("Rim"), ItemCode::kEdgeFixed, {0, 0, 1});
  // The block's label data is handed back so that transient tests can add density and capacity to
  // it.
  return air;
}

TEST(SolverEntry, RawFileOfASteadyProblemHasTheFrameAndOneLayer) {
  SolverCase c("bytes", 0);
  Square(c, 0.5f);
  const RawResults r = c.Solve();
  const std::vector<std::uint8_t> bytes = FileBytes(c.StagedPath());
  // An assertion rather than an expectation, because the fixed offsets up to 47 are read directly
  // below.
  ASSERT_GE(bytes.size(), 48u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ER 310");
  std::uint16_t count;
  // The layer count is a 16-bit field at offset 12, which is also why the number of layers has an
  // upper limit.
  std::memcpy(&count, &bytes[12], 2);
  EXPECT_EQ(count, 1);
  for (std::size_t i : {10u, 11u})
    EXPECT_EQ(bytes[i], 0) << i;
  for (std::size_t i = 14; i < 44; ++i) EXPECT_EQ(bytes[i], 0) << i;
  std::int32_t marker;
  std::memcpy(&marker, &bytes[44], 4);
  EXPECT_EQ(marker, 0);  // no block section, no time field in a steady layer
  const std::size_t nodes = r.NodesInUse();
  // One double per node in use and nothing after them: a single extra field or an unused node
  // written by mistake changes the size.
  ASSERT_EQ(bytes.size(), 48 + 8 * nodes);
  // The doubles follow in the layout's order: used vertices, edge inner nodes, block inner nodes.
  std::size_t at = 48;
  for (std::size_t i = 0; i < r.points.size(); ++i) {
    // Unused points take no room in the file, so the offset advances only for points in use.
    if (!r.inUse[i]) continue;
    double v;
    std::memcpy(&v, &bytes[at], 8);
    // V = y is linear and the elements reproduce it exactly, so even the coarse 0.5 mesh allows a
    // tolerance of 1e-7.
    EXPECT_NEAR(v, r.points[i].y, 1e-7);
    at += 8;
  }
}

TEST(SolverEntry, AMissingLabelIsShownOnceWithItsNameAndKeepsTheEarlierResults) {
  SolverCase c("missing", 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
  // The area refers to a label for which no data is ever created, since c.Block("Ghost") is not
  // called.
  c.model.LabelArea({0.5, 0.5}, "Ghost");
  c.Prepare();
  OpenProblem problem(c.ProblemPath(), false);
  std::ofstream(c.ResultsPath()) << "old";
  EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu);
  EXPECT_NE(problem.Doc().GetSolveError().GetText().find("Ghost"), std::string::npos);
  // Must hold before element 0 is read on the next line; it also proves that the message is not
  // shown a second time.
  ASSERT_EQ(problem.PromptTexts().size(), 1u);
  EXPECT_NE(problem.PromptTexts()[0].find("Ghost"), std::string::npos);
  // The results of the last complete solve stay; the failed one leaves no raw file and no
  // temporary beside it.
  const std::vector<std::uint8_t> kept = FileBytes(c.ResultsPath());
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
  EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
  for (const auto& entry : std::filesystem::directory_iterator(c.folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(SolverEntry, AMessageNumberIsRecordedAndShownOnceButNotUnderAutomation) {
  for (bool automation : {false, true}) {
    SolverCase c("unfixed", 0);
    Square(c, 0.5f, false);  // no prescribed value anywhere: the field level is not fixed
    c.Prepare();
    OpenProblem problem(c.ProblemPath(), false);
    // The optional lets the scope begin conditionally and still last through Solve to the end of
    // this pass of the loop.
    std::optional<kv::base::AutomationCallScope> scope;
    if (automation) scope.emplace();
    EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu);
    EXPECT_EQ(problem.Doc().GetSolveError().GetMessageId(), SolverSpace::kMsgFieldNotFixed);
    EXPECT_EQ(problem.PromptTexts().size(), automation ? 0u : 1u);
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
  }
}

TEST(SolverEntry, AStopRequestEndsSilentlyWithoutResults) {
  SolverCase c("stop", 0);
  Square(c, 0.25f);
  c.Prepare();
  OpenProblem problem(c.ProblemPath(), false);
  // The request is already pending when Solve begins, so this also checks that starting a solve
  // does not clear it.
  problem.Dialog().RequestStop();
  EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu);
  EXPECT_TRUE(problem.PromptTexts().empty());
  // The return value says failure, yet no error is recorded: a stop asked for by the user is not a
  // fault to report.
  EXPECT_EQ(problem.Doc().GetSolveError().GetMessageId(), 0);
  EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
}

TEST(SolverEntry, ATransientStopAnsweredYesKeepsTheLayersWritten) {
  SolverCase c("keep", 3);
  LabelData& air = Square(c, 0.25f);
  // Output from 0 to 1 every 0.1 would give 11 layers, the initial one included; the count below
  // is compared with that.
  c.props.outputSchedule = {0, 1, 0.1f, 0};
  c.props.computeSchedule = {0, 1, 0.05f, 0};
  c.props.initialTemperature = "0";
  LabelFile::Floats(air, ItemCode::kDensity, {1});
  LabelFile::Floats(air, ItemCode::kCapacity, {1});
  c.Prepare();
  OpenProblem problem(c.ProblemPath(), false);
  problem.Dialog().RequestCancel();  // the Cancel button: the question is asked
  // The answer is queued before the solve, because the question comes up while Solve is running.
  problem.ScriptPrompts({kv::base::IDYES});
  // Keeping the layers counts as success, unlike the silent stop of a steady problem.
  EXPECT_EQ(problem.Solve(), 0u);
  ASSERT_EQ(problem.PromptTexts().size(), 1u);
  const RawResults r = ReadRawResults(c.ProblemPath(), c.props);
  // The header count must agree with the layers really present, although the run ended before its
  // schedule did.
  EXPECT_EQ(r.header.layerCount, r.layers.size());
  EXPECT_LT(r.layers.size(), 11u);
}

TEST(SolverEntry, ATransientStopAnsweredCancelGoesOn) {
  SolverCase c("goon", 3);
  LabelData& air = Square(c, 0.25f);
  c.props.outputSchedule = {0, 1, 0.25f, 0};
  c.props.computeSchedule = {0, 1, 0.125f, 0};
  c.props.initialTemperature = "0";
  LabelFile::Floats(air, ItemCode::kDensity, {1});
  LabelFile::Floats(air, ItemCode::kCapacity, {1});
  c.Prepare();
  OpenProblem problem(c.ProblemPath(), false);
  problem.Dialog().RequestCancel();
  problem.ScriptPrompts({kv::base::IDCANCEL});
  EXPECT_EQ(problem.Solve(), 0u);
  // One prompt only: the answered request has to be dropped, or the next check for a stop would
  // ask again.
  EXPECT_EQ(problem.PromptTexts().size(), 1u);
  const RawResults r = ReadRawResults(c.ProblemPath(), c.props);
  ASSERT_EQ(r.layers.size(), 5u);  // the initial layer and t = 0.25, 0.5, 0.75, 1
  EXPECT_EQ(r.layers[0].time, 0.0f);
  EXPECT_NEAR(r.layers[4].time, 1.0, 1e-6);
}

TEST(SolverEntry, LayerCountNeverPassesTheHeaderLimit) {
  SolverCase c("limit", 0);
  Square(c, 0.5f);
  c.Prepare();
  OpenProblem problem(c.ProblemPath());
  SolverSpace::SolveContext ctx(problem.Doc(), problem.Dialog());
  // Starting one below the limit avoids writing tens of thousands of layers. The first call must
  // reach the limit without complaint, and the second must throw.
  ctx.layersWritten = SolverSpace::kMaxResultLayers - 1;
  SolverSpace::CountLayer(ctx);
  EXPECT_EQ(ctx.layersWritten, SolverSpace::kMaxResultLayers);
  try {
    SolverSpace::CountLayer(ctx);
    FAIL() << "the 65536th layer was counted";
  } catch (const SolverSpace::SolverMessageText& e) {
    EXPECT_EQ(e.MessageId(), SolverSpace::kMsgTooManyLayers);
  }
}

// The results layout reads the model beside the solve. A block mesh that both readers refuse
// (an inner node outside the model's range) is reported as the results reader finds it, the
// file's damage, whichever of the two reaches it first, and leaves no results.
TEST(SolverEntry, ABlockMeshBothReadersRefuseIsReportedAsTheModelFilesDamage) {
  SolverCase c("damaged-mesh", 0);
  Square(c, 0.25f);
  const RawResults solved = c.Solve();
  // A negative nodeBlock entry marks a point that is not a block inner node, so the loop stops at
  // the first one inside a block.
  std::size_t inner = 0;
  while (inner < solved.nodeBlock.size() && solved.nodeBlock[inner] < 0) ++inner;
  ASSERT_LT(inner, solved.nodeBlock.size()) << "a block inner node";
  // The model file holds the coordinates as two adjacent floats; the doubles are narrowed to get
  // the same eight bytes to search for.
  const float xy[2] = {static_cast<float>(solved.points[inner].x), static_cast<float>(solved.points[inner].y)};
  const std::filesystem::path model = c.folder / "p.mod";
  std::vector<std::uint8_t> bytes = FileBytes(model);
  // The file size serves as "not found": the loop ends at the first match, and the bound k + 8
  // keeps the comparison inside the buffer.
  std::size_t at = bytes.size();
  for (std::size_t k = 0; k + 8 <= bytes.size() && at == bytes.size(); ++k)
    if (std::memcmp(&bytes[k], xy, 8) == 0) at = k;
  ASSERT_LT(at, bytes.size()) << "the node's coordinates in the model file";
  const float far = 1e30f;
  // Only x is replaced. The value is finite but far outside the unit square, so the record stays
  // readable and just its position is wrong.
  std::memcpy(&bytes[at], &far, 4);
  std::ofstream(model, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  // The first solve succeeded and left its raw file; unless it is removed, the last check would
  // find that one.
  std::filesystem::remove(c.StagedPath());

  OpenProblem problem(c.ProblemPath(), false);
  EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu);
  const std::string text = problem.Doc().GetSolveError().GetText();
  EXPECT_NE(problem.Doc().GetSolveError().GetMessageId(), SolverSpace::kMsgCorruptMesh) << text;
  // The whole text is compared, so both the kind of damage and the path of the model file must
  // match.
  EXPECT_EQ(text, kv::base::ArchiveException(kv::base::ArchiveException::badIndex, model.string()).what());
  EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
}

// A model whose records do not hold together cannot be opened, so it cannot be meshed again
// either: the solve names the file and what is wrong instead of asking for a new mesh.
TEST(SolverEntry, AModelFileWhoseRecordsDoNotHoldTogetherIsNamedAsDamaged) {
  struct Damage {
    const char* name;
    // Offset 12 is the edge count and offset 16 the node count.
    std::size_t at;  // a 16-bit count of the header
    int delta;
  };
  // Only the count changes and the records stay as written, so the header promises one record more
  // or one fewer than the file holds.
  for (const Damage& d : {Damage{"one edge more", 12, 1}, Damage{"one edge less", 12, -1}, Damage{"one node less", 16, -1}}) {
    SCOPED_TRACE(d.name);
    // Gives each run its own case name, for example "records-12-more".
    SolverCase c(std::string("records-") + std::to_string(d.at) + (d.delta > 0 ? "-more" : "-less"), 0);
    Square(c, 0.5f);
    c.Prepare();
    const std::filesystem::path model = c.folder / "p.mod";
    std::vector<std::uint8_t> bytes = FileBytes(model);
    std::int16_t count = 0;
    std::memcpy(&count, &bytes[d.at], 2);
    count = static_cast<std::int16_t>(count + d.delta);
    std::memcpy(&bytes[d.at], &count, 2);
    std::ofstream(model, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
    OpenProblem problem(c.ProblemPath(), false);
    EXPECT_EQ(problem.Solve(), 0xFFFFFFFFu);
    const std::string text = problem.Doc().GetSolveError().GetText();
    EXPECT_NE(text.find("'" + std::filesystem::absolute(model).string() + "'"), std::string::npos) << text;
    // The advice to mesh again must not appear, since a model that cannot be opened cannot be
    // meshed.
    EXPECT_EQ(text.find("mesh the model again"), std::string::npos) << text;
    EXPECT_NE(problem.Doc().GetSolveError().GetMessageId(), SolverSpace::kMsgCorruptMesh) << text;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
  }
}

TEST(SolverEntry, AScheduleThatCannotBeRunIsRefusedBeforeAnyLayer) {
  // Each would run on towards the layer limit, writing layer after layer.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    TimeSchedule output, compute;
  };
  // NaN makes every comparison false, so a test for having passed the end never succeeds. The far
  // end is finite and the denormal interval is above zero, so checks for finite and positive
  // values alone would let them through: 3.4e38 / 0.1 and 1 / 1.4e-45 are both far beyond any
  // layer count.
  for (const Case& k : {Case{"end-nan", {0, nan, 0.1f, 0}, {0, 1, 0.05f, 0}},
                        Case{"end-inf", {0, inf, 0.1f, 0}, {0, 1, 0.05f, 0}},
                        Case{"end-far", {0, 3.4e38f, 0.1f, 0}, {0, 1, 0.05f, 0}},
                        Case{"interval-denormal", {0, 1, 1.4e-45f, 0}, {0, 1, 0.05f, 0}}}) {
    SolverCase c(std::string("schedule-") + k.name, 3);
    LabelData& air = Square(c, 0.5f);
    LabelFile::Floats(air, ItemCode::kDensity, {1});
    LabelFile::Floats(air, ItemCode::kCapacity, {1});
    c.props.outputSchedule = k.output;
    c.props.computeSchedule = k.compute;
    c.props.initialTemperature = "0";
    EXPECT_EQ(c.Run(), 0xFFFFFFFFu) << k.name;
    // The expected text comes from the same schedule check applied to the same properties; the
    // next line rules out that both are merely empty.
    EXPECT_EQ(c.errorText, TimeScheduleFaultText(c.props)) << k.name;
    EXPECT_FALSE(c.errorText.empty()) << k.name;
    EXPECT_FALSE(std::filesystem::exists(c.ResultsPath())) << k.name;
  }
}

TEST(SolverEntry, RadiationAloneDoesNotFixASteadyHeatProblem) {
  SolverCase c("radiation", 2);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
  c.model.LabelArea({0.5, 0.5}, "Plate");
  // Radiation covers the whole rim, so no other edge condition could set the temperature level.
  c.model.LabelEdges([](Point, Point) { return true; }, "Rim");
  LabelFile::Floats(c.Block("Plate"), ItemCode::kMaterial, {1, 1});
  LabelFile::Floats(c.Edge("Rim"), ItemCode::kEdgeRadiation, {300, 0.9f});  // radiation: ambient, emissivity
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  EXPECT_EQ(c.errorMessage, SolverSpace::kMsgFieldNotFixed);
}

TEST(SolverEntry, AnInitialValueThatDoesNotCompileFailsWithItsFormulaMessage) {
  SolverCase c("initial", 3);
  Square(c, 0.5f);
  c.props.outputSchedule = {0, 1, 0.5f, 0};
  c.props.computeSchedule = {0, 1, 0.25f, 0};
  // The multiplication sign has no left operand. The message must quote the formula, even though
  // density and capacity are not set here either.
  c.props.initialTemperature = "300+*x";
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  EXPECT_NE(c.errorText.find("300+*x"), std::string::npos) << c.errorText;
  EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
}

TEST(SolverEntry, ANegativeCapacityGivesNoAutomaticStep) {
  SolverCase c("negative", 3);
  LabelData& air = Square(c, 0.5f);
  LabelFile::Floats(air, ItemCode::kDensity, {1});
  // With density 1 the heat storage is -1, from which no positive time step can be derived.
  LabelFile::Floats(air, ItemCode::kCapacity, {-1});
  c.props.outputSchedule = {0, 1, 0.5f, 0};
  c.props.computeSchedule = {0, 1, 0, 0};  // automatic stepping
  c.props.initialTemperature = "0";
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  EXPECT_NE(c.errorText.find("not positive"), std::string::npos) << c.errorText;
}

TEST(SolverEntry, AutomaticStepsReachTheEndAndWriteEveryOutputTime) {
  SolverCase c("automatic", 3);
  LabelData& air = Square(c, 0.25f);
  LabelFile::Floats(air, ItemCode::kDensity, {1});
  LabelFile::Floats(air, ItemCode::kCapacity, {1});
  // Output starts at 0.1 while computing starts at 0, so the solver must step through a stretch
  // that writes no layer.
  c.props.outputSchedule = {0.1f, 0.3f, 0.1f, 0};
  c.props.computeSchedule = {0, 0.3f, 0, 0};
  c.props.initialTemperature = "0";
  const RawResults r = c.Solve();
  ASSERT_GE(r.layers.size(), 1u);
  // The solver picks its own steps, yet the last layer has to land on the end time and not beyond
  // it.
  EXPECT_NEAR(r.layers.back().time, 0.3, 1e-6);
  // Heated to the rim's V = y: the layers approach the steady solution.
  EXPECT_LT(r.MaxError(r.layers.size() - 1, [](Point p) { return p.y; }), 0.05);
}

}  // namespace
