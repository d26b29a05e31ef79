// The tool's rules that need no window: the command line and the first study, the thread
// number, the remembered choices in the settings store, the progress percentage, the value
// axis and the X-Y geometry of the results plot, and the document shown in its view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"
#include "variation/model/properties.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"
#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

using namespace tvl;

TEST(TvlCommandLineRules, SwitchesAndTheFirstStudy) {
  struct Case {
    std::vector<std::string> args;
    int history;
    FirstStudy::Action action;
    int kind;
    bool useCurrent, autoSolve;
  };
  const Case cases[] = {
      {{}, 2, FirstStudy::kNewOfKind, 2, false, false},        // the remembered type
      {{"/TO"}, 0, FirstStudy::kNewOfKind, 2, false, false},   // regardless of the history
      {{"-tt"}, 2, FirstStudy::kNewOfKind, 1, false, false},
      {{"/Tx"}, 2, FirstStudy::kNewOfKind, 0, false, false},
      {{"/T"}, 1, FirstStudy::kNewOfKind, 0, false, false},
      {{"/S", "study.kva", "/U"}, 0, FirstStudy::kOpenFile, 0, true, true},
      {{"/S", "/home/user/study.tvl"}, 0, FirstStudy::kOpenFile, 0, false, true},  // an absolute path
      {{"/home/user/study.kta"}, 0, FirstStudy::kOpenFile, 0, false, false},
      {{"/solve"}, 0, FirstStudy::kFail, 0, false, true},      // only the first letter counts
      {{"/u"}, 1, FirstStudy::kNewOfKind, 1, true, false},
      {{"study.tvl"}, 2, FirstStudy::kOpenFile, 2, false, false},
      {{"-Embedding"}, 1, FirstStudy::kNewOfKind, 1, false, false},
      {{}, 7, FirstStudy::kNewOfKind, 0, false, false},        // an unknown remembered type
  };
  for (const Case& c : cases) {
    const TvlCommandLine line = ParseTvlCommandLine(c.args);
    const FirstStudy first = ChooseFirstStudy(line, c.history);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(first.action, c.action) << what;
    if (first.action == FirstStudy::kNewOfKind) {
      EXPECT_EQ(first.kind, c.kind) << what;
    }
    EXPECT_EQ(line.useCurrentProblem, c.useCurrent) << what;
    EXPECT_EQ(line.autoSolve, c.autoSolve) << what;
  }
  EXPECT_EQ(ChooseFirstStudy(ParseTvlCommandLine({"/S"}), 0).message, LoadResString(844));
  const TvlCommandLine unregister = ParseTvlCommandLine({"/Unregserver"});
  EXPECT_TRUE(unregister.unregister);
  EXPECT_FALSE(unregister.ownSwitch);
  EXPECT_EQ(ChooseFirstStudy(unregister, 0).action, FirstStudy::kNewOfKind);
  EXPECT_EQ(ParseTvlCommandLine({"/S", "a.kta"}).file, "a.kta");
  EXPECT_EQ(ParseTvlCommandLine({"/S", "/home/user/a.kta"}).file, "/home/user/a.kta");
  EXPECT_EQ(ParseTvlCommandLine({"/TOx"}).studyLetters, "Ox");
}

TEST(TvlCommandLineRules, ThreadNumberAndProgressPercent) {
  EXPECT_EQ(ThreadNumber(1, 3), 0);
  EXPECT_EQ(ThreadNumber(1, -1), 0);
  EXPECT_EQ(ThreadNumber(8, 3), 3);
  EXPECT_EQ(ThreadNumber(8, -1), 8);
  EXPECT_EQ(ThreadNumber(8, 0), 0);
  EXPECT_EQ(ProgressPercent(28, 0, 30), 93);
  EXPECT_EQ(ProgressPercent(29, 0, 30), 96);
  EXPECT_EQ(ProgressPercent(30, 0, 30), 100);
  // From the position itself, not from the distance to the lower bound.
  EXPECT_EQ(ProgressPercent(15, 10, 20), 150);
  EXPECT_EQ(ProgressPercent(5, 10, 10), 0);
}

TEST(TvlCommandLineRules, TheHelpFileIsTheFirstOfItsFivePlacesThatExists) {
  namespace fs = std::filesystem;
  kv::test::TempFolder root;
  const fs::path bin = root.path() / "a" / "b" / "bin";
  fs::create_directories(bin);
  fs::create_directories(root.path() / "a" / "b" / "Help");
  fs::create_directories(root.path() / "a" / "Help");
  const std::vector<fs::path> places = TvlHelpFileCandidates(bin, "TVL", "Kelvane Travelo");
  const std::vector<fs::path> expected{bin / "TVL.help", root.path() / "a/b/Help/TVL.help", root.path() / "a/b/Help/Kelvane Travelo.help",
                                       root.path() / "a/Help/Kelvane Travelo.help", root.path() / "a/Help/TVL.help"};
  EXPECT_EQ(places, expected);
  // Made from the last place to the first, each new file is the one found.
  EXPECT_EQ(FindTvlHelpFile(bin, "TVL", "Kelvane Travelo"), fs::path());
  for (auto p = expected.rbegin(); p != expected.rend(); ++p) {
    std::ofstream(*p) << "help";
    EXPECT_EQ(FindTvlHelpFile(bin, "TVL", "Kelvane Travelo"), *p);
  }
  // A folder of the name is no help file.
  fs::remove(expected[0]);
  fs::create_directory(expected[0]);
  EXPECT_EQ(FindTvlHelpFile(bin, "TVL", "Kelvane Travelo"), expected[1]);
}

TEST(ToolSettings, TheHistoryLivesInTheSettingsStoreOnceAttached) {
  kv::test::TempFolder home;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  History history;
  history.Set("Analysis", 2);
  EXPECT_EQ(kv::base::Profile(ToolProgramKey()).GetProfileInt("History", "Analysis", 0), 0u);  // memory only
  history.Attach(&ToolProfile());
  EXPECT_EQ(history.GetInt("Analysis", 0), 0);
  history.Set("Analysis", 2);
  history.Set("BaseProblem", "/tmp/a b.pbm");
  history.Set("ThreadLike", -1);
  // Another reader of the store (a later start) sees them under the tool's key.
  kv::base::Profile later("Software\\Norlex Analysis\\Kelvane Travelo");
  EXPECT_EQ(later.GetProfileInt("History", "Analysis", 0), 2u);
  EXPECT_EQ(later.GetProfileString("History", "BaseProblem", ""), "/tmp/a b.pbm");
  EXPECT_EQ(history.GetInt("ThreadLike", 0), -1);
  EXPECT_EQ(history.GetString("Missing", "x"), "x");
  if (saved) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PlotAxisRule, DecadeStepsOfTheRange) {
  struct Case {
    double low, high, step, start;
    int intervals;
  };
  const Case cases[] = {{0.13, 0.87, 0.1, 0.1, 8}, {3, 95, 20, 0, 5}, {1, 1.5, 0.1, 1, 5}, {-3, 2.5, 1, -3, 6}, {100, 230, 20, 100, 7}};
  for (const Case& c : cases) {
    const PlotAxis axis = ComputePlotAxis(c.low, c.high);
    EXPECT_NEAR(axis.step, c.step, 1e-12) << c.low << " " << c.high;
    EXPECT_NEAR(axis.start, c.start, 1e-12) << c.low << " " << c.high;
    EXPECT_EQ(axis.intervals, c.intervals) << c.low << " " << c.high;
    EXPECT_NEAR(axis.span, axis.intervals * axis.step, 1e-12);
  }
  // Equal values: four intervals from the value with a step that is not zero.
  const PlotAxis equal = ComputePlotAxis(5, 5);
  EXPECT_EQ(equal.intervals, 4);
  EXPECT_EQ(equal.start, 5);
  EXPECT_GT(equal.step, 0);
  EXPECT_GT(ComputePlotAxis(0, 0).step, 0);
}

class XyPlot : public ::testing::Test {
protected:
  void SetUp() override {
    doc_.OnNewDocument();
    CLValDescr energy;
    energy.name = "Energy";
    doc_.values.items.push_back(energy);
    for (double v : {kNotComputed, 1.0, 1.25, kCannotCalculate, 1.5}) {
      CLProblem row(&doc_);
      row.step = static_cast<std::uint32_t>(doc_.problems.size());
      CLResult cell;
      cell.value = v;
      row.results.push_back(cell);
      doc_.AddProblem(row);
    }
  }
  CSADoc doc_;
};

TEST_F(XyPlot, DotsOfTheUsableRowsAtTheirValues) {
  doc_.xColumn = -1;
  doc_.yColumn = 0;
  const XyPlotGeometry g = ComputeXyPlot(doc_, PlotRect{0, 0, 400, 300}, 6, 13);
  ASSERT_TRUE(g.valid) << g.message;
  EXPECT_EQ(g.xName, "Step");
  EXPECT_EQ(g.yName, "Energy");
  EXPECT_NEAR(g.axis.step, 0.1, 1e-12);
  EXPECT_EQ(g.axis.intervals, 5);
  // The base row has no value, row 3 a no-value code: neither has a dot.
  EXPECT_TRUE(g.points[0].Empty());
  EXPECT_TRUE(g.points[3].Empty());
  // The plot area: 3 cx in and cx from the right, then 5 cx for the labels; cy + 2 from the top
  // and cx more, 2 cy + 2 from the bottom and cx more.
  EXPECT_EQ(g.plot, (PlotRect{48, 21, 394, 266}));
  // X runs over the step numbers 0..4 (the base row's step is usable), Y from 1.0 to 1.5.
  const auto centre = [&](int row) { return std::pair(g.points[row].left + 4, g.points[row].top + 4); };
  EXPECT_EQ(centre(1).first, 48 + static_cast<int>(1 / (4.0 / 346)));
  EXPECT_EQ(centre(1).second, 266);
  EXPECT_EQ(centre(4).second, 266 - static_cast<int>(0.5 / (0.5 / 245)));
  EXPECT_GT(centre(2).second, centre(4).second);
  // Tooltips of the step column show the Y value only.
  EXPECT_EQ(g.tips[2], doc_.problems[2].GetDisplayName(true, 1) + ": Energy = 1.25");
}

TEST_F(XyPlot, MessagesWhenNothingCanBeDrawn) {
  doc_.xColumn = -2;
  EXPECT_EQ(ComputeXyPlot(doc_, PlotRect{0, 0, 400, 300}, 6, 13).message, "Please specify values for X and Y.");
  doc_.xColumn = -1;
  doc_.yColumn = 3;  // the separator column has no name
  EXPECT_EQ(ComputeXyPlot(doc_, PlotRect{0, 0, 400, 300}, 6, 13).message, "Please specify values for X and Y.");
  doc_.yColumn = 0;
  doc_.problems.resize(1);
  const XyPlotGeometry only = ComputeXyPlot(doc_, PlotRect{0, 0, 400, 300}, 6, 13);
  EXPECT_FALSE(only.valid);
  EXPECT_EQ(only.message, "No results available yet.");
}

class RecordingView : public StudyViewLink {
public:
  void SelectStudyKindTab(int kind) override { calls.push_back("kind " + std::to_string(kind)); }
  void SetBaseProblemText(const std::string& text) override { calls.push_back("base " + text); }
  void RefillStudyItems() override { calls.push_back("items"); }
  void RefillValueList() override { calls.push_back("values"); }
  void RefillStatistics() override { calls.push_back("statistics"); }
  std::vector<std::string> calls;
};

TEST(StudyDocumentRun, TheBaseProblemIsABatchAloneThenTheRowsGoThreadsAtATime) {
  using Batches = std::vector<std::pair<int, int>>;
  const std::pair<std::pair<int, int>, Batches> cases[] = {
      {{10, 4}, {{0, 1}, {1, 5}, {5, 9}, {9, 10}}},
      {{4, 3}, {{0, 1}, {1, 4}}},
      {{3, 1}, {{0, 1}, {1, 2}, {2, 3}}},
      {{1, 8}, {{0, 1}}},
      {{0, 2}, {}},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(CTVLDoc::SolveBatches(input.first, input.second), expected) << input.first << " rows, " << input.second;
}

TEST(StudyDocumentView, UpdateViewShowsTheKindTheBaseProblemAndRefillsInOrder) {
  CTADoc doc;
  doc.OnNewDocument();
  doc.UpdateView();  // no view: nothing happens
  RecordingView view;
  doc.view = &view;
  doc.basePath.clear();
  doc.UpdateView();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"kind 1", "base <not specified yet>", "items", "values", "statistics"}));
  view.calls.clear();
  doc.basePath = "/x/cap.pbm";
  doc.UpdateView();
  EXPECT_EQ(view.calls.at(1), "base /x/cap.pbm");
}

}  // namespace
}  // namespace tvl_test

namespace tvl_test {
namespace {

using namespace tvl;

TEST(StudyDocumentSettings, ANewStudyTakesTheValuesContoursAndVariationsItCanUse) {
  CTADoc tolerance;
  tolerance.OnNewDocument();
  tolerance.basePath = "/w/cap.pbm";
  CLContour contour;
  contour.actions = {{kContourAdd, CLLabel("PTFE", 3, 0)}};
  tolerance.contours = {contour};
  CLValDescr value;
  value.name = "Energy";
  value.average = 5;
  tolerance.values.items.push_back(value);
  CLVariation variation;
  variation.kind = kPropertyChange;
  variation.propertyId = MakePropertyId(5, 1);
  variation.maximum = 0.2;
  variation.labels = {CLLabel("PTFE", 3, kDataLabel)};
  tolerance.variations.items.push_back(variation);

  COPDoc optimisation;
  optimisation.OnNewDocument();
  optimisation.settingsTime = 0;
  EXPECT_TRUE(optimisation.CopySettingsFrom(tolerance));
  EXPECT_EQ(optimisation.basePath, "/w/cap.pbm");
  ASSERT_EQ(optimisation.contours.size(), 1u);
  EXPECT_EQ(optimisation.contours[0].GetName(), contour.GetName());
  ASSERT_EQ(optimisation.values.items.size(), 1u);
  EXPECT_EQ(optimisation.values.items[0].average, -123456);  // statistics start again
  ASSERT_EQ(optimisation.variations.items.size(), 1u);
  EXPECT_EQ(optimisation.variations.items[0].minimum, -0.2);  // the lower limit filled
  EXPECT_GT(optimisation.settingsTime, 0);
  EXPECT_TRUE(optimisation.modified);
  ASSERT_EQ(optimisation.problems.size(), 1u);  // the base problem's row

  // A serial study takes no variations; an empty source copies nothing.
  CSADoc serial;
  serial.OnNewDocument();
  EXPECT_TRUE(serial.CopySettingsFrom(tolerance));
  EXPECT_TRUE(serial.variations.items.empty());
  CSADoc empty, target;
  empty.OnNewDocument();
  target.OnNewDocument();
  target.modified = false;
  EXPECT_FALSE(target.CopySettingsFrom(empty));
  EXPECT_FALSE(target.modified);
}

TEST(StudyDocumentSettings, StepsAndVariationsTurnIntoEachOtherBetweenSerialAndVariationStudies) {
  const std::vector<CLLabel> labels = {CLLabel("PTFE", 3, kDataLabel)};
  CLAction move;
  move.kind = kGeometric, move.geometricKind = kMove, move.x = 0.5, move.y = -0.25, move.labels = labels;
  CLAction scale;
  scale.kind = kGeometric, scale.geometricKind = kScale, scale.x = 1, scale.y = 2, scale.angleOrFactor = 2;
  scale.labels = labels;
  CLAction percent;
  percent.kind = kPropertyChange, percent.propertyId = MakePropertyId(5, 1);
  percent.operation = kIncreaseByPercent, percent.value = 10, percent.labels = labels;
  CLAction set = percent;
  set.operation = kSetTo, set.value = 4;
  CSADoc serial;
  serial.OnNewDocument();
  serial.steps.steps.resize(2);
  serial.steps.steps[0].number = 1, serial.steps.steps[0].actions = {move, scale};
  serial.steps.steps[1].number = 2, serial.steps.steps[1].actions = {percent, set};

  // Every action of every step becomes one variation; an optimisation gets lower limits too.
  CTADoc tolerance;
  tolerance.OnNewDocument();
  tolerance.settingsTime = 0;
  EXPECT_TRUE(tolerance.CopySettingsFrom(serial));
  EXPECT_GT(tolerance.settingsTime, 0);
  COPDoc optimisation;
  optimisation.OnNewDocument();
  EXPECT_TRUE(optimisation.CopySettingsFrom(serial));
  ASSERT_EQ(tolerance.variations.items.size(), 4u);
  ASSERT_EQ(optimisation.variations.items.size(), 4u);
  const CLVariation& tMove = tolerance.variations.items[0];
  EXPECT_TRUE(tMove.IsSegmentMove());
  EXPECT_EQ(tMove.first, 0.5);
  EXPECT_EQ(tMove.second, -0.25);
  EXPECT_EQ(tMove.labels.size(), 1u);
  EXPECT_FALSE(tMove.description.empty());
  const CLVariation& oMove = optimisation.variations.items[0];
  EXPECT_EQ(oMove.fourth, -0.5);
  EXPECT_EQ(oMove.fifth, 0.25);
  EXPECT_EQ(tolerance.variations.items[1].third, 2);
  EXPECT_EQ(tolerance.variations.items[1].first, 1);
  EXPECT_EQ(optimisation.variations.items[1].sixth, 0.5);
  const CLVariation& tPercent = tolerance.variations.items[2];
  EXPECT_EQ(tPercent.kind, kPropertyChange);
  EXPECT_EQ(tPercent.propertyId, MakePropertyId(5, 1));
  EXPECT_EQ(tPercent.maximum, 10);
  EXPECT_TRUE(tPercent.percent);
  EXPECT_TRUE(tPercent.relative);
  EXPECT_FALSE(tolerance.variations.items[3].relative);
  EXPECT_EQ(optimisation.variations.items[2].minimum, -10);
  EXPECT_EQ(optimisation.variations.items[2].GetRangeText(kOptimisationStudy).find("Nominal"), 0u);

  // Back to a serial study: each variation is a step of one action with its largest change.
  CSADoc again;
  again.OnNewDocument();
  EXPECT_TRUE(again.CopySettingsFrom(tolerance));
  ASSERT_EQ(again.steps.steps.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(again.steps.steps[i].number, static_cast<int>(i) + 1);
    ASSERT_EQ(again.steps.steps[i].actions.size(), 1u);
    EXPECT_FALSE(again.steps.steps[i].actions[0].text.empty());
  }
  const CLAction& backMove = again.steps.steps[0].actions[0];
  EXPECT_EQ(backMove.geometricKind, kMove);
  EXPECT_EQ(backMove.x, 0.5);
  EXPECT_EQ(backMove.y, -0.25);
  EXPECT_EQ(again.steps.steps[1].actions[0].angleOrFactor, 2);
  EXPECT_EQ(again.steps.steps[2].actions[0].operation, kIncreaseByPercent);
  EXPECT_EQ(again.steps.steps[2].actions[0].value, 10);
  // A tolerance adds to the value whatever its flag says.
  EXPECT_EQ(again.steps.steps[3].actions[0].operation, kIncreaseBy);
  CSADoc fromOptimum;
  fromOptimum.OnNewDocument();
  optimisation.variations.items[3].relative = false;
  EXPECT_TRUE(fromOptimum.CopySettingsFrom(optimisation));
  EXPECT_EQ(fromOptimum.steps.steps[3].actions[0].operation, kSetTo);
  EXPECT_EQ(fromOptimum.steps.steps[3].actions[0].value, 4);
  CLVariation anywhere;
  anywhere.kind = kGeometric, anywhere.geometricKind = kMove, anywhere.anyDirection = true, anywhere.first = 3;
  const CLAction anyMove = ActionFromVariation(anywhere, kOptimisationStudy);
  EXPECT_EQ(anyMove.x, 3);
  EXPECT_EQ(anyMove.y, 0);
}

}  // namespace
}  // namespace tvl_test

namespace tvl_test {
namespace {

using namespace tvl;

/// A tolerance study whose value has the runs' values (row 0 the base problem) and the
/// statistics the study would give them.
void FillRuns(CTADoc& doc, double nominal, const std::vector<double>& runs, int unsolved = 0) {
  doc.OnNewDocument();
  CLValDescr value;
  value.name = "Energy";
  doc.values.items = {value};
  CLValDescr& d = doc.values.items[0];
  const auto row = [&](double v) {
    CLProblem p(&doc);
    p.step = static_cast<std::uint32_t>(doc.problems.size());
    CLResult cell;
    cell.value = v;
    p.results.push_back(cell);
    doc.AddProblem(p);
  };
  row(nominal);
  double sum = 0, squares = 0;
  d.minimum = 1e300, d.maximum = -1e300;
  for (double v : runs) {
    row(v);
    sum += v;
    d.minimum = std::min(d.minimum, v), d.maximum = std::max(d.maximum, v);
  }
  for (int i = 0; i < unsolved; ++i) row(kCannotCalculate);
  const double n = static_cast<double>(runs.size());
  d.average = sum / n;
  for (double v : runs) squares += (v - d.average) * (v - d.average);
  d.standardDeviation = std::sqrt(squares / n);
  d.nominal = nominal;
  d.lowerLimit = d.average - 3 * d.standardDeviation;
  d.upperLimit = d.average + 3 * d.standardDeviation;
  d.tolerance = 3 * d.standardDeviation;
  d.failedRuns = unsolved;
}

TEST(DistributionPlot, BinsCurveMarkersAndLegend) {
  EXPECT_EQ(BinFraction(10), 1.0 / 6);
  EXPECT_EQ(BinFraction(11), 1.0 / 10);
  EXPECT_EQ(BinFraction(20), 1.0 / 10);
  EXPECT_EQ(BinFraction(21), 1.0 / 16);
  EXPECT_EQ(BinFraction(51), 1.0 / 24);

  // 25 solved runs spread evenly from 19 to 21 around a nominal of 20, and 5 unsolved.
  CTADoc doc;
  std::vector<double> runs;
  for (int i = 0; i < 25; ++i) runs.push_back(19 + 2.0 * i / 24);
  FillRuns(doc, 20, runs, 5);
  doc.values.items[0].maxDeviation = 5;
  doc.values.items[0].deviationInPercent = true;
  const DistributionGeometry g = ComputeDistribution(doc, 0, PlotRect{0, 0, 600, 400}, 6, 13);
  ASSERT_TRUE(g.valid) << g.message;
  const CLValDescr& d = doc.values.items[0];
  EXPECT_NEAR(g.binWidth, 1.05 * std::min(2.0 / 16, 6 * d.standardDeviation / 16), 1e-12);
  EXPECT_EQ(g.bins, static_cast<int>(2 / g.binWidth) + 1);
  // Every solved run is in one bar; the base problem and the unsolved ones are not.
  int total = 0;
  for (int c : g.counts) total += c;
  EXPECT_EQ(total, 25);
  EXPECT_EQ(g.legendTexts[4], "5 problems (17%) were not solved");
  EXPECT_EQ(g.legendTexts[0], "Nominal = 20");
  // The plot spans the nominal plus and minus the half width; the nominal sits in the middle.
  EXPECT_NEAR(g.xOrigin, 20 - g.halfWidth, 1e-12);
  EXPECT_LE(std::abs((g.points[0].left + g.points[0].right) / 2 - (g.plot.left + g.plot.right) / 2), 1);
  // The tolerance limits of 5 % of 20 lie at 19 and 21.
  ASSERT_TRUE(g.hasLimits);
  const auto at = [&](double v) { return g.plot.left + static_cast<int>((v - g.xOrigin) * g.pixelsPerUnit); };
  EXPECT_EQ(g.limitMarkers[0].left + 3, at(19));
  EXPECT_EQ(g.limitMarkers[1].left + 3, at(21));
  EXPECT_EQ(g.limitTips[0], "Lower Specification Limit = 19\r\n   (Lower Specification Limit = Nominal - Max.Deviation)");
  EXPECT_EQ(g.markers[2].left + 3, at(d.average));
  EXPECT_EQ(g.markers[2].top, g.plot.bottom - 14);
  // The density curve peaks at the average, one point per pixel column.
  ASSERT_EQ(static_cast<int>(g.curveY.size()), g.plot.Width());
  const int top = *std::min_element(g.curveY.begin(), g.curveY.end());
  const auto atAverage = std::find(g.curveX.begin(), g.curveX.end(), at(d.average)) - g.curveX.begin();
  ASSERT_LT(static_cast<std::size_t>(atAverage), g.curveX.size());
  EXPECT_LE(g.curveY[static_cast<std::size_t>(atAverage)] - top, 1);
  EXPECT_GT(g.curveY.front(), top + 20);  // and falls off towards the edges
  EXPECT_GT(g.curveY.back(), top + 20);
  // Run dots are staggered in groups of ten over ten pixel rows below the plot's bottom.
  EXPECT_EQ(g.points[1].top + 4, g.plot.bottom + 5 - 5);
  EXPECT_EQ(g.points[10].top + 4, g.plot.bottom + 5 - 6);
  EXPECT_TRUE(g.points[27].Empty());  // an unsolved run has no dot
  EXPECT_EQ(g.tips[0], "Nominal = 20");
}

TEST(DistributionPlot, TheRulesOfTheBinsAndTheMessages) {
  // A range of 1.0 and a spread of 0.1 over 100 runs: w = 1.05 min(1/24, 0.6/24), 39 bars.
  CTADoc doc;
  std::vector<double> runs(100, 10.0);
  runs[0] = 9.5, runs[1] = 10.5;
  FillRuns(doc, 10, runs);
  doc.values.items[0].standardDeviation = 0.1;
  doc.values.items[0].tolerance = 0.3;
  DistributionGeometry g = ComputeDistribution(doc, 0, PlotRect{0, 0, 600, 400}, 6, 13);
  ASSERT_TRUE(g.valid) << g.message;
  EXPECT_NEAR(g.binWidth, 0.02625, 1e-12);
  EXPECT_EQ(g.bins, 39);
  // 3 sigma / H = 0.3 / (1.05 * 0.5) < 1: the bars are lowered by its square root.
  const double q = 0.3 / g.halfWidth;
  EXPECT_NEAR(g.barScale, (g.plot.Height() * 0.9 / g.largestBin) * std::sqrt(q), 1e-9);
  // No maximum deviation: no limit markers.
  EXPECT_FALSE(g.hasLimits);

  doc.values.items[0].tolerance = 0;
  EXPECT_EQ(ComputeDistribution(doc, 0, PlotRect{0, 0, 600, 400}, 6, 13).message, LoadResString(564));
  doc.values.items[0].nominal = kCannotCalculate;
  EXPECT_EQ(ComputeDistribution(doc, 0, PlotRect{0, 0, 600, 400}, 6, 13).message, "Nominal was not calculated (Cannot calculate).");
  EXPECT_FALSE(ComputeDistribution(doc, -1, PlotRect{0, 0, 600, 400}, 6, 13).valid);
  CTADoc unsolved;
  FillRuns(unsolved, 1, {}, 3);
  unsolved.values.items[0].nominal = 1;
  EXPECT_EQ(ComputeDistribution(unsolved, 0, PlotRect{0, 0, 600, 400}, 6, 13).message, LoadResString(335));
}

}  // namespace
}  // namespace tvl_test

#include "variation/model/contour_editing.h"

namespace tvl_test {
namespace {

using namespace tvl;

TEST(CompoundContourRules, KindsClosingAndDirections) {
  const CLLabel e1("E1", 2, kDataLabel), e2("E2", 2, kDataLabel), block("B", 3, kDataLabel);
  CLContour c;
  EXPECT_EQ(DeleteLastContourAction(c), 164);
  EXPECT_EQ(CheckContourComplete(c), 165);
  EXPECT_EQ(CloseContour(c), 141);
  EXPECT_EQ(ChangeContourDirection(c), 144);
  EXPECT_EQ(AddContourLabel(c, CLLabel("P", 0, kProblemItself), 1), 134);  // not a label
  EXPECT_EQ(AddContourLabel(c, e1, 2), 0);
  EXPECT_EQ(AddContourLabel(c, block, 2), 139);
  // E1, close, change direction, then E2: the close is the second-to-last action.
  EXPECT_EQ(CloseContour(c), 0);
  EXPECT_EQ(ChangeContourDirection(c), 0);
  EXPECT_EQ(AddContourLabel(c, e2, 2), 140);
  EXPECT_EQ(CloseContour(c), 143);
  EXPECT_EQ(c.GetName(), "E1+close+change direction");
  // E1, change direction, close: accepted.
  CLContour d;
  AddContourLabel(d, e1, 2);
  EXPECT_EQ(ChangeContourDirection(d), 0);
  EXPECT_EQ(CloseContour(d), 0);
  EXPECT_EQ(d.GetName(), "E1+change direction+close");
  EXPECT_EQ(DeleteLastContourAction(d), 0);
  EXPECT_EQ(d.GetName(), "E1+change direction");
  EXPECT_EQ(CheckContourComplete(d), 0);
  // Blocks are always closed.
  CLContour blocks;
  EXPECT_EQ(AddContourLabel(blocks, block, 2), 0);
  EXPECT_EQ(CloseContour(blocks), 142);
  EXPECT_EQ(AddContourLabel(blocks, e1, 2), 139);
}

}  // namespace
}  // namespace tvl_test

namespace tvl_test {
namespace {

using namespace tvl;

TEST(StudyDocumentValues, AnEditedValueKeepsOrClearsItsResultsByStudy) {
  // Tolerance: a new name empties the value's column; a new limit only recomputes defects.
  CTADoc tolerance;
  FillRuns(tolerance, 20, {19, 20, 21});
  CLValDescr edited = tolerance.values.items[0];
  edited.maxDeviation = 0.5;
  tolerance.ReplaceValue(0, edited);
  EXPECT_EQ(tolerance.problems[1].results[0].value, 19);
  EXPECT_NE(tolerance.values.items[0].shareOfDefects, kNotComputed);
  edited.name = "Other";
  tolerance.ReplaceValue(0, edited);
  for (const CLProblem& p : tolerance.problems) EXPECT_EQ(p.results[0].value, kNotComputed);
  // Optimisation: a value that becomes the goal demotes the old goal, and the settings change.
  COPDoc optimisation;
  optimisation.OnNewDocument();
  CLValDescr a, b;
  a.name = "A";
  a.goalKind = kMaximize;
  b.name = "B";
  optimisation.values.items = {a, b};
  optimisation.settingsTime = 0;
  CLValDescr goal = b;
  goal.goalKind = kMinimize;
  optimisation.ReplaceValue(1, goal);
  EXPECT_EQ(optimisation.values.items[0].goalKind, kNoGoal);
  EXPECT_EQ(optimisation.values.items[1].goalKind, kMinimize);
  EXPECT_GT(optimisation.settingsTime, 0);
  EXPECT_EQ(optimisation.values.FindGoal(), 1);
}

}  // namespace
}  // namespace tvl_test
