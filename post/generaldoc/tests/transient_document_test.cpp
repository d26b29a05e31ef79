// Time layers of a solved transient heat problem: layer selection by time input (5 digits) and
// nearest layer, hints, the time trend of a point against the erfc solution, and a layer change
// or a trend that meets a damaged file, which leave the document whole.
#include <gtest/gtest.h>

#include <cmath>

#include "data/records/label_records.h"
#include "platform/base/io/file_exception.h"
#include "platform/doc/view.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "kit/format/temperature_units.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using post_test::SolvedProblem;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

class CountingView : public kv::doc::View {
public:
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject&) override { hints.push_back(hint); }
  kv::doc::Frame* GetParentFrame() const override { return nullptr; }
  std::vector<long> hints;
};

constexpr double T1 = 100;

struct HeatStep {
  SolverCase c{"erf-doc", 3};
  HeatStep() {
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}, 0.02f);
    c.model.LabelArea({0.5, 0.05}, "Body");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Surface");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 1) && Near(b.x, 1); }, "Far");
    LabelData& body = c.Block("Body");
    LabelFile::Floats(body, ItemCode::kMaterial, {1, 1});
    LabelFile::Floats(body, ItemCode::kDensity, {1});
    LabelFile::Floats(body, ItemCode::kCapacity, {1});
    LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {static_cast<float>(T1), 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.props.initialTemperature = "0";
    c.props.outputSchedule = {0.0025f, 0.01f, 0.0025f, 0};
    c.props.computeSchedule = {0, 0.01f, 0.00025f, 0};
  }
  static double Exact(double x, double t) { return T1 * std::erfc(x / (2 * std::sqrt(t))); }
};

TEST(ResultsDocumentTransient, LayersTimeInputAndTrend) {
  HeatStep step;
  SolvedProblem solved(step.c);
  ResultsDocument& doc = *solved;
  ASSERT_TRUE(doc.HasTimeLayers());
  const std::vector<float> times = doc.GetLayerTimes();
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.0025 * static_cast<double>(i + 1), 1e-6);
  // The last layer is current after opening.
  EXPECT_EQ(doc.Reader()->Current(), 3);
  EXPECT_NEAR(doc.GetTime(), 0.01, 1e-7);
  const double x = 0.1, y = 0.05;
  EXPECT_NEAR(*doc.ValueAt(0, x, y), TemperatureToDisplay(HeatStep::Exact(x, 0.01)), 0.02 * T1);
  kv::doc::CmdUI plot(ResultsCommands::kTimePlot);
  doc.OnCmdMsg(plot.Id(), kv::doc::kUpdateCode, &plot, nullptr);
  EXPECT_TRUE(plot.Enabled());

  CountingView view;
  doc.AddView(&view);
  // Equal to the current layer to 5 digits: nothing read, no hint.
  doc.OnTimeInput(static_cast<float>(times[3] * (1 + 2e-6)));
  EXPECT_TRUE(view.hints.empty());
  // Another layer's time: read, the time set, hint 5 twice.
  doc.OnTimeInput(static_cast<float>(times[1] * (1 + 2e-6)));
  EXPECT_EQ(doc.Reader()->Current(), 1);
  ASSERT_EQ(view.hints.size(), 2u);
  EXPECT_EQ(view.hints[0] & 0xFF, ResultsHints::kTime);
  EXPECT_NEAR(*doc.ValueAt(0, x, y), TemperatureToDisplay(HeatStep::Exact(x, 0.005)), 0.02 * T1);
  // Between layers: the data stay, the typed time is kept, the hint is sent.
  const double kept = *doc.ValueAt(0, x, y);
  doc.OnTimeInput(0.006f);
  EXPECT_EQ(doc.Reader()->Current(), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(doc.GetTime()), 0.006f);
  EXPECT_EQ(*doc.ValueAt(0, x, y), kept);
  EXPECT_EQ(view.hints.size(), 4u);

  // Nearest layer: below the first, above the last, the midpoint keeps the earlier.
  doc.SelectNearestLayer(-1);
  EXPECT_EQ(doc.Reader()->Current(), 0);
  doc.SelectNearestLayer(1);
  EXPECT_EQ(doc.Reader()->Current(), 3);
  doc.SelectNearestLayer((static_cast<double>(times[1]) + times[2]) / 2);
  EXPECT_EQ(doc.Reader()->Current(), 1);
  doc.SelectNearestLayer(times[2] * 0.99 + times[1] * 0.01);
  EXPECT_EQ(doc.Reader()->Current(), 2);

  // The time trend of a point, read straight from the file, against erfc.
  const std::vector<TimeSlice> trend = doc.LoadTimeTrend(x, y);
  ASSERT_EQ(trend.size(), 4u);
  for (const TimeSlice& s : trend) {
    EXPECT_NEAR(s.point.U, HeatStep::Exact(x, s.time), 0.02 * T1) << s.time;
    EXPECT_NEAR(s.point.x, x, 1e-6);
  }
  // The trend of the current layer equals the document's own evaluation there.
  EXPECT_NEAR(TemperatureToDisplay(trend[static_cast<std::size_t>(doc.Reader()->Current())].point.U), *doc.ValueAt(0, x, y), 1e-3);
  // Outside the mesh: times only.
  const std::vector<TimeSlice> outside = doc.LoadTimeTrend(5, 5);
  ASSERT_EQ(outside.size(), 4u);
  EXPECT_EQ(outside[3].point.U, 0.0f);
  EXPECT_NEAR(outside[3].time, 0.01, 1e-7);
  doc.RemoveView(&view);
}

TEST(ResultsDocumentTransient, RangesFollowTheLoadedLayer) {
  HeatStep step;
  SolvedProblem solved(step.c);
  ResultsDocument& doc = *solved;
  const LocalValues lastMin = doc.RangeMin(), lastMax = doc.RangeMax();
  // The steepest temperature gradient comes early, at the first layer.
  doc.LoadLayer(0);
  EXPECT_GT(doc.RangeMax()[1], 1.2f * lastMax[1]);
  float rect[4] = {-1e3f, -1e3f, 1e3f, 1e3f};
  LocalValues lo, hi;
  lo.fill(3.402823466e38f);
  hi.fill(-3.402823466e38f);
  doc.GetValueRangeInRect(rect, lo, hi);
  EXPECT_EQ(hi[1], doc.RangeMax()[1]);
  // Back at the last layer, without asking in between: the ranges are the last layer's again.
  doc.LoadLayer(1);
  doc.LoadLayer(3);
  lo.fill(3.402823466e38f);
  hi.fill(-3.402823466e38f);
  doc.GetValueRangeInRect(rect, lo, hi);
  EXPECT_EQ(hi[1], lastMax[1]);
  EXPECT_EQ(doc.RangeMin(), lastMin);
  EXPECT_EQ(doc.RangeMax(), lastMax);
}

TEST(ResultsDocumentTransient, ADamagedLayerLeavesTheDocumentOnItsLayer) {
  HeatStep step;
  SolvedProblem solved(step.c);
  ResultsDocument& doc = *solved;
  doc.SelectNearestLayer(0);
  ASSERT_EQ(doc.Reader()->Current(), 0);
  const double x = 0.1, y = 0.05;
  const double before = *doc.ValueAt(0, x, y);
  const float rangeMax = doc.RangeMax()[0];
  // Cut the file in the middle of the last layer.
  const std::filesystem::path res = step.c.ResultsPath();
  const auto size = std::filesystem::file_size(res);
  std::int64_t first = 0, record = 0;
  doc.Reader()->GetLayerCount(&first, &record);
  std::filesystem::resize_file(res, size - static_cast<std::uintmax_t>(record / 2));
  EXPECT_THROW(doc.LoadLayer(3), kv::base::FileException);
  EXPECT_EQ(doc.Reader()->Current(), 0);
  EXPECT_EQ(*doc.ValueAt(0, x, y), before);
  EXPECT_EQ(doc.RangeMax()[0], rangeMax);
  EXPECT_NEAR(doc.GetTime(), doc.GetLayerTimes()[0], 1e-9);
  // A trend that meets the cut raises with the file's path; the document is untouched.
  try {
    doc.LoadTimeTrend(0.99, 0.05);
    ADD_FAILURE() << "no exception";
  } catch (const kv::base::FileException& e) {
    EXPECT_NE(e.fileName.find("p.res"), std::string::npos);
  }
  EXPECT_EQ(*doc.ValueAt(0, x, y), before);
  // Layers before the cut still load.
  doc.LoadLayer(1);
  EXPECT_EQ(doc.Reader()->Current(), 1);
}

TEST(ResultsDocumentTransient, MagneticDiffusionEddyCurrentsAndJouleHeat) {
  // A steps to A0 at x = 0 of a conductor with mu sigma = 1: A = A0 erfc(x / (2 sqrt t)),
  // B = A0 exp(-x^2 / 4t) / sqrt(pi t), eddy current density -sigma dA/dt.
  const double mu0 = kv::physics::kMu0, sigma = 1 / mu0, A0 = 1e-3, t = 0.01;
  SolverCase c("diffusion-doc", 7);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}, 0.02f);
  c.model.LabelArea({0.5, 0.05}, "Body");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Surface");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 1) && Near(b.x, 1); }, "Far");
  LabelData& body = c.Block("Body");
  LabelFile::Pair(body, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(body, ItemCode::kSecondMaterialAlt, {static_cast<float>(sigma)});
  LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0});
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  c.props.outputSchedule = {static_cast<float>(t), static_cast<float>(t), static_cast<float>(t), 0};
  c.props.computeSchedule = {0, static_cast<float>(t), static_cast<float>(t / 40), 0};
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  EXPECT_EQ(doc.LocalQuantities().Find(14)->GetNumber(), 14);
  EXPECT_TRUE(doc.IsQuantityUndefined(20, -1));
  EXPECT_FALSE(doc.IsQuantityUndefined(16, doc.FindBlockAt(0.5, 0.05)));
  for (double x : {0.05, 0.1, 0.15}) {
    const double g = std::exp(-x * x / (4 * t));
    const double B = A0 * g / std::sqrt(3.14159265358979323846 * t);
    const double eddy = -sigma * A0 * x / (2 * std::sqrt(3.14159265358979323846) * std::pow(t, 1.5)) * g;
    EXPECT_NEAR(*doc.ValueAt(1, x, 0.05) / B, 1, 0.08) << x;
    EXPECT_NEAR(*doc.ValueAt(16, x, 0.05) / eddy, 1, 0.12) << x;
    EXPECT_NEAR(*doc.ValueAt(14, x, 0.05), *doc.ValueAt(16, x, 0.05) + *doc.ValueAt(15, x, 0.05), 1e-6 * std::fabs(eddy));
    const double j = *doc.ValueAt(14, x, 0.05);
    EXPECT_NEAR(*doc.ValueAt(23, x, 0.05), j * j / sigma, 1e-4 * j * j / sigma);
    EXPECT_NEAR(*doc.ValueAt(24, x, 0.05), sigma, 1e-3 * sigma);
  }
}

}  // namespace
