// The tables' rules on solved problems: the column orders by kind, the row rule (count over
// the contour and per segment, step), inserting a row at a distance, titles by their flags,
// polar rows, the clipboard and file texts against fixtures, the time table of a transient
// heat problem, and the circuit time table of an RL circuit against the backward-Euler
// recurrence.
#include <gtest/gtest.h>

#include <cmath>

#include "circuit/document/circuit_doc.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "kit/format/temperature_units.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/plots/tests/plate_case.h"
#include "post/tables/field_table.h"
#include "post/tables/time_table.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::tables;
using post_test::SolvedProblem;
using plots_test::Plate;

values::Contour Polyline(std::initializer_list<values::Vec2f> points) {
  values::Contour k;
  values::Branch& b = k.AddBranch();
  std::vector<values::Vec2f> p(points);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) k.AddPart(b, p[i], {}, p[i + 1], {}, 0);
  k.Recalc();
  return k;
}

std::vector<float> Distances(const FieldTable& t, const values::Contour& k) {
  std::vector<float> d;
  for (const TableRow& r : t.Rows()) d.push_back(t.ComputeRowValues(k, r)[2]);
  return d;
}

std::vector<RowKind> Kinds(const FieldTable& t) {
  std::vector<RowKind> k;
  for (const TableRow& r : t.Rows()) k.push_back(r.kind);
  return k;
}

TEST(ColumnOrderRules, GeometryFirstThenTheKindsQuantities) {
  const ColumnOrder general(0), electric(9);
  EXPECT_EQ(general.Count(), 30);
  EXPECT_EQ(electric.Count(), 31);
  const int geometric[] = {2, 0, 1, 3, 4};
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(general.At(p), geometric[p]);
    EXPECT_EQ(electric.At(p), geometric[p]);
  }
  EXPECT_EQ(general.At(5), 5);
  EXPECT_EQ(general.At(9), 5 + 27);
  EXPECT_EQ(general.At(29), 5 + 26);
  EXPECT_EQ(electric.At(21), 5 + 17);
  EXPECT_EQ(electric.At(30), 5 + 24);
  EXPECT_EQ(general.At(30), 0);
  EXPECT_EQ(general.At(-1), 0);
  EXPECT_EQ(general.IndexOf(5 + 14), 21);
  EXPECT_EQ(electric.IndexOf(5 + 14), -1);
}

TEST(FieldTableRules, StepsAndCountsOfTheRowDialog) {
  // Two drawn parts of 1.8 and 0.4: two segments, the first 1.8 long.
  const values::Contour path = Polyline({{0.1f, 0.5f}, {1.9f, 0.5f}, {1.9f, 0.9f}});
  const RowRuleFacts f = RowRuleFactsOf(path);
  EXPECT_NEAR(f.length, 2.2, 1e-6);
  EXPECT_EQ(f.parts, 2);
  EXPECT_EQ(f.segments, 2);
  EXPECT_NEAR(f.firstSegment, 1.8, 1e-6);
  EXPECT_NEAR(StepFromCount(f, 12, false), 0.2, 1e-6);
  EXPECT_NEAR(StepFromCount(f, 2, true), 0.9, 1e-6);
  EXPECT_EQ(CountFromStep(f, 0.3, false), 8u);
  EXPECT_EQ(CountFromStep(f, 0.5, true), 3u);
  // One part: per segment reads as the whole contour.
  const RowRuleFacts one = RowRuleFactsOf(Polyline({{0, 0}, {1, 0}}));
  EXPECT_NEAR(StepFromCount(one, 5, true), 0.25, 1e-6);
}

TEST(FieldTableRules, RowRulesAlongAPlate) {
  Plate plate("table-plate");
  SolvedProblem solved(plate.c);
  ResultsDocument& doc = *solved;
  // Two parts: 1.8 along y = 0.5, then 0.4 up.
  const values::Contour path = Polyline({{0.1f, 0.5f}, {1.9f, 0.5f}, {1.9f, 0.9f}});
  FieldTable table(doc);
  struct Case {
    int flags, count;
    double step;
    std::vector<float> distances;
    std::vector<RowKind> kinds;
  };
  using K = RowKind;
  const Case cases[] = {
      // A count over the whole contour: n rows, the last at its end.
      {6, 12, 1, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.2f},
       {K::kBranchStart, K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kInterior,
        K::kInterior, K::kInterior, K::kInterior, K::kBranchEnd}},
      // A count of 2: the two ends.
      {6, 2, 1, {0, 2.2f}, {K::kBranchStart, K::kBranchEnd}},
      // Per segment (every drawn part is one): n steps each, their ends included.
      {6 | TableFlags::kCountPerSegment, 2, 1, {0, 0.9f, 1.8f, 2.0f, 2.2f},
       {K::kBranchStart, K::kInterior, K::kSegmentEnd, K::kInterior, K::kBranchEnd}},
      // A fixed step: from the start only; with the segment ends also at every segment's end
      // (and on from there).
      {6 | TableFlags::kByStep, 0, 0.5, {0, 0.5f, 1.0f, 1.5f, 2.0f},
       {K::kBranchStart, K::kInterior, K::kInterior, K::kInterior, K::kInterior}},
      {6 | TableFlags::kByStep | TableFlags::kStepAtSegmentEnds, 0, 0.5, {0, 0.5f, 1.0f, 1.5f, 1.8f, 2.2f},
       {K::kBranchStart, K::kInterior, K::kInterior, K::kInterior, K::kSegmentEnd, K::kBranchEnd}},
      {6 | TableFlags::kByStep | TableFlags::kStepAtSegmentEnds, 0, 0.15, {0, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.05f,
       1.2f, 1.35f, 1.5f, 1.65f, 1.8f, 1.95f, 2.1f, 2.2f},
       {K::kBranchStart, K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kInterior,
        K::kInterior, K::kInterior, K::kInterior, K::kInterior, K::kSegmentEnd, K::kInterior, K::kInterior, K::kBranchEnd}},
  };
  for (const Case& c : cases) {
    table.flags = c.flags, table.rowCount = c.count, table.rowStep = c.step;
    ASSERT_TRUE(table.Rebuild(path));
    const std::vector<float> d = Distances(table, path);
    ASSERT_EQ(d.size(), c.distances.size()) << "flags " << c.flags;
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], c.distances[i], 1e-5) << "flags " << c.flags << " row " << i;
    EXPECT_EQ(Kinds(table), c.kinds) << "flags " << c.flags;
  }
  // Values: U = 1 - x / 2 at the rows, the normal of the first part points down (right-hand).
  table.flags = 6, table.rowCount = 3;
  ASSERT_TRUE(table.Rebuild(path));
  const RowValues first = table.ComputeRowValues(path, table.Rows()[0]);
  EXPECT_FLOAT_EQ(first[0], 0.1f);
  EXPECT_FLOAT_EQ(first[1], 0.5f);
  EXPECT_NEAR(first[3], 0, 1e-6);
  EXPECT_NEAR(first[4], -1, 1e-6);
  EXPECT_NEAR(first[5], 0.95, 1e-5);
  EXPECT_NEAR(table.ComputeRowValues(path, table.Rows()[1])[5], 1 - 1.2 / 2, 1e-5);

  // Inserting: at a row's distance within the tolerance selects it; elsewhere in order.
  const auto same = table.InsertRow(path, 1.1 + 0.1 * doc.PickTolerance());
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, std::make_pair(std::size_t{1}, false));
  EXPECT_EQ(table.Rows().size(), 3u);
  const auto added = table.InsertRow(path, 0.5);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, std::make_pair(std::size_t{1}, true));
  EXPECT_EQ(table.Rows()[1].kind, RowKind::kInserted);
  EXPECT_NEAR(table.ComputeRowValues(path, table.Rows()[1])[5], 1 - 0.6 / 2, 1e-5);
  // Beyond the contour: refused, nothing changes.
  EXPECT_FALSE(table.InsertRow(path, 5).has_value());
  EXPECT_EQ(table.Rows().size(), 4u);

  // A contour of no length closes the table.
  EXPECT_FALSE(table.Rebuild(values::Contour{}));
}

TEST(FieldTableRules, TitlesAndTextOutputs) {
  Plate plate("table-texts");
  SolvedProblem solved(plate.c);
  ResultsDocument& doc = *solved;
  const values::Contour path = Polyline({{0.1f, 0.5f}, {1.9f, 0.5f}});
  FieldTable table(doc);
  // Titles by flags: name, symbol, unit; a blank before each part after the first, also
  // when that part is empty.
  EXPECT_EQ(table.ColumnTitle(2, TableFlags::kName | TableFlags::kSymbol | TableFlags::kUnit), "Distance L (m)");
  EXPECT_EQ(table.ColumnTitle(0, TableFlags::kSymbol | TableFlags::kUnit), "x (m)");
  EXPECT_EQ(table.ColumnTitle(3, TableFlags::kSymbol | TableFlags::kUnit), "n{-x} ");
  EXPECT_EQ(table.ColumnTitle(5 + 7, TableFlags::kName | TableFlags::kUnit), "Relative permittivity ");
  EXPECT_EQ(table.ColumnTitle(5, TableFlags::kName), "Voltage");

  table.rowCount = 3;
  table.visibleColumns = (1u << 2) | (1u << 0) | (1u << 5);
  ASSERT_TRUE(table.Rebuild(path));
  ASSERT_EQ(table.Rows().size(), 3u);
  // Every row selected: the titles first; CR LF between lines, none after the last.
  const std::string all = table.SelectionText(path, {0, 1, 2}, TextFormat::kText);
  EXPECT_EQ(all, "L (m)\tx (m)\tU (V)\r\n"
                 "           0\t         0.1\t        0.95\r\n"
                 "         0.9\t           1\t         0.5\r\n"
                 "         1.8\t         1.9\t        0.05")
      << all;
  // Some rows: no titles; "Csv" separates by ';'.
  EXPECT_EQ(table.SelectionText(path, {2}, TextFormat::kCsv), "         1.8;         1.9;        0.05");
  // The file: titles right-aligned in 16, every row after CR LF.
  EXPECT_EQ(table.FileText(path),
            "           L (m)            x (m)            U (V)\r\n"
            "           0          0.1         0.95\r\n"
            "         0.9            1          0.5\r\n"
            "         1.8          1.9         0.05");
  // Polar display: r and the angle in degrees; the origin reads 0 and 0.
  doc.SetDisplayOption(ResultsCommands::kDisplayPolar);
  const RowValues polar = table.ComputeRowValues(path, table.Rows()[0]);
  EXPECT_NEAR(polar[0], std::hypot(0.1, 0.5), 1e-6);
  EXPECT_NEAR(polar[1], std::atan2(0.5, 0.1) * 180 / 3.141592653589793, 1e-4);
  EXPECT_EQ(table.ColumnTitle(1, TableFlags::kUnit), "(Deg)");
}

constexpr double T1 = 100;

/// Heat steps into a strip at x = 0: T = T1 erfc(x / (2 sqrt t)) while the far end is cold.
struct HeatStep {
  SolverCase c{"time-table-heat", 3};
  HeatStep() {
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}, 0.02f);
    c.model.LabelArea({0.5, 0.05}, "Body");
    c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-5 && std::fabs(b.x) < 1e-5; }, "Surface");
    c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x - 1) < 1e-5 && std::fabs(b.x - 1) < 1e-5; }, "Far");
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
};

TEST(FieldTableRules, HeaderTitlesAreShortenedByWholeMarkupGroups) {
  // Ten pixels a shown character, two a dot; braces and the mark after "{" take no room.
  const auto measure = [](const std::string& text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') {
        ++i;
        continue;
      }
      if (text[i] != '}') width += text[i] == '.' ? 2 : 10;
    }
    return width;
  };
  struct Case {
    std::string title;
    int width, margin;
    std::string fitted;
  };
  const Case cases[] = {
      {"Potential U (V)", 162, 12, "Potential U (V)"},  // fits exactly
      {"Potential U (V)", 100, 12, "Potentia..."},
      {"Field E{-x}", 79, 0, "Field ..."},               // the subscript goes with its letter
      {"Field E{-x}", 80, 0, "Field E{-x}"},
      {"B{-n} (T)", 45, 12, "B{-n}..."},
      {"Potential U (V)", 17, 12, ""},                   // not even "..." fits
      {"Potential U (V)", 18, 12, "..."},
      {"", 5, 12, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tables::FitText(c.title, c.width, c.margin, measure), c.fitted) << c.title << " in " << c.width;
}

TEST(TimeTableRules, PointModeRowsAndTexts) {
  HeatStep step;
  SolvedProblem solved(step.c);
  ResultsDocument& doc = *solved;
  TimeTable table(doc);
  // A point outside the mesh is refused, or kept when forced with one message row.
  EXPECT_FALSE(table.SetPoint(5, 5, false));
  EXPECT_FALSE(table.SetPoint(5, 5, true));
  table.Rebuild();
  ASSERT_EQ(table.Cells().size(), 1u);
  EXPECT_EQ(table.Cells()[0][0], "The point lies in no meshed block.");

  ASSERT_TRUE(table.SetPoint(0.1f, 0.05f, false));
  table.Rebuild();
  ASSERT_EQ(table.Cells().size(), 4u);
  // The time, then the quantities 0-6 and 7 of the heat kinds.
  ASSERT_EQ(table.Columns().size(), 9u);
  EXPECT_EQ(table.Columns()[0].title, "Time (s)");
  EXPECT_EQ(table.Columns()[1].quantity, 0);
  EXPECT_EQ(table.Columns()[8].quantity, 7);
  for (std::size_t i = 0; i < 4; ++i) {
    const double t = 0.0025 * static_cast<double>(i + 1);
    EXPECT_NEAR(table.Values()[i][0], t, 1e-7);
    const double exact = T1 * std::erfc(0.1 / (2 * std::sqrt(t)));
    EXPECT_NEAR(table.Values()[i][1], TemperatureToDisplay(exact), 0.02 * T1);
  }
  // Every row selected: the point line, the titles, the rows; trimmed cells.
  const std::string text = table.SelectionText({0, 1, 2, 3}, TextFormat::kCsv);
  EXPECT_EQ(text.rfind("Point: x = 0.1", 0), 0u) << text;
  EXPECT_NE(text.find(";\r\nTime (s);T ("), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(table.SelectionText({3}, TextFormat::kText).rfind("0.01\t", 0), 0u);
}

TEST(TimeTableRules, IntegralListFollowsTheContour) {
  HeatStep step;
  SolvedProblem solved(step.c);
  ResultsDocument& doc = *solved;
  // Without a contour one entry stands for all integrals.
  const values::Contour empty;
  for (const values::Contour* none : {static_cast<const values::Contour*>(nullptr), &empty}) {
    const std::vector<IntegralListEntry> list = MakeIntegralList(doc, none);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, -1);
  }
  const auto flagsOf = [&](int id) {
    for (const values::IntegralInfo& info : values::ListIntegralInfos(doc.Kind(), doc.LengthUnit()))
      if (info.id == id) return info.flags;
    ADD_FAILURE() << "no integral " << id;
    return 0;
  };
  // An open line offers no integral over an enclosed region; a closed loop offers some.
  const values::Contour line = Polyline({{0.1f, 0.02f}, {0.1f, 0.08f}});
  const values::Contour loop = Polyline({{0.1f, 0.02f}, {0.3f, 0.02f}, {0.3f, 0.08f}, {0.1f, 0.08f}, {0.1f, 0.02f}});
  const std::vector<IntegralListEntry> open = MakeIntegralList(doc, &line), closed = MakeIntegralList(doc, &loop);
  ASSERT_GT(open.size(), 1u);
  EXPECT_EQ(open[0].text, "All integrals");
  EXPECT_EQ(open[0].id, -1);
  bool region = false;
  for (std::size_t i = 1; i < open.size(); ++i) {
    EXPECT_FALSE(flagsOf(open[i].id) & values::IntegralFlags::kNeedsRegion) << open[i].text;
    EXPECT_NE(open[i].text.find(" ("), std::string::npos);
    EXPECT_EQ(open[i].text.find('{'), std::string::npos) << "markup stripped";
  }
  for (std::size_t i = 1; i < closed.size(); ++i) region |= (flagsOf(closed[i].id) & values::IntegralFlags::kNeedsRegion) != 0;
  EXPECT_TRUE(region);
}

constexpr double E = 10, R = 2, L = 0.1, dt = 0.01;
constexpr int kLayers = 10;

/// A square of air with A = 0 on its edges and an RL loop: source, resistor, inductor,
/// closed by wires.
struct RlProblem {
  SolverCase c{"rl-table", 7};
  RlProblem() {
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.05f);
    c.model.LabelArea({0.05, 0.05}, "Air");
    c.model.LabelEdges([](Point, Point) { return true; }, "Far");
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    CCircuitDoc circuit;
    CCircDevice* source = circuit.AddDevice({0, 0}, CircuitType::kVoltageSource);
    source->value = "10";
    source->name = "E";
    CCircDevice* resistor = circuit.AddDevice({100, 0}, CircuitType::kResistor);
    resistor->value = "2";
    resistor->name = "R";
    CCircDevice* coil = circuit.AddDevice({200, 0}, CircuitType::kInductor);
    coil->value = "0.1";
    coil->name = "L1";
    const std::int32_t end = coil->GetTerminal(1).x;
    circuit.AddWire(CCircWire({60, 0}, {100, 0}));
    circuit.AddWire(CCircWire({160, 0}, {200, 0}));
    circuit.AddWire(CCircWire({end, 0}, {end, 100}));
    circuit.AddWire(CCircWire({end, 100}, {0, 100}));
    circuit.AddWire(CCircWire({0, 100}, {0, 0}));
    circuit.CommitEdit(nullptr);
    EXPECT_TRUE(circuit.OnSaveDocument(c.folder / "c.kcr"));
    c.props.files[kCircuitSlot] = "c.kcr";
    c.props.outputSchedule = {static_cast<float>(dt), static_cast<float>(kLayers * dt), static_cast<float>(dt), 0};
    c.props.computeSchedule = {0, static_cast<float>(kLayers * dt), static_cast<float>(dt), 0};
  }
};

TEST(CircuitTimeTable, RlCurrentFollowsBackwardEuler) {
  RlProblem rl;
  SolvedProblem solved(rl.c);
  ResultsDocument& doc = *solved;
  const auto cells = CircuitTimeGrid(doc);
  // Two header rows and one row per layer; the time column and two columns per device.
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(kLayers + 2));
  ASSERT_EQ(cells[0].size(), 7u);
  EXPECT_EQ(cells[0][0], "Time t (s)");
  EXPECT_EQ(cells[0][1], "\"E\"");
  EXPECT_EQ(cells[0][2], "\"E\"");
  EXPECT_EQ(cells[0][3], "\"R\"");
  EXPECT_EQ(cells[0][5], "\"L1\"");
  EXPECT_EQ(cells[1][0], "");
  EXPECT_EQ(cells[1][1], "Current I (A)");
  EXPECT_EQ(cells[1][2], "Voltage U (V)");
  double I = 0;
  for (int k = 0; k < kLayers; ++k) {
    I = (E * dt / L + I) / (1 + R * dt / L);
    const auto& row = cells[static_cast<std::size_t>(k + 2)];
    EXPECT_NEAR(std::stod(row[0]), dt * (k + 1), 1e-6);
    // The current of every device of the loop, and the resistor's voltage R i.
    for (std::size_t column : {1u, 3u, 5u}) EXPECT_NEAR(std::fabs(std::stod(row[column])), I, 1e-4 * I) << k;
    EXPECT_NEAR(std::fabs(std::stod(row[4])), R * I, 1e-4 * R * I) << k;
  }
  const std::string text = GridText(cells);
  EXPECT_EQ(text.rfind("Time t (s)\t\"E\"\t\"E\"\t\"R\"\t\"R\"\t\"L1\"\t\"L1\"\r\n\tCurrent I (A)\tVoltage U (V)\t", 0), 0u) << text.substr(0, 120);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kLayers + 1);
}


TEST(CircuitTimeTable, ACopiedSelectionTakesTheCellsThatNameIt) {
  // Two header rows, a time column, two devices of a current and a voltage each.
  const std::vector<std::vector<std::string>> cells = {{"I, U", "\"L1\"", "\"L1\"", "\"R1\"", "\"R1\""},
                                                       {"", "I (A)", "U (V)", "I (A)", "U (V)"},
                                                       {"0", "0", "1", "0", "2"},
                                                       {"0.1", "0.5", "0.8", "0.5", "1.5"},
                                                       {"0.2", "0.7", "0.6", "0.7", "1.1"}};
  struct Case {
    GridRange range;
    std::string text;
  };
  const Case cases[] = {
      // One value: the corner and its column's headers, its time and the value, three lines.
      {{3, 1, 3, 1}, "I, U\t\"L1\"\r\n\tI (A)\r\n0.1\t0.5"},
      // A block of two rows and two columns.
      {{3, 3, 4, 4}, "I, U\t\"R1\"\t\"R1\"\r\n\tI (A)\tU (V)\r\n0.1\t0.5\t1.5\r\n0.2\t0.7\t1.1"},
      // The first value row: no line end after the last selected row.
      {{2, 2, 2, 2}, "I, U\t\"L1\"\r\n\tU (V)\r\n0\t1"},
      // Not a range: nothing.
      {{-1, -1, -1, -1}, ""},
      {{4, 2, 3, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CircuitGridCopyText(cells, c.range, 2, 1), c.text);
  }
}

TEST(CircuitTimeTable, TreeRowsCopyAsColumnsOfSymbolNameValueAndUnit) {
  struct Case {
    std::string text;
    int kind;
    std::string copied;
  };
  const Case cases[] = {
      {"I Current = 2 A", 1, "I\t Current\t2\t A"},
      {"I Current = 2 A", 0, "I  Current = 2  A"},
      {"I Current = 2 A", 2, "I; Current;2; A"},
      // No name: a blank stands for it before the value.
      {"R = 5 Ohm", 1, "R\t \t5\t Ohm"},
      // No unit, no value.
      {"U Voltage = 3", 1, "U\t Voltage\t3"},
      {"Coil L1", 1, "Coil\t L1"},
      {"Label", 1, "Label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.kind));
    EXPECT_EQ(CircuitTreeRowText(c.text, c.kind, ';'), c.copied);
  }
}

}  // namespace
