// Heat sources and imported scalars of the linked input: Joule heat of a DC bar, losses of an
// AC magnetic source (eddy and core loss), the imported temperature with its layer choice and
// the unset marker, and the failures of sources that do not fit.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>

#include "data/records/label_records.h"
#include "post/processing/harmonic/ac_labels.h"
#include "post/processing/linked/tests/coupled_fixture.h"
#include "problem/problem_texts.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace coupled_testing;
using namespace kv::post;

// The tolerance is absolute, which suits the coordinates of order 1 used here: mesh nodes lie at
// least hundredths apart, so a point off the tested line cannot pass for one on it.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// With these values the heat density is q = 2 * (3 / 1)^2 = 18, the whole bar gives 18 * 1 * 0.2 =
// 3.6 per unit depth, and the slab's middle is 18 * 0.25 / 3 = 1.5 K above its ends.
constexpr double kSigma = 2, kVolts = 3, kLambda = 1.5, kLength = 1, kHeight = 0.2;

/// A DC bar 0..L x 0..h with the potential V at x = 0 and 0 at x = L, and a heat problem on it
/// whose ends are held at 300 K: q = sigma (V / L)^2, T = 300 + q x (L - x) / (2 lambda).
void DcBar(CoupledCase& c, float spacing) {
  c.model.Polygon({{0, 0}, {kLength, 0}, {kLength, kHeight}, {0, kHeight}}, spacing);
  c.model.LabelArea({0.5, 0.1}, "Bar");
  // Only the two short ends get edge labels. The long edges hold no fixed value, so potential and
  // temperature vary along x alone and the closed formula applies.
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, kLength) && Near(b.x, kLength); }, "Right");
  LabelFile& dc = c.Problem("dc", 5);
  LabelFile::Floats(dc.Add(0, "Bar"), ItemCode::kMaterial, {float(kSigma), float(kSigma)});
  LabelFile::Floats(dc.Add(1, "Left"), ItemCode::kEdgeFixed, {float(kVolts), 0, 0});
  LabelFile::Floats(dc.Add(1, "Right"), ItemCode::kEdgeFixed, {0, 0, 0});
  LabelFile& heat = c.Problem("heat", 2);
  LabelFile::Floats(heat.Add(0, "Bar"), ItemCode::kMaterial, {float(kLambda), float(kLambda)});
  LabelFile::Floats(heat.Add(1, "Left"), ItemCode::kEdgeFixed, {300, 0, 0});
  LabelFile::Floats(heat.Add(1, "Right"), ItemCode::kEdgeFixed, {300, 0, 0});
  // Link looks up both names with at() and copies the source's kind into the link, so both Problem
  // calls have to come before it; an unknown name throws.
  c.Link("heat", 30, "dc");
}

// The parabola meets the held ends exactly, 300 K at x = 0 and at x = L, and peaks in the middle
// at 301.5 K.
double SlabTemperature(double x) {
  const double q = kSigma * (kVolts / kLength) * (kVolts / kLength);
  return 300 + q * x * (kLength - x) / (2 * kLambda);
}

/// Largest |T - slab| over the nodes of the heat problem's final file.
double SlabError(CoupledCase& c) {
  // The heat problem is opened as a linked target only to get its layout, node coordinates and
  // triangles. The temperatures come from the solved results file, not from the staged input, so
  // the heat problem must have been solved first.
  OpenProblem problem(c.ProblemPath("heat"));
  LinkedTarget t;
  LoadLinkedTarget(t, problem.Doc(), false);
  kv::base::File f(c.ResultsPath("heat"), kv::base::File::modeRead);
  // The frame stands before the layer in the file; reading it moves the position to where the
  // layer record begins.
  ReadResultsFrame(f);
  GeneralFinalLayer layer;
  ReadGeneralFinalLayer(f, *t.layout, layer, f.GetLength());
  double worst = 0;
  // Nodes are reached through the triangles, so a node shared by several triangles is compared
  // more than once, which does not change a maximum. The layer's U and the target's X() use the
  // same node numbers.
  for (const ResultsTriangle& tri : t.triangulation.triangles)
    for (std::size_t n : tri.node) worst = std::max(worst, std::fabs(layer.U[n] - SlabTemperature(t.X(n))));
  return worst;
}

TEST(LinkedHeat, JouleHeatOfADcBarIsI2RAndHeatsTheSlab) {
  std::vector<double> errors;
  for (float spacing : {0.1f, 0.05f}) {
    CoupledCase c("linked-dc");
    DcBar(c, spacing);
    c.Save();
    // The source has to be solved first: the linked-input step takes the field from the results
    // file this leaves behind.
    ASSERT_EQ(c.SolveThrough("dc"), "");
    ASSERT_EQ(c.Prepare("heat"), 0);
    // Each node holds its share of the integrated heat, not a density, so a plain sum over the
    // nodes gives the heat of the whole bar whatever the mesh. Nodes not written have an empty
    // vector and are skipped.
    const LinkedInput in = c.ReadInput("heat", 1);
    double total = 0;
    for (const auto& v : in.values)
      if (!v.empty()) total += v[0];
    // I^2 R per unit depth: I = sigma E h, R = L / (sigma h).
    const double I = kSigma * kVolts / kLength * kHeight, R = kLength / (kSigma * kHeight);
    // I = 2 * 3 * 0.2 = 1.2 and R = 1 / (2 * 0.2) = 2.5, so the expected heat is 1.44 * 2.5 = 3.6,
    // the same as q times the section.
    EXPECT_NEAR(total, I * I * R, 1e-5 * I * I * R);
    EXPECT_TRUE(in.tail.empty());
    // The full chain runs after the staged input was checked, and SlabError then reads the results
    // file it writes.
    ASSERT_EQ(c.SolveThrough("heat"), "");
    errors.push_back(SlabError(c));
  }
  // The limit is 0.2 % of the 1.5 K rise, that is 0.003 K, and not of the 300 K level, which would
  // hide a wrong heat source.
  EXPECT_LT(errors[1], 2e-3 * (SlabTemperature(0.5) - 300));
  // The finer mesh may not be worse than the coarse one; the small slack lets through two errors
  // that are equal up to rounding.
  EXPECT_LE(errors[1], errors[0] + 1e-9);
}

/// Two blocks side by side: "Cu" (0..1) and "Fe" (1..2), height 1.
void TwoBlocks(CoupledCase& c) {
  // The polygons share the edge x = 1, so the nodes on it belong to both blocks and collect
  // contributions from both. Each block has area 1, which makes its total heat equal to its
  // density.
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Cu");
  c.model.LabelArea({1.5, 0.5}, "Fe");
}

TEST(LinkedHeat, AcMagneticLossesAreTheConductorsJouleHeatAndTheCoreLossOfTheIron) {
  CoupledCase c("linked-ac");
  TwoBlocks(c);
  constexpr float kSigmaCu = 5e7f, kFrequency = 50, kh = 2, kc = 0.01f, ke = 0.5f;
  LabelFile& ac = c.Problem("ac", 6);
  LabelData& cu = ac.Add(0, "Cu");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {kSigmaCu});
  LabelFile::Floats(cu, ItemCode::kConductorSource, {1000, 0});  // a given total current: one conductor value
  LabelData& fe = ac.Add(0, "Fe");
  LabelFile::Pair(fe, ItemCode::kMaterial, StoredReluctivityPair(1000));
  LabelFile::Floats(fe, ItemCode::kLossCoefficients, {kh, kc, ke});
  // Settings changed through props reach the disk only when Save or WriteProblemFile runs, and the
  // linked-input step reads the problem from its file, so this has to stand before Save.
  c.props["ac"].frequency = kFrequency;
  LabelFile& heat = c.Problem("heat", 2);
  LabelFile::Floats(heat.Add(0, "Cu"), ItemCode::kMaterial, {400, 400});
  LabelFile::Floats(heat.Add(0, "Fe"), ItemCode::kMaterial, {50, 50});
  c.Link("heat", 30, "ac");
  c.Save();

  // The AC final record: A = 0, the conductor's source density J0, a uniform flux density.
  const SourceLayout s = SourceLayoutOf(c, "ac");
  // The given total current makes the copper one conductor with one complex value in the record.
  // The two floats assigned to layer.conductors below, real and imaginary part, rely on this
  // count.
  ASSERT_EQ(s.conductors, 1u);
  // The squared magnitude of J0 is 9e12 + 16e12 = 25e12. The flux density is (0.3, 0.4) in the
  // real part and zero in the imaginary part, so its magnitude is 0.5.
  const double J0re = 3e6, J0im = -4e6, B[4] = {0.3, 0.4, 0.0, 0.0};
  {
    AcFinalLayer layer;
    // Resize gives the record the sizes the source's own layout demands, and the writer below uses
    // that same layout. A layout built from other labels would put the values in other places.
    layer.Resize(*s.layout, s.conductors);
    layer.conductors = {float(J0re), float(J0im)};
    for (std::size_t k = 0; k < layer.Fre.size(); ++k) layer.Fre[k] = {B[0], B[1]}, layer.Fim[k] = {B[2], B[3]};
    // The file object lives in this inner scope, so it is closed before Prepare opens the same
    // results file for reading.
    kv::base::File f(c.ResultsPath("ac"), kv::base::File::modeCreate | kv::base::File::modeWrite);
    WriteResultsFrame(f, ResultsFileHeader{});
    WriteAcFinalLayer(f, *s.layout, layer);
  }
  ASSERT_EQ(c.Prepare("heat"), 0);
  const LinkedInput in = c.ReadInput("heat", 1);
  // Each block's heat is the integral of its uniform density over its area (1 m^2 each).
  double total = 0;
  for (const auto& v : in.values)
    if (!v.empty()) total += v[0];
  // The copper gives 25e12 / (2 * 5e7) = 250000; the factor 2 turns peak amplitudes into a time
  // average.
  const double cuHeat = (J0re * J0re + J0im * J0im) / (2 * kSigmaCu);
  double feHeat = 0;
  const double b = 0.5;
  // With f = 50 and b = 0.5 the three terms are 25, 6.25 and 62.5, together 93.75.
  feHeat = kh * kFrequency * b * b + kc * kFrequency * kFrequency * b * b + ke * std::pow(kFrequency * b, 1.5);
  // The copper dominates this sum: the tolerance is about 2.5 against 93.75 from the iron, so the
  // iron has bounds of its own below.
  EXPECT_NEAR(total, cuHeat + feHeat, 1e-5 * (cuHeat + feHeat));
  // The iron alone: nodes of x > 1 only (no share of copper).
  double ironOnly = 0, copperOnly = 0;
  // Nodes on x = 1 mix shares of copper and iron and go into neither sum. Each sum therefore stays
  // below its block's total but above half of it, since just the strip of elements next to the
  // interface loses a part.
  for (std::size_t n = 0; n < in.values.size(); ++n) {
    if (in.values[n].empty()) continue;
    if (in.points[n].x > 1 + 1e-9) ironOnly += in.values[n][0];
    if (in.points[n].x < 1 - 1e-9) copperOnly += in.values[n][0];
  }
  EXPECT_GT(ironOnly, 0.5 * feHeat);
  EXPECT_LT(ironOnly, feHeat);
  EXPECT_GT(copperOnly, 0.5 * cuHeat);
  EXPECT_LT(copperOnly, cuHeat);
}

TEST(LinkedHeat, ImportedTemperatureTakesTheNearestLayerAndMarksNodesOutsideTheSource) {
  CoupledCase c("linked-scalar");
  TwoBlocks(c);
  // The source: transient heat with layers at 0, 1 and 2 s; only "Cu" is a heat block there.
  LabelFile& src = c.Problem("src", 3);
  LabelFile::Floats(src.Add(0, "Cu"), ItemCode::kMaterial, {1, 1});
  // The label exists in the source but has no material, so the iron is not part of the source's
  // solved region. The target does give "Fe" a material, hence its nodes need a value the source
  // cannot supply.
  src.Add(0, "Fe");
  c.props["src"].computeSchedule = {0, 2, 1, 0};
  c.props["src"].outputSchedule = {0, 2, 1, 0};
  LabelFile& target = c.Problem("target", 3);
  LabelFile::Floats(target.Add(0, "Cu"), ItemCode::kMaterial, {1, 1});
  LabelFile::Floats(target.Add(0, "Fe"), ItemCode::kMaterial, {1, 1});
  c.props["target"].computeSchedule = {0, 1, 0.5f, 0};
  c.Link("target", 20, "src", 1.5f);
  c.Save();
  const SourceLayout s = SourceLayoutOf(c, "src");
  {
    kv::base::File f(c.ResultsPath("src"), kv::base::File::modeCreate | kv::base::File::modeWrite);
    ResultsFileHeader header;
    header.layerCount = 3;
    // The layer size is not known until one layer has been written. This first call puts the frame
    // and table in place so that the layers follow them; the call after the loop writes them again
    // with the size filled in.
    WriteFrameAndLayerTable(f, header, {0, 1, 2});
    std::uint64_t first = f.GetPosition(), size = 0;
    for (int layer = 0; layer < 3; ++layer) {
      GeneralFinalLayer record;
      record.Resize(*s.layout);
      // Layer k holds 100 * (k + 1) at every node, so the imported value alone tells which layer
      // was taken: 100, 200 or 300.
      std::fill(record.U.begin(), record.U.end(), 100.0 * (layer + 1));
      WriteGeneralFinalLayer(f, *s.layout, record);
      if (layer == 0) size = f.GetPosition() - first;
    }
    header.layerSize = static_cast<std::int32_t>(size);
    WriteFrameAndLayerTable(f, header, {0, 1, 2});
  }
  // 1.5 s lies midway between the layers at 1 and 2 s and 0.5 s midway between 0 and 1 s; in both
  // ties the earlier layer wins, giving 200 and 100. 7 s lies past the last layer and takes that
  // one, 300.
  for (const auto& [time, expected] : std::vector<std::pair<float, float>>{{1.5f, 200}, {0.5f, 100}, {7, 300}}) {
    c.props["target"].links[0].time = time;
    // Prepare opens the problem from disk, so the changed link time has to be written out. The
    // source files stay as they are and serve all three rounds.
    WriteProblemFile(c.ProblemPath("target"), c.props["target"]);
    ASSERT_EQ(c.Prepare("target"), 0);
    const LinkedInput in = c.ReadInput("target", 1);
    EXPECT_TRUE(in.tail.empty());
    int inside = 0, outside = 0;
    for (std::size_t n = 0; n < in.values.size(); ++n) {
      if (in.values[n].empty()) continue;
      // Nodes on the interface x = 1 count as inside, because they belong to the source's copper
      // block and carry a value there.
      if (in.points[n].x < 1 + 1e-9) {
        EXPECT_EQ(in.values[n][0], expected) << "time " << time;
        ++inside;
      } else {
        EXPECT_EQ(in.values[n][0], kUnsetNodeValue);
        ++outside;
      }
    }
    // Without these counts the test would pass even if no node had been written on one of the
    // sides.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
  }
}

TEST(LinkedHeat, ASourceThatDoesNotFitFailsWithItsMessageAndLeavesNoInput) {
  CoupledCase c("linked-fail");
  DcBar(c, 0.1f);
  c.Save();
  // One solve serves the cases that follow. Each spoils one thing about the source, and the first
  // two put it back, so that the next case fails for its own reason.
  ASSERT_EQ(c.SolveThrough("dc"), "");
  std::string error;
  // A source without its results file: the file's failure is recorded.
  {
    std::filesystem::rename(c.ResultsPath("dc"), c.folder / "kept.res");
    EXPECT_EQ(c.Prepare("heat", &error), -1);
    EXPECT_NE(error.find("dc.res"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath("heat")));
    std::filesystem::rename(c.folder / "kept.res", c.ResultsPath("dc"));
  }
  // A source label missing: the name in the message.
  {
    // This data file names "Copper" while the model's block is "Bar", so the source's block finds
    // no label. The results file of "dc" is still in place, which leaves the label as the thing
    // that fails.
    LabelFile other(5, c.folder / "other.dcf");
    LabelFile::Floats(other.Add(0, "Copper"), ItemCode::kMaterial, {1, 1});
    other.Save();
    // The change is made to a copy. The entry in props keeps the good settings, from which the
    // problem file is restored at the end of the block.
    ProblemProps p = c.props["dc"];
    p.files[kDataSlot] = "other.dcf";
    WriteProblemFile(c.ProblemPath("dc"), p);
    EXPECT_EQ(c.Prepare("heat", &error), -1);
    EXPECT_NE(error.find("Bar"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath("heat")));
    WriteProblemFile(c.ProblemPath("dc"), c.props["dc"]);
  }
  // A source solved on another model: refused instead of read node by node.
  {
    // The rectangle and its area label are the same but the mesh spacing is half, so the node
    // numbers in the stored results do not belong to this mesh. The problem file is not restored
    // afterwards, because the next case deletes it.
    ModelBuilder other;
    other.Polygon({{0, 0}, {kLength, 0}, {kLength, kHeight}, {0, kHeight}}, 0.05f);
    other.LabelArea({0.5, 0.1}, "Bar");
    other.Mesh();
    other.Save(c.folder / "other.mod");
    ProblemProps p = c.props["dc"];
    p.files[kModelSlot] = "other.mod";
    WriteProblemFile(c.ProblemPath("dc"), p);
    EXPECT_EQ(c.Prepare("heat", &error), -1);
    EXPECT_NE(error.find("dc.pbm"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath("heat")));
  }
  // A linked problem that does not open at all.
  {
    std::filesystem::remove(c.ProblemPath("dc"));
    EXPECT_EQ(c.Prepare("heat", &error), -1);
    // The comparison ignores case, as the message may spell the path differently. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    for (char& ch : error) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(error.find("dc.pbm"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath("heat")));
  }
}

/// A transient magnetic source "tm" on a copper strip with layers at 0, 0.1 and 0.2 s (layer k
/// has dA/dt = k + 1, no conductor value) and a transient heat problem "heat" linked to its eddy
/// heat, with the heat problem's schedules given.
void EddyHeatCase(CoupledCase& c, float sigma, const TimeSchedule& heatOutput, const TimeSchedule& heatCompute) {
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.25f);
  c.model.LabelArea({0.5, 0.25}, "Cu");
  LabelFile& tm = c.Problem("tm", 7);
  LabelData& cu = tm.Add(0, "Cu");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {sigma});
  c.props["tm"].computeSchedule = {0, 0.2f, 0.1f, 0};
  c.props["tm"].outputSchedule = {0, 0.2f, 0.1f, 0};
  LabelFile& heat = c.Problem("heat", 3);
  LabelFile::Floats(heat.Add(0, "Cu"), ItemCode::kMaterial, {1, 1});
  // The two schedules have the same type and the parameter order is output first, compute second;
  // swapping them at a call compiles without complaint.
  c.props["heat"].computeSchedule = heatCompute;
  c.props["heat"].outputSchedule = heatOutput;
  c.Link("heat", 30, "tm", 0);
  c.Save();
  // The layout is built from the files on disk, so this has to follow Save.
  const SourceLayout s = SourceLayoutOf(c, "tm");
  kv::base::File f(c.ResultsPath("tm"), kv::base::File::modeCreate | kv::base::File::modeWrite);
  ResultsFileHeader header;
  header.layerCount = 3;
  WriteFrameAndLayerTable(f, header, {0, 0.1f, 0.2f});
  const std::uint64_t first = f.GetPosition();
  for (int layer = 0; layer < 3; ++layer) {
    GeneralFinalLayer record;
    record.Resize(*s.layout);
    // X holds the time derivative for each node. With no conductor value the current density is
    // sigma * (k + 1) in magnitude, so the heat density is sigma * (k + 1)^2: 4, 16 and 36 for
    // sigma = 4.
    std::fill(record.X.begin(), record.X.end(), layer + 1.0);
    WriteGeneralFinalLayer(f, *s.layout, record);
    // All layers use one layout and are equally long, so the length of the first serves for the
    // header. The second table call below stores it, and the file closes when the function
    // returns, before the caller runs Prepare.
    if (layer == 0) header.layerSize = static_cast<std::int32_t>(f.GetPosition() - first);
  }
  WriteFrameAndLayerTable(f, header, {0, 0.1f, 0.2f});
}

TEST(LinkedHeat, TransientHeatTakesOneRecordPerStepFromTheNearestEddyLayer) {
  CoupledCase c("linked-eddy");
  constexpr float kSigmaCu = 4;
  // No computation step: the source's layers lead.
  EddyHeatCase(c, kSigmaCu, {0, 1, 0.5f, 0}, {0, 1, 0, 0});
  ASSERT_EQ(c.Prepare("heat"), 0);
  const LinkedInput in = c.ReadInput("heat", 1);
  // ReadInput puts the first record into values, one float per node in use, and leaves the later
  // records in tail. Counting the nodes of the first record gives the length by which tail is cut
  // up.
  std::vector<double> totals(1, 0.0);
  std::size_t nodes = 0;
  for (const auto& v : in.values)
    if (!v.empty()) totals[0] += v[0], ++nodes;
  ASSERT_GT(nodes, 0u);
  // A remainder would mean a broken record or extra data, and the cuts below would then mix nodes
  // of different records.
  ASSERT_EQ(in.tail.size() % nodes, 0u);
  for (std::size_t r = 0; r < in.tail.size() / nodes; ++r) {
    totals.push_back(0);
    for (std::size_t k = 0; k < nodes; ++k) totals.back() += in.tail[r * nodes + k];
  }
  // Records at 0, 0.1, 0.2 and 1 s; the last from the layer at 0.2 s: sigma (k + 1)^2 x area.
  ASSERT_EQ(totals.size(), 4u);
  const double area = 0.5;
  for (std::size_t r = 0; r < 4; ++r) {
    // The layer index is held at 2, so records 2 and 3 both expect k = 3. The totals are 4 * 1 *
    // 0.5 = 2, then 8, 18 and 18.
    const double k = std::min<double>(static_cast<double>(r), 2) + 1;
    EXPECT_NEAR(totals[r], kSigmaCu * k * k * area, 1e-5 * kSigmaCu * k * k * area) << "record " << r;
  }
}

TEST(LinkedHeat, EddyHeatRecordsStopAtTheLayerLimitWhenTheScheduleCreeps) {
  // Schedules the problem's own check refuses before a solve; the step alone must still end:
  // a denormal interval moves the time by 1.4e-45 s a record, an end that is not a number
  // is never reached.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The members stand in the order of EddyHeatCase's last two parameters, output before compute.
  struct Case {
    const char* name;
    TimeSchedule output, compute;
  };
  for (const Case& k : {Case{"creeping", {0, 1, 1.4e-45f, 0}, {0, 1, 0.05f, 0}},
                        Case{"endless", {0, nan, 0.5f, 0}, {0, 1, 0.1f, 0}}}) {
    CoupledCase c(std::string("linked-eddy-") + k.name);
    EddyHeatCase(c, 4, k.output, k.compute);
    std::string error;
    EXPECT_NE(c.Prepare("heat", &error), 0) << k.name;
    // The whole text is compared, so a failure for some other reason, such as an unreadable
    // source, does not count as the expected one.
    EXPECT_EQ(error, ProblemText(kMsgTooManyLayers)) << k.name;
    EXPECT_FALSE(std::filesystem::exists(c.ResultsPath("heat"))) << k.name;
  }
}

TEST(LinkedHeat, PermeabilityImportPassesLinearPairsAndGivesTheFirstSlopeWhereTheFieldIsZero) {
  for (int option : {0, 1}) {
    CoupledCase c("linked-perm");
    TwoBlocks(c);
    c.model.LabelEdges([](Point, Point) { return true; }, "Outer");
    // The first piece starts at 0 with slope 500 and reaches 500 at 1, where the second goes on
    // with slope 100. In a zero field the ratio of the two field quantities would be 0 / 0, so the
    // import has to use the first slope, 500.
    const std::vector<CurveSegment> curve = {{0, 0, 500, 0, 0}, {1, 500, 100, 0, 0}};
    LabelFile& src = c.Problem("src", 1);
    CurveItem(src.Add(0, "Fe"), ItemCode::kMaterial, curve);
    // Two different values make a swapped pair visible. The target's own copper has a third value,
    // so reading nu2 and nu3 back shows that they come from the source.
    const float nu2 = kv::physics::StoredReluctivity(2), nu3 = kv::physics::StoredReluctivity(3);
    LabelFile::Pair(src.Add(0, "Cu"), ItemCode::kMaterialPolar, {nu2, nu3});
    LabelFile::Floats(src.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile& target = c.Problem("target", 1);
    LabelFile::Pair(target.Add(0, "Fe"), ItemCode::kMaterial, StoredReluctivityPair(1000));
    LabelFile::Pair(target.Add(0, "Cu"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(target.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.Link("target", 35, "src", -1, option);
    c.Save();
    // The source's solved field: zero everywhere.
    {
      const SourceLayout sl = SourceLayoutOf(c, "src");
      GeneralFinalLayer record;
      // The record is written as Resize leaves it, which gives the zero field this test needs.
      record.Resize(*sl.layout);
      kv::base::File out(c.ResultsPath("src"), kv::base::File::modeCreate | kv::base::File::modeWrite);
      WriteResultsFrame(out, ResultsFileHeader{});
      WriteGeneralFinalLayer(out, *sl.layout, record);
    }
    ASSERT_EQ(c.Prepare("target"), 0);
    OpenProblem problem(c.ProblemPath("target"));
    LinkedTarget t;
    LoadLinkedTarget(t, problem.Doc(), false);
    kv::base::File f(c.StagedPath("target"), kv::base::File::modeRead);
    ReadResultsFrame(f);
    // Each reader moves the file position, so the calls below have to follow the exact order of
    // the stored sections; one call too many or too few shifts all later values.
    const auto i32 = [&] { std::int32_t v = 0; f.ReadExact(&v, 4); return v; };
    const auto f32 = [&] { float v = 0; f.ReadExact(&v, 4); return v; };
    const auto f64 = [&] { double v = 0; f.ReadExact(&v, 8); return v; };
    // Block section in model order: Cu (linear, polar, its stored pair), Fe (curve).
    ASSERT_EQ(t.layout->BlocksInUse().size(), 2u);
    std::vector<std::size_t> curveBlocks;
    for (std::int32_t b : t.layout->BlocksInUse()) {
      const std::string& name = t.mesh.labels[static_cast<std::size_t>(t.mesh.blocks[static_cast<std::size_t>(b)].label)].name;
      // The two initializers run from left to right, as each declarator is complete before the
      // next, so the curve flag is read before the polar flag.
      const std::int32_t isCurve = i32(), polar = i32();
      if (name == "Cu") {
        EXPECT_EQ(isCurve, 0);
        EXPECT_EQ(polar, 1);
        EXPECT_EQ(f32(), nu2);
        EXPECT_EQ(f32(), nu3);
      } else {
        EXPECT_EQ(isCurve, 1);
        EXPECT_EQ(polar, 0);
        curveBlocks.push_back(static_cast<std::size_t>(b));
      }
    }
    ASSERT_EQ(curveBlocks.size(), 1u);
    // No per-node section; then the reluctivities of the curve block, all the first slope.
    const std::size_t b = curveBlocks[0];
    // The curve block stores one double per triangle without a count in front, so the number has
    // to be found from the target's own triangulation.
    std::size_t triangles = 0;
    for (const ResultsTriangle& tri : t.triangulation.triangles) triangles += static_cast<std::size_t>(tri.block) == b;
    for (std::size_t k = 0; k < triangles; ++k) EXPECT_EQ(f64(), 500) << "triangle " << k << " option " << option;
    // The boundary and inner values do carry a count. It is asserted, not just expected, because
    // the loop after it would read from the wrong place if the count differed.
    ASSERT_EQ(i32(), t.mesh.blocks[b].boundaryCount);
    for (std::int32_t k = 0; k < t.mesh.blocks[b].boundaryCount; ++k) EXPECT_EQ(f64(), 500);
    ASSERT_EQ(i32(), t.mesh.blocks[b].innerCount);
    for (std::int32_t k = 0; k < t.mesh.blocks[b].innerCount; ++k) EXPECT_EQ(f64(), 500);
    EXPECT_EQ(f.BytesLeft(), 0u);
    // The file is closed here because the next Prepare works on the same staged path, and an open
    // handle can keep a file from being replaced or removed.
    f.Close();
    // A block of the target without a permeability in the source stops the import.
    if (option == 1) {
      LabelFile other(1, c.folder / "other.dms");
      CurveItem(other.Add(0, "Fe"), ItemCode::kMaterial, curve);
      // Copper now has a label but no permeability, so the failure concerns the missing value and
      // not a missing name.
      other.Add(0, "Cu");
      LabelFile::Floats(other.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
      other.Save();
      ProblemProps p = c.props["src"];
      p.files[kDataSlot] = "other.dms";
      WriteProblemFile(c.ProblemPath("src"), p);
      {
        // The source's layout depends on its labels, so it is built again after the problem file
        // points to the new data file, and the results are rewritten to match. Otherwise the old
        // results could be refused before the permeability is looked at.
        const SourceLayout sl = SourceLayoutOf(c, "src");
        GeneralFinalLayer record;
        record.Resize(*sl.layout);
        kv::base::File out(c.ResultsPath("src"), kv::base::File::modeCreate | kv::base::File::modeWrite);
        WriteResultsFrame(out, ResultsFileHeader{});
        WriteGeneralFinalLayer(out, *sl.layout, record);
      }
      std::string error;
      EXPECT_EQ(c.Prepare("target", &error), -1);
      EXPECT_NE(error.find("Cu"), std::string::npos) << error;
      // The successful Prepare above had left a staged file, so here the failing run must also get
      // rid of an earlier input, not just avoid writing one.
      EXPECT_FALSE(std::filesystem::exists(c.StagedPath("target")));
    }
  }
}

TEST(LinkedHeat, AVoltageSourceOfAnAcConductorIsConvertedWithTheSourcesOwnDepth) {
  for (float sourceDepth : {1.0f, 2.0f}) {
    CoupledCase c("linked-depth");
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.25f);
    c.model.LabelArea({0.5, 0.25}, "Cu");
    constexpr float kSigmaCu = 8, kVolts = 3;
    LabelFile& ac = c.Problem("ac", 6);
    LabelData& cu = ac.Add(0, "Cu");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {kSigmaCu});
    LabelFile::Floats(cu, ItemCode::kSource, {kVolts, 0});  // in a conductor: a voltage over the source's depth
    c.props["ac"].zLength = sourceDepth;
    LabelFile& heat = c.Problem("heat", 2);
    LabelFile::Floats(heat.Add(0, "Cu"), ItemCode::kMaterial, {1, 1});
    c.props["heat"].zLength = 5;  // the target's depth plays no part
    c.Link("heat", 30, "ac");
    c.Save();
    const SourceLayout s = SourceLayoutOf(c, "ac");
    // A voltage, unlike the given total current of the earlier test, adds no conductor value to
    // the record, so the current density has to be worked out from the label.
    ASSERT_EQ(s.conductors, 0u);
    {
      AcFinalLayer layer;
      // The record stays zero, which leaves the applied voltage as the one origin of current.
      layer.Resize(*s.layout, s.conductors);
      kv::base::File f(c.ResultsPath("ac"), kv::base::File::modeCreate | kv::base::File::modeWrite);
      WriteResultsFrame(f, ResultsFileHeader{});
      WriteAcFinalLayer(f, *s.layout, layer);
    }
    ASSERT_EQ(c.Prepare("heat"), 0);
    const LinkedInput in = c.ReadInput("heat", 1);
    double total = 0;
    for (const auto& v : in.values)
      if (!v.empty()) total += v[0];
    // The voltage acts over the depth: J = 8 * 3 / 1 = 24 gives 576 / 16 * 0.5 = 18, while depth 2
    // gives J = 12 and 4.5. Using the target's depth of 5 would fail both rounds.
    const double J = kSigmaCu * kVolts / sourceDepth, expected = J * J / (2 * kSigmaCu) * 0.5;
    EXPECT_NEAR(total, expected, 1e-5 * expected) << "source depth " << sourceDepth;
  }
}

TEST(LinkedHeat, AxisymmetricJouleHeatIsTheDensityTimesTheRadiusWeightedArea) {
  CoupledCase c("linked-axi");
  constexpr double R = 0.5;
  // Here y is the radius and the section touches the axis at y = 0, where the radius weight
  // vanishes.
  c.model.Polygon({{0, 0}, {kLength, 0}, {kLength, R}, {0, R}}, 0.1f);
  c.model.LabelArea({0.5, 0.25}, "Bar");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, kLength) && Near(b.x, kLength); }, "Right");
  LabelFile& dc = c.Problem("dc", 5, 1);
  LabelFile::Floats(dc.Add(0, "Bar"), ItemCode::kMaterial, {float(kSigma), float(kSigma)});
  LabelFile::Floats(dc.Add(1, "Left"), ItemCode::kEdgeFixed, {float(kVolts), 0, 0});
  LabelFile::Floats(dc.Add(1, "Right"), ItemCode::kEdgeFixed, {0, 0, 0});
  LabelFile& heat = c.Problem("heat", 2, 1);
  LabelFile::Floats(heat.Add(0, "Bar"), ItemCode::kMaterial, {1, 1});
  // The end labels exist without any condition. That is enough, as the heat problem is prepared
  // here but not solved.
  heat.Add(1, "Left");
  heat.Add(1, "Right");
  c.Link("heat", 30, "dc");
  c.Save();
  ASSERT_EQ(c.SolveThrough("dc"), "");
  ASSERT_EQ(c.Prepare("heat"), 0);
  const LinkedInput in = c.ReadInput("heat", 1);
  double total = 0;
  for (std::size_t n = 0; n < in.values.size(); ++n) {
    if (in.values[n].empty()) continue;
    total += in.values[n][0];
    // Close to the axis the weight is nearly zero, where a poor integration rule could give a node
    // a negative share.
    if (in.points[n].y == 0) {
      EXPECT_GE(in.values[n][0], 0);
    }
  }
  // Per radian: q times the integral of r over the section, L R^2 / 2.
  const double q = kSigma * (kVolts / kLength) * (kVolts / kLength);
  // q = 18 and the radius-weighted area is 0.25 / 2 = 0.125, so the expected total is 2.25. The
  // factor 2 pi is left out on both sides.
  EXPECT_NEAR(total, q * kLength * R * R / 2, 1e-5 * q * kLength * R * R / 2);
}

TEST(LinkedHeat, AcConductionHeatIsHalfTheFieldThroughTheConductivityTensor) {
  struct Case {
    float s1, s2;
    double ex, ey;
  };
  // The first case has equal conductivities. The other two have a field along one axis each, so
  // swapped tensor components show: the second case expects 13.5 and would give 4.5 with s1 and s2
  // exchanged.
  for (const Case& k : {Case{6, 6, 3, 4}, Case{6, 2, 3, 0}, Case{6, 2, 0, 4}}) {
    CoupledCase c("linked-acc");
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.25f);
    c.model.LabelArea({0.5, 0.25}, "Cu");
    LabelFile& acc = c.Problem("acc", 8);
    LabelData& cu = acc.Add(0, "Cu");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {k.s1, k.s2});
    LabelFile& heat = c.Problem("heat", 2);
    LabelFile::Floats(heat.Add(0, "Cu"), ItemCode::kMaterial, {1, 1});
    c.Link("heat", 30, "acc");
    c.Save();
    const SourceLayout s = SourceLayoutOf(c, "acc");
    {
      AcFinalLayer layer;
      layer.Resize(*s.layout, s.conductors);
      // The field's real part along one direction, its imaginary part along the other.
      for (std::size_t n = 0; n < layer.Fre.size(); ++n) layer.Fre[n] = {k.ex, 0}, layer.Fim[n] = {0, k.ey};
      kv::base::File f(c.ResultsPath("acc"), kv::base::File::modeCreate | kv::base::File::modeWrite);
      WriteResultsFrame(f, ResultsFileHeader{});
      WriteAcFinalLayer(f, *s.layout, layer);
    }
    ASSERT_EQ(c.Prepare("heat"), 0);
    const LinkedInput in = c.ReadInput("heat", 1);
    double total = 0;
    for (const auto& v : in.values)
      if (!v.empty()) total += v[0];
    // The first 0.5 is the time average of peak amplitudes, the last one the area of the strip.
    // The three cases give 37.5, 13.5 and 8; the real and imaginary parts add as squares, each
    // with the conductivity of its own direction.
    const double expected = 0.5 * (k.s1 * k.ex * k.ex + k.s2 * k.ey * k.ey) * 0.5;
    EXPECT_NEAR(total, expected, 1e-5 * expected) << k.s1 << " " << k.s2;
  }
}

}  // namespace
