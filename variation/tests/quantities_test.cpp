// Result quantities: value ids, the catalogue, names, value trees and the evaluation rules on
// a fake results source; value descriptors with goals, defects and tolerance limits.
#include <gtest/gtest.h>

#include <cmath>

#include "variation/model/point_values.h"
#include "variation/model/quantities.h"
#include "variation/model/seams.h"
#include "variation/model/tool_texts.h"
#include "variation/model/value_descr.h"
#include "variation/model/variations.h"
#include "variation/tests/fakes.h"

namespace tvl_test {
namespace {

// Tests how a value descriptor turns a quantity id and a place into a number. The id is decoded
// into a quantity and a component, the result source supplies points, a contour, an integral or a
// device value, and the outcome lands in a result cell, where special numbers stand for failures.
// The fakes below give fixed data or fail on demand, so each path can be reached alone. Later
// tests cover goals, list rows, defect shares and stored records. Problem kind and class are
// global and change names and conversions, so tests set them first and put the kind back.
class FakePoint : public FieldPoint {
public:
  explicit FakePoint(double potential) : u(potential) {}
  double u;
  double X() override { return 3; }
  double Y() override { return 4; }
  // Only two members are known; any other name raises a COM error, which is how the tests obtain a
  // quantity that cannot be read.
  double Scalar(const std::string& member) override {
    if (member == "Potential") return u;
    if (member == "K") return 4;
    throw ComError(kEFail, "no " + member);
  }
  // The components 3 and 4 give a magnitude of exactly 5, so expected values can be worked out by
  // hand.
  std::optional<std::array<double, 2>> Vector(const std::string&) override { return std::array<double, 2>{3, 4}; }
  std::complex<double> Complex(const std::string&) override { return {3, 4}; }
  std::array<double, 5> Tensor(const std::string&) override { return {1, 2, 3, 4, 5}; }
};

// A contour whose length and table are set by the test. With no rows it stands for a contour that
// exists but yields no points.
class FakeContour : public ResultContour {
public:
  double length = 0.4;
  std::vector<double> rows;
  double Length() override { return length; }
  // Each call builds new points, and the caller owns them.
  std::vector<std::unique_ptr<FieldPoint>> TableRows() override {
    std::vector<std::unique_ptr<FieldPoint>> out;
    for (double v : rows) out.push_back(std::make_unique<FakePoint>(v));
    return out;
  }
};

// Each field switches one kind of outcome: an empty optional or vector means nothing found,
// contourFails raises a COM error, and a contourCode other than 0 is thrown as a bare number. The
// phase starts at -1, so a test can see whether it was set at all.
class FakeSource : public ResultSource {
public:
  std::vector<double> vertexValues;
  bool contourFails = false;
  double contourCode = 0;
  std::optional<IntegralValue> integral;
  FakeContour contour;
  std::optional<std::complex<double>> device;
  double phase = -1;
  bool StoresTimeLayers() override { return false; }
  void SetTime(double) override {}
  void SetPhase(double degrees) override { phase = degrees; }
  std::vector<std::unique_ptr<FieldPoint>> PointsOfVertexLabel(const std::string&) override {
    std::vector<std::unique_ptr<FieldPoint>> out;
    for (double v : vertexValues) out.push_back(std::make_unique<FakePoint>(v));
    return out;
  }
  // The COM error is tried first, so a test that wants the thrown number must clear contourFails.
  // The contour handed out is a copy, and later changes to the field reach only contours made
  // afterwards.
  std::unique_ptr<ResultContour> Contour(const CLValDescr&) override {
    if (contourFails) throw ComError(kEFail, "no contour");
    if (contourCode != 0) throw contourCode;
    return std::make_unique<FakeContour>(contour);
  }
  // Without a preset integral the call fails with an error, as for an integral the results do not
  // offer.
  IntegralValue Integral(int, ResultContour&) override {
    if (!integral) throw ComError(kEFail, "not available");
    return *integral;
  }
  std::optional<std::complex<double>> DeviceValue(const std::string&, bool) override { return device; }
};

// A field value id is the quantity index plus 1000 times the component: 2006 is component 2 of
// quantity 6. Integral ids also carry flags, and 10260202 is 0x201, or 513, times 20000 plus 202.
TEST(ValueIds, EncodeAndDecode) {
  GetCurrentProblemKind() = 0;
  EXPECT_EQ(GetFieldQuantity(6)->MakeValueId(2), 2006);
  int component = -1;
  EXPECT_EQ(QuantityFromValueId(2006, component), GetFieldQuantity(6));
  EXPECT_EQ(component, 2);
  EXPECT_EQ(QuantityFromValueId(7, component), GetFieldQuantity(7));
  EXPECT_EQ(component, 0);
  CLQuantity* difference = GetIntegralQuantity(2, 0x201);
  EXPECT_EQ(difference->MakeValueId(0), 10260202);
  // Decoding gives back the same object, so quantities can be compared by pointer, integral ones
  // included.
  EXPECT_EQ(QuantityFromValueId(10260202, component), difference);
  EXPECT_EQ(component, 0);
  int number = -1, flags = -1;
  EXPECT_TRUE(SplitIntegralValueId(10260202, number, flags));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(flags, 0x201);
  // A short id without flags is accepted too: 470 is integral number 20. An id of the field form,
  // such as 2005, is refused.
  EXPECT_TRUE(SplitIntegralValueId(470, number, flags));
  EXPECT_EQ(number, 20);
  EXPECT_EQ(flags, 0);
  EXPECT_FALSE(SplitIntegralValueId(2005, number, flags));
  EXPECT_EQ(GetFieldQuantity(71), nullptr);
  EXPECT_EQ(GetFieldQuantity(0), nullptr);
  // Indexes run from 1 to 70 without a gap, and each quantity knows its own; 0 and 71 give null.
  for (int i = 1; i <= 70; ++i) {
    ASSERT_NE(GetFieldQuantity(i), nullptr) << i;
    EXPECT_EQ(GetFieldQuantity(i)->Index(), i);
  }
}

// The display name is looked up at the time of the call from the current kind and class. Quantity
// 5 changes its name with the class, and quantity 9 is the permeability under kind 6.
TEST(QuantityNames, ByKindAndClass) {
  GetCurrentProblemKind() = 1;
  GetCurrentProblemClass() = 1;
  EXPECT_EQ(GetFieldQuantity(5)->GetDisplayName(0), "Flux Function");
  GetCurrentProblemClass() = 0;
  EXPECT_EQ(GetFieldQuantity(5)->GetDisplayName(0), "Potential");
  EXPECT_EQ(GetFieldQuantity(6)->GetDisplayName(1), "Flux Density X");
  EXPECT_EQ(GetFieldQuantity(12)->GetDisplayName(4), "Principal Stress 1");
  // The mode name ends with its own space, so the two parts are joined without a separator.
  EXPECT_EQ(GetFieldQuantity(28)->GetModeName() + GetFieldQuantity(28)->GetDisplayName(1), "RMS Flux Density X");
  EXPECT_EQ(GetFieldQuantity(25)->GetModeName(), "Average ");
  GetCurrentProblemKind() = 6;
  EXPECT_EQ(GetFieldQuantity(9)->GetDisplayName(0), "Permeability");
  GetCurrentProblemKind() = 4;
  EXPECT_EQ(IntegralQuantityName(19, 4), "Torque");
  // A number without a meaning for the kind gives an empty name, not an error.
  EXPECT_EQ(IntegralQuantityName(30, 4), "");
  EXPECT_EQ(IntegralQuantityName(12, 0), "Stored energy");
  EXPECT_EQ(IntegralQuantityName(101, 7), "Surface area");
  GetCurrentProblemKind() = 0;
}

// Every item that can be chosen carries its value id as data, while 0 marks a heading.
TEST(ValueTrees, ItemsCarryValueIds) {
  GetCurrentProblemKind() = 0;
  RecordingTree tree;
  AddLocalValuesTree(tree, 0);
  EXPECT_EQ(tree.items.at(0).text, "Coordinates");
  EXPECT_EQ(tree.items.at(0).data, 0);
  // The field gradient has no value of its own: data 0, its components the ids.
  for (const RecordedItem& i : tree.items)
    if (i.text == "Field Gradient") { EXPECT_EQ(i.data, 0); }
  bool found = false;
  for (const RecordedItem& i : tree.items)
    if (i.data == 2006) found = i.text == "Y";
  // The flag stays false both when no item has the id 2006 and when the item with that id is not
  // called Y.
  EXPECT_TRUE(found);

  RecordingTree plane, axi;
  // The last argument is the problem class. Surface area is offered only for axisymmetric problems
  // and the torque only for plane ones.
  AddIntegralValuesTree(plane, 0, 0);
  AddIntegralValuesTree(axi, 0, 1);
  auto has = [](const RecordingTree& t, const std::string& text) {
    for (const RecordedItem& i : t.items)
      if (i.text == text) return true;
    return false;
  };
  EXPECT_FALSE(has(plane, "Surface area"));
  EXPECT_TRUE(has(axi, "Surface area"));
  EXPECT_TRUE(has(plane, "Mechanical torque"));
  EXPECT_FALSE(has(axi, "Mechanical torque"));

  GetCurrentProblemKind() = 6;
  RecordingTree harmonic;
  AddLocalValuesTree(harmonic, 6);
  int groups = 0;
  // Headings are found as root items with data 0. Coordinates is one too, but belongs to no mode
  // and is left out of the count.
  for (const RecordedItem& i : harmonic.items)
    if (i.parent == TreeSink::kRoot && i.data == 0 && i.text != "Coordinates") {
      ++groups;
      if (i.text == "Momentary Values at Given Phase") { EXPECT_FALSE(i.expanded); }
      if (i.text == "RMS Values") { EXPECT_TRUE(i.expanded); }
    }
  EXPECT_EQ(groups, 6);
  GetCurrentProblemKind() = 0;
}

// Fills in only the quantity and the place; everything else keeps its default, and tests that need
// a phase set it afterwards.
CLValDescr Value(int id, CLLabel place) {
  CLValDescr d;
  d.quantityId = id;
  d.place = std::move(place);
  return d;
}

// A place may cover several points. The cell keeps the largest value and, as second value, the
// smallest: 2, 5 and 3 give 5 and 2.
TEST(Evaluation, LocalValuesOverAPlace) {
  GetCurrentProblemKind() = 0;
  FakeSource source;
  source.vertexValues = {2, 5, 3};
  CLResult cell;
  ASSERT_TRUE(Value(5, CLLabel("P", 1, 0)).Evaluate(source, cell));
  EXPECT_EQ(cell.value, 5);
  EXPECT_EQ(cell.secondValue, 2);
  source.vertexValues.clear();
  CLResult none;
  Value(5, CLLabel("P", 1, 0)).Evaluate(source, none);
  // A vertex label that matches no point is reported as an unknown label.
  EXPECT_EQ(none.value, kUnknownLabel);
  CLResult rows;
  Value(5, CLLabel("E", 2, 0)).Evaluate(source, rows);
  // An edge without rows gives no code. The starting values of the search for the largest and
  // smallest remain, so the first is below the second.
  EXPECT_EQ(rows.value, -1e30);
  EXPECT_EQ(rows.secondValue, 1e30);
  source.contourFails = true;
  CLResult failed;
  Value(5, CLLabel("E", 2, 0)).Evaluate(source, failed);
  // A COM error while the contour is made becomes a code of its own, distinct from the one for an
  // unreadable value.
  EXPECT_EQ(failed.value, kCannotMakeContour);
  source.contourFails = false;
  source.contourCode = kEdgeNotAdded;
  CLResult refused;
  Value(5, CLLabel("E", 2, 0)).Evaluate(source, refused);
  // A number thrown by the source is itself the code and goes into the cell unchanged.
  EXPECT_EQ(refused.value, kEdgeNotAdded);
  // An unreadable member is a COM error of the whole value.
  source.contourCode = 0;
  source.vertexValues = {1};
  CLResult unreadable;
  EXPECT_FALSE(Value(8, CLLabel("P", 1, 0)).Evaluate(source, unreadable));
  EXPECT_EQ(unreadable.value, kCannotCalculate);
}

// The points give 4 for every kind, and the kind decides what becomes of it: kind 5 takes the
// reciprocal, 0.25, kind 2 leaves it alone and kind 0 multiplies it by a constant.
TEST(Evaluation, KConvertsByKind) {
  FakeSource source;
  source.vertexValues = {0};
  for (const auto& [kind, expected] : {std::pair{5, 0.25}, std::pair{2, 4.0}, std::pair{0, 4 * 112940906675.8147}}) {
    GetCurrentProblemKind() = kind;
    CLResult cell;
    Value(9, CLLabel("P", 1, 0)).Evaluate(source, cell);
    EXPECT_DOUBLE_EQ(cell.value, expected) << kind;
  }
  GetCurrentProblemKind() = 0;
}

// Only momentary values depend on the phase, so only they may set it on the source. For an RMS
// value the marker -1 must survive.
TEST(Evaluation, MomentaryValuesSetThePhase) {
  GetCurrentProblemKind() = 6;
  FakeSource source;
  source.vertexValues = {0};
  CLValDescr momentary = Value(GetFieldQuantity(40)->MakeValueId(1), CLLabel("P", 1, 0));
  momentary.timeOrPhase = 45;
  CLResult cell;
  momentary.Evaluate(source, cell);
  EXPECT_EQ(source.phase, 45);
  source.phase = -1;
  CLValDescr rms = Value(GetFieldQuantity(28)->MakeValueId(1), CLLabel("P", 1, 0));
  rms.Evaluate(source, cell);
  EXPECT_EQ(source.phase, -1);
  GetCurrentProblemKind() = 0;
}

// The source says how its numbers are to be read by the type that comes with them, and the
// quantity's flags say what is expected. The two must fit, otherwise a code replaces the value.
TEST(Evaluation, IntegralsByValueType) {
  GetCurrentProblemKind() = 8;
  FakeSource source;
  struct Case {
    int number, flags, component;
    IntegralValue value;
    double expected;
  };
  const Case cases[] = {
      {28, 0x412, 2, {8, {3, 2}}, 5},        // peak of an oscillating integral: mean + amplitude
      {28, 0x412, 3, {8, {3, 2}}, 2},
      {25, 0x1, 0, {1, {7}}, -654321},       // a complex number expected, a real one given
      {15, 0x40d, 0, {9, {3, 4, 1}}, 5},
  };
  for (const Case& c : cases) {
    source.integral = c.value;
    CLResult cell;
    Value(GetIntegralQuantity(c.number, c.flags)->MakeValueId(c.component), CLLabel("E", 2, 0)).Evaluate(source, cell);
    EXPECT_DOUBLE_EQ(cell.value, c.expected) << c.number << "/" << c.component;
    // An integral is one number for the whole contour, so the second value holds 1e40 rather than
    // a minimum.
    EXPECT_EQ(cell.secondValue, 1e40);
  }
  GetCurrentProblemKind() = 0;
  CLQuantity* force = GetIntegralQuantity(15, 0xd);
  source.integral = IntegralValue{2, {0, 0}};
  CLResult zero;
  Value(force->MakeValueId(0), CLLabel("E", 2, 0)).Evaluate(source, zero);
  // A force of zero is a valid result as long as the contour has a length; with length 0 the same
  // zero is reported as an empty contour.
  EXPECT_EQ(zero.value, 0);
  source.contour.length = 0;
  Value(force->MakeValueId(0), CLLabel("E", 2, 0)).Evaluate(source, zero);
  EXPECT_EQ(zero.value, kEmptyContour);
  source.integral.reset();
  Value(force->MakeValueId(0), CLLabel("E", 2, 0)).Evaluate(source, zero);
  // The length is still 0 here, so a failed integral takes precedence over the empty contour.
  EXPECT_EQ(zero.value, kCannotCalculate);
}

// The device gives 3 + 4i, with magnitude 5. Component 0 is the RMS value, 5 divided by the square
// root of 2, component 4 the magnitude and component 5 the angle in degrees. Component 1 is the
// momentary value: turning by 90 degrees gives -4 + 3i, and the real part is -4.
TEST(Evaluation, CircuitValues) {
  GetCurrentProblemKind() = 6;
  FakeSource source;
  source.device = std::complex<double>(3, 4);
  struct Case {
    int component;
    double phase, expected;
  };
  for (const Case c : {Case{0, 0, 5 * 0.7071067811865475}, Case{4, 0, 5}, Case{5, 0, 53.13010235415598}, Case{1, 90, -4}}) {
    CLValDescr d = Value(GetFieldQuantity(62)->MakeValueId(c.component), CLLabel("R1", 0, 1));
    d.timeOrPhase = c.phase;
    CLResult cell;
    EXPECT_TRUE(d.Evaluate(source, cell));
    EXPECT_NEAR(cell.value, c.expected, 1e-12) << c.component;
  }
  // Quantity 64 gives the magnitude without the RMS factor, so -3 becomes 3.
  source.device = std::complex<double>(-3, 0);
  CLResult scalar;
  Value(GetFieldQuantity(64)->MakeValueId(0), CLLabel("R1", 0, 1)).Evaluate(source, scalar);
  EXPECT_EQ(scalar.value, 3);
  source.device.reset();
  CLResult unknown;
  EXPECT_FALSE(Value(64, CLLabel("R9", 0, 1)).Evaluate(source, unknown));
  // An unknown device makes the evaluation answer false and leaves -123456 in the cell.
  EXPECT_EQ(unknown.value, -123456);
  GetCurrentProblemKind() = 0;
}

TEST(Goals, ValuesTextsAndTheSingleGoal) {
  CLValDescr d;
  d.goalKind = kCloseTo;
  d.target = 5;
  d.nominal = 7;
  // The goal value is the squared distance from the target plus the size of the target: (4 - 5)
  // squared plus 5 is 6. With a target of 0 the nominal value takes its place, so 16 + 7 is 23.
  EXPECT_EQ(d.GoalValue(4), 6);
  d.target = 0;
  EXPECT_EQ(d.GoalValue(4), 23);
  d.goalKind = kMaximize;
  // Goals are expressed so that smaller is better, which is why a maximised value changes its
  // sign.
  EXPECT_EQ(d.GoalValue(4), -4);
  d.goalKind = kNoGoal;
  EXPECT_EQ(d.GoalValue(4), 0);
  d.goalKind = kCloseTo;
  d.target = 1.234567;
  EXPECT_EQ(d.GoalText(), "Close to 1.2346");

  CLValueList list;
  CLValDescr a, b;
  a.goalKind = kMaximize;
  b.goalKind = kMinimize;
  list.Add(a, 2);
  list.Add(b, 2);
  // A list holds at most one goal. Adding a second one removes the goal from the earlier value,
  // but the value itself stays in the list.
  EXPECT_EQ(list.items[0].goalKind, kNoGoal);
  EXPECT_EQ(list.FindGoal(), 1);
  EXPECT_TRUE(list.ClearGoal());
  EXPECT_EQ(list.FindGoal(), -1);
  // The answer tells whether there was a goal to clear, so a second call gives false.
  EXPECT_FALSE(list.ClearGoal());
}

// The second column of a value row depends on the study kind: the maximum and minimum switch, the
// allowed deviation or the goal. The other settings are ignored, even when they are filled in.
TEST(ValueLists, RowsByStudyKindColumnsAndTheStatisticsRow) {
  CLValDescr v;
  v.name = "C'";
  v.image = 3;
  v.columnWidth = 90;
  RecordingList list({150, 100});
  struct Case {
    int study;
    bool showMaxMin;
    std::string deviation;
    bool percent;
    std::int32_t goal;
    const char* second;
  };
  const Case cases[] = {
      {kSerialStudy, true, "", false, kNoGoal, "Yes"},          {kSerialStudy, false, "", false, kNoGoal, "No"},
      {kToleranceStudy, false, "", false, kNoGoal, "[Not specified]"}, {kToleranceStudy, false, "5", true, kNoGoal, "5%"},
      {kToleranceStudy, false, "0.1", false, kNoGoal, "0.1"},   {kOptimisationStudy, false, "", false, kMinimize, "Minimize"},
      {kOptimisationStudy, false, "", false, kNoGoal, ""},
  };
  for (const Case& c : cases) {
    v.showMaxMin = c.showMaxMin;
    v.maxDeviationText = c.deviation;
    v.deviationInPercent = c.percent;
    v.goalKind = c.goal;
    const int row = v.InsertListItem(list, c.study);
    EXPECT_EQ(list.rows[static_cast<std::size_t>(row)], (std::vector<std::string>{"C'", c.second})) << c.study;
    EXPECT_EQ(list.images.back(), 3);
  }
  list.columns = {{"Step", false, 40, ""}};
  // The value's column lands after Step although the argument is 0, so the argument does not count
  // the step column.
  v.InsertColumn(list, 0);
  EXPECT_EQ(list.columns, (std::vector<RecordingList::Column>{{"Step", false, 40, ""}, {"C'", true, 90, "C'"}}));
  // Statistics: tolerance studies only; the share of defects in percent, codes as their text.
  RecordingList statistics({150, 70, 70, 70, 70, 70, 70, 70});
  EXPECT_EQ(v.InsertStatisticsRow(statistics, kSerialStudy), 0);
  EXPECT_TRUE(statistics.rows.empty());
  v.nominal = 2;
  v.tolerance = 0.1;
  v.shareOfDefects = 0.025;
  v.average = 2.01;
  v.standardDeviation = 0.03;
  v.lowerLimit = 1.9;
  v.upperLimit = 2.1;
  v.InsertStatisticsRow(statistics, kToleranceStudy);
  // The share of defects is kept as a fraction and shown in percent, 0.025 as 2.5; the other
  // numbers appear as they are.
  EXPECT_EQ(statistics.rows[0], (std::vector<std::string>{"C'", "2", "0.1", "2.5", "2.01", "0.03", "1.9", "2.1"}));
  v.shareOfDefects = -987654;
  v.InsertStatisticsRow(statistics, kToleranceStudy);
  EXPECT_EQ(statistics.rows[1][3], "Unknown label");
  // A new goal demotes the earlier one, and then the values list is rebuilt as well.
  CLValueList values;
  values.list = &list;
  int results = 0, stats = 0, refilledValues = 0;
  values.refillResults = [&] { ++results; };
  values.refillStatistics = [&] { ++stats; };
  values.refillValues = [&] { ++refilledValues; };
  CLValDescr a = v, b = v;
  a.goalKind = kMaximize;
  b.goalKind = kMinimize;
  values.Add(a, kOptimisationStudy);
  EXPECT_EQ(refilledValues, 0);
  values.Add(b, kOptimisationStudy);
  // Only the second addition takes a goal away from an earlier value, and only then do the
  // existing rows need rebuilding. Results and statistics are refilled after both.
  EXPECT_EQ(refilledValues, 1);
  EXPECT_EQ(results, 2);
  EXPECT_EQ(stats, 2);
  // The list is scrolled to the row just added.
  EXPECT_EQ(list.shown, static_cast<int>(list.rows.size()) - 1);
}

TEST(Tolerances, DefectsAndLimits) {
  CLValDescr d;
  d.maxDeviation = 10;
  d.deviationInPercent = true;
  d.nominal = -200;
  // A deviation in percent refers to the size of the nominal value, so 10 % of -200 is 20 and not
  // -20.
  EXPECT_EQ(d.MaxDeviation(), 20);
  d.ComputeDefects();
  EXPECT_EQ(d.shareOfDefects, -123456) << "no statistics yet";
  d.average = -180;
  d.standardDeviation = 0;
  d.ComputeDefects();
  EXPECT_EQ(d.shareOfDefects, 0) << "a deviation of 0 has no defects even outside the band";
  d.average = -200;
  d.standardDeviation = 10;
  d.ComputeDefects();
  // The band of 20 on either side is two standard deviations of 10, and the two tails of the
  // normal distribution beyond it hold about 4.55 %.
  EXPECT_NEAR(d.shareOfDefects, 0.0455002638963584, 1e-12);  // outside two standard deviations
  // The limits lie three standard deviations from the average: -200 - 30 and -200 + 30. The lower
  // one is also the return value.
  EXPECT_EQ(d.ComputeToleranceLimits(), -230);
  EXPECT_EQ(d.upperLimit, -170);
  // An average that is itself a code must not enter the arithmetic; the limits become a code
  // instead.
  d.average = -654321;
  d.ComputeToleranceLimits();
  EXPECT_EQ(d.lowerLimit, -123456);
  // Without an allowed deviation there is no band to be outside of, so the share is again marked
  // as not known.
  d.maxDeviation = 0;
  d.average = 1;
  d.ComputeDefects();
  EXPECT_EQ(d.shareOfDefects, -123456);
}

// The study kind is not part of what a reader can rely on, so it must be the same for storing and
// loading. The deviation survives only in a tolerance record and the goal only in an optimisation
// record; otherwise the defaults remain after loading.
TEST(ValueRecords, LayoutsByStudyKind) {
  CLValDescr d;
  d.atPoints = true;
  d.quantityId = 2006;
  d.timeOrPhase = 0.5;
  d.place = CLLabel("P", 1, 0);
  d.name = "Flux Density Y";
  d.maxDeviation = 3;
  d.maxDeviationText = "3";
  d.goalKind = kMinimize;
  d.target = 2;
  std::size_t sizes[3] = {};
  for (int study = 0; study < 3; ++study) {
    kv::base::MemFile file;
    {
      // The inner scope ends the storing archive before the length is taken and the file is
      // rewound for loading.
      Archive ar(file, Archive::store);
      d.Serialize(ar, study);
    }
    sizes[study] = static_cast<std::size_t>(file.GetLength());
    file.SeekToBegin();
    Archive in(file, Archive::load);
    CLValDescr back;
    back.Serialize(in, study);
    EXPECT_EQ(back.quantityId, 2006);
    EXPECT_EQ(back.place, d.place);
    EXPECT_EQ(back.name, d.name);
    EXPECT_EQ(back.maxDeviation, study == 1 ? 3 : 0);
    EXPECT_EQ(back.goalKind, study == 2 ? kMinimize : kNoGoal);
    // Loading must use up the record exactly; bytes left over would shift whatever is stored after
    // it.
    EXPECT_EQ(in.BytesLeft(), 0u);
  }
  EXPECT_LT(sizes[0], sizes[2]);
  EXPECT_LT(sizes[2], sizes[1]);
  // A serial record is too short to read as a tolerance record.
  EXPECT_THROW(RoundTrip([&](Archive& ar) { d.Serialize(ar, 0); }, [&](Archive& ar) { CLValDescr x; x.Serialize(ar, 1); }),
               kv::base::ArchiveException);
}

// Unlike Evaluate, which reduces a place to its largest and smallest value, this keeps one entry
// per point, in the order of the source and with its coordinates.
TEST(PointValues, EachVertexOfTheLabelGivesItsOwnValue) {
  GetCurrentProblemKind() = 0;
  FakeSource source;
  source.vertexValues = {1.5, -2, 7};
  const std::vector<PointValue> values = ValuesAtLabelPoints(source, Value(5, CLLabel("P", 1, 0)));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].value, 1.5);
  EXPECT_EQ(values[1].value, -2);
  EXPECT_EQ(values[2].value, 7);
  EXPECT_EQ(values[2].x, 3);
  EXPECT_EQ(values[2].y, 4);
  source.vertexValues.clear();
  // A label without points gives an empty list, where Evaluate would put the unknown label code
  // into the cell.
  EXPECT_TRUE(ValuesAtLabelPoints(source, Value(5, CLLabel("P", 1, 0))).empty());
}

}  // namespace
}  // namespace tvl_test
