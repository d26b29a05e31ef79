// The three studies run against the real main program (KelvaneFennic -Automation, started by
// the runtime) on the coaxial capacitor, C' = 2 W / U² from the stored energy W over both
// dielectrics at U = 1 V: a serial study run as a batch writes its results table, log and study
// file, and the table's values match the analytic C'; an optimisation finds the inner radius
// that gives a target C'; a tolerance study with a fixed seed gives the mean and spread of the
// same draws worked out here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

#include "automation/testing/remote_sandbox.h"
#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "geom3d/archive/archive_helpers.h"
#include "platform/com/values/safe_array.h"
#include "problem/file/problem_file.h"
#include "variation/model/automation_results.h"
#include "variation/model/results_file_source.h"
#include "variation/study/connection.h"
#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

namespace fs = std::filesystem;
using namespace tvl;
using kv::com::BString;

constexpr double kBasePermittivity = 2.25;

/// C' of the coaxial capacitor (pF/m) for an inner radius r1 and inner permittivity eps1.
double AnalyticCapacitance(double r1, double eps1) {
  const double r2 = 3e-3, r3 = 5e-3, eps2 = 2.1;
  return 2 * std::numbers::pi * kv::physics::kEpsilon0 / (std::log(r2 / r1) / eps1 + std::log(r3 / r2) / eps2) * 1e12;
}

/// C' (pF/m) from the stored energy (J/m) at 1 V.
double CapacitanceOf(double energy) { return 2 * energy * 1e12; }

/// A study's exported table: its header line, then the step label and the first value of each
/// row (nothing when the file cannot be read).
struct Table {
  std::string header;
  std::vector<std::pair<std::string, double>> rows;
};
Table ReadTable(const fs::path& file) {
  Table table;
  std::ifstream in(file, std::ios::binary);
  if (!std::getline(in, table.header)) return table;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    if (tab == std::string::npos) continue;
    table.rows.emplace_back(line.substr(0, tab), std::stod(line.substr(tab + 1)));
  }
  return table;
}

/// The mesh of the example resolves C' to about 0.1 %.
constexpr double kMeshTolerance = 0.005;

class StudyRun : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kvs", "KvStudyRunTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
    ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
    base_ = (root_ / "work" / "coaxial_capacitor.pbm").string();
  }
  void TearDown() override {
    // A program that has ended, or is ending, has no entry: none is started just to be quit.
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (server)
      if (ComPtr<Autoplex::IApplication>& app = GetMainApp()) app->Quit();
    ReleaseMainApp();
    sandbox_.Stop(server);
  }

  /// The stored energy over both dielectrics, the study's one contour.
  static void AddEnergyValue(CTVLDoc& doc, int goal = kNoGoal, double target = 0) {
    CLContour dielectrics;
    dielectrics.actions = {{kContourAdd, CLLabel("Polyethylene", 3, 0)}, {kContourAdd, CLLabel("PTFE", 3, 0)}};
    doc.contours = {dielectrics};
    CLValDescr energy;
    GetCurrentProblemKind() = 0;
    energy.quantityId = GetIntegralQuantity(12, 0x12)->MakeValueId(0);
    energy.onCompoundContour = true;
    energy.contourNumber = 0;
    energy.place = CLLabel(dielectrics.GetName(), 0, kStudyContour);
    energy.name = "Stored energy";
    energy.goalKind = goal;
    energy.target = target;
    doc.values.items.push_back(energy);
  }

  static std::string Shown(const CTVLDoc& doc) { return doc.shown.empty() ? "" : doc.shown.back(); }

  /// A new study of the coaxial capacitor in the main program, the stored energy its value.
  void NewStudy(CTVLDoc& doc, int goal = kNoGoal, double target = 0) {
    ASSERT_TRUE(doc.OnNewDocument());
    doc.application = GetMainApp();
    ASSERT_TRUE(doc.application);
    ASSERT_TRUE(doc.SetBaseProblem(base_)) << Shown(doc);
    AddEnergyValue(doc, goal, target);
  }

  fs::path root_;
  std::string base_;
  kv::automation::testing::RemoteSandbox sandbox_;
};

CLAction Permittivity(double value, int operation) {
  CLAction a;
  a.kind = kPropertyChange;
  a.propertyId = MakePropertyId(5, 1);
  a.operation = operation;
  a.value = value;
  a.labels = {CLLabel("Polyethylene", 3, kDataLabel)};
  a.GetDescription();
  return a;
}

/// The permittivity of the polyethylene within 10 % of its value, for tolerance studies.
CLVariation PermittivityWithinTenPercent() {
  CLVariation v;
  v.kind = kPropertyChange;
  v.propertyId = MakePropertyId(5, 1);
  v.maximum = 10;
  v.percent = true;
  v.labels = {CLLabel("Polyethylene", 3, kDataLabel)};
  return v;
}

CLAction ScaleInner(double factor) {
  CLAction a;
  a.kind = kGeometric;
  a.geometricKind = kScale;
  a.angleOrFactor = factor;
  a.labels = {CLLabel("Inner conductor", 2, kDataLabel)};
  a.GetDescription();
  return a;
}

TEST_F(StudyRun, ASerialStudyInBatchModeWritesTheTableOfTheAnalyticCapacitances) {
  ComPtr<Autoplex::IApplication>& app = GetMainApp();
  ASSERT_TRUE(app);
  // One connection: the second call makes none.
  EXPECT_EQ(GetMainApp().Get(), app.Get());
  EXPECT_GE(GetMainAppVersion(), kMinimumVersion);

  CSADoc doc;
  ASSERT_NO_FATAL_FAILURE(NewStudy(doc));
  EXPECT_EQ(doc.application.Get(), app.Get());
  EXPECT_EQ(fs::path(doc.configuredFolder).filename(), "coaxial_capacitor_TVL_Files");
  int current = 0;
  doc.steps.AddAction(current, Permittivity(3, kSetTo), true);
  doc.steps.AddAction(current, Permittivity(1, kIncreaseBy), true);
  doc.steps.steps.back().repeatCount = 2;
  doc.steps.AddAction(current, ScaleInner(1.2), true);
  doc.filePath = (root_ / "work" / "cap.tvl").string();

  RunBatch(doc, [&] { EXPECT_TRUE(doc.GetResults()) << Shown(doc); });
  EXPECT_EQ(doc.runStatus, kRunFinished);
  // Rows: the base, step 1, step 2 twice (2 and 2_2), step 3.
  ASSERT_EQ(doc.problems.size(), 5u);
  EXPECT_EQ(doc.problems[3].GetRowText(), "2_2");
  const std::vector<double> expected = {AnalyticCapacitance(1e-3, kBasePermittivity), AnalyticCapacitance(1e-3, 3),
                                        AnalyticCapacitance(1e-3, 4), AnalyticCapacitance(1e-3, 5),
                                        AnalyticCapacitance(1.2e-3, 5)};
  const fs::path folder = doc.configuredFolder;
  for (const char* file : {"1.pbm", "2.pbm", "2_2.pbm", "3.pbm", "3.mod"}) EXPECT_TRUE(fs::exists(folder / file)) << file;

  // The exported table: the header, then the step label and the value of each row.
  const Table table = ReadTable(root_ / "work" / "cap.txt");
  EXPECT_EQ(table.header, "Step\tStored energy\t\r");
  const char* labels[] = {"0", "1", "2", "2_2", "3"};
  ASSERT_EQ(table.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.rows[i].first, labels[i]);
    const double c = CapacitanceOf(table.rows[i].second);
    std::printf("row %s: C' %.4f pF/m, analytic %.4f\n", labels[i], c, expected[i]);
    // Five significant digits in the table, well inside the mesh's own error.
    EXPECT_NEAR(c / expected[i], 1, kMeshTolerance) << labels[i];
  }
  // The log exists (nothing went wrong, so it is empty); the study was saved and reads back.
  EXPECT_TRUE(fs::exists(root_ / "work" / "cap.log"));
  EXPECT_EQ(fs::file_size(root_ / "work" / "cap.log"), 0u);
  std::string error;
  std::unique_ptr<CTVLDoc> saved = OpenStudyFile(root_ / "work" / "cap.tvl", error);
  ASSERT_TRUE(saved) << error;
  ASSERT_EQ(saved->problems.size(), 5u);
  EXPECT_EQ(saved->problems[4].results.at(0).value, doc.problems[4].results.at(0).value);
  EXPECT_EQ(saved->basePath, base_);
  std::string reason;
  EXPECT_FALSE(saved->GetOutOfDateReason(reason)) << reason;
  // Cleaning the working folder removes the generated files only, whose names begin with a digit.
  for (const char* file : {"base.pbm", "_3.pbm"}) std::ofstream(folder / file) << "kept";
  std::ofstream(folder / "12_2.pbm") << "generated";
  EXPECT_TRUE(doc.CleanGeneratedFiles());
  for (const char* file : {"1.pbm", "2_2.pbm", "3.pbm", "3.mod", "12_2.pbm", "1.des"}) EXPECT_FALSE(fs::exists(folder / file)) << file;
  for (const char* file : {"base.pbm", "_3.pbm"}) EXPECT_TRUE(fs::exists(folder / file)) << file;
  // Touching the base problem makes the results out of date.
  fs::last_write_time(base_, fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_TRUE(saved->GetOutOfDateReason(reason));
  EXPECT_EQ(reason, "Base problem was changed.");
}

TEST_F(StudyRun, AStepChangesTheLabelOfAnyKindOfProblemThroughTheMainProgram) {
  // A DC conduction problem: the conductivity of the copper halved in a generated problem.
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "busbar"), "");
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem((root_ / "work" / "busbar.pbm").string())) << Shown(doc);
  CLProblem base(&doc);
  ASSERT_TRUE(base.Open(true, true));
  PropertyAccess read(base);
  ASSERT_TRUE(read.Bind(CLLabel("Copper", 3, kDataLabel), MakePropertyId(25, 1))) << Shown(doc);
  const double sigma = read.GetValue();
  EXPECT_GT(sigma, 1e7);
  CLAction halve;
  halve.kind = kPropertyChange;
  halve.propertyId = MakePropertyId(25, 0);
  halve.operation = kSetTo;
  halve.value = sigma / 2;
  halve.labels = {CLLabel("Copper", 3, kDataLabel)};
  CLProblem record = base;
  ASSERT_TRUE(record.Open(true, true));
  ASSERT_TRUE(record.CreateNext(false)) << Shown(doc);
  ASSERT_TRUE(record.ApplyAction(halve)) << Shown(doc);
  record.ClearChangedFlags();
  record.MarkChanged(halve);
  ASSERT_TRUE(record.SaveChanged());
  record.Close();
  // Read back from the generated problem as the main program opens it again.
  CLProblem again = record;
  ASSERT_TRUE(again.Open(true, false));
  PropertyAccess check(again);
  for (int component : {1, 2}) {
    ASSERT_TRUE(check.Bind(CLLabel("Copper", 3, kDataLabel), MakePropertyId(25, component)));
    EXPECT_NEAR(check.GetValue() / (sigma / 2), 1, 1e-6) << component;
  }
  // The base problem (closed when it was copied) keeps its own.
  ASSERT_TRUE(base.Open(true, true));
  PropertyAccess original(base);
  ASSERT_TRUE(original.Bind(CLLabel("Copper", 3, kDataLabel), MakePropertyId(25, 1)));
  EXPECT_NEAR(original.GetValue(), sigma, sigma * 1e-6);
  // A label the data lacks: message 146.
  EXPECT_FALSE(check.Bind(CLLabel("Brass", 3, kDataLabel), MakePropertyId(25, 1)));
  EXPECT_EQ(Shown(doc), "Cannot set property.\n\nUnknown label Brass");
  again.Close();
  base.Close();
}

TEST_F(StudyRun, TheMainProgramsResultsGiveTheStoredEnergyOfAContourAndALabel) {
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem(base_)) << Shown(doc);
  AddEnergyValue(doc);
  CLProblem base(&doc);
  ASSERT_EQ(base.Solve(nullptr, "base"), 0);
  const CLValDescr& energy = doc.values.items[0];
  CLResult fromFile, fromServer, onLabel;
  ResultsFileSource file(base_, doc.contours);
  ASSERT_TRUE(energy.Evaluate(file, fromFile));
  AutomationResults server(base.Problem(), doc.contours);
  ASSERT_TRUE(energy.Evaluate(server, fromServer));
  std::printf("stored energy: file %.8g, server %.8g\n", fromFile.value, fromServer.value);
  // Two integrations of the same field: both within the mesh's error of the analytic value.
  const double analytic = AnalyticCapacitance(1e-3, kBasePermittivity);
  EXPECT_NEAR(CapacitanceOf(fromServer.value) / analytic, 1, kMeshTolerance);
  EXPECT_NEAR(CapacitanceOf(fromFile.value) / analytic, 1, kMeshTolerance);
  // One dielectric alone, by its label.
  CLValDescr inner = energy;
  inner.onCompoundContour = false;
  inner.place = CLLabel("Polyethylene", 3, kDataLabel);
  ASSERT_TRUE(inner.Evaluate(server, onLabel));
  EXPECT_GT(onLabel.value, 0);
  EXPECT_LT(onLabel.value, fromServer.value);
  CLResult unknown;
  inner.place = CLLabel("Nylon", 3, kDataLabel);
  inner.Evaluate(server, unknown);
  EXPECT_TRUE(IsNoValueCode(unknown.value)) << unknown.value;
  base.Close();
}

TEST_F(StudyRun, AValueAtAVertexLabelIsTheFieldThere) {
  // The vertex of the dielectrics' interface on the x axis (r2 = 3 mm) labelled "Probe".
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem(base_)) << Shown(doc);
  CLProblem base(&doc);
  ASSERT_TRUE(base.Open(true, true));
  ComPtr<Autoplex::IModel> model;
  ASSERT_EQ(base.Problem()->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), kv::com::S_OK);
  std::int32_t unit = 0;
  model->get_LengthUnit(&unit);
  const double scale = unit == 1 ? 1e3 : 1;  // the model's length unit: millimetres or metres
  ComPtr<Autoplex::Point> at;
  ASSERT_EQ(doc.application->MakePoint(3e-3 * scale, 0, at.Put()), kv::com::S_OK);
  ComPtr<Autoplex::ShapeRange> near, vertices;
  ASSERT_EQ(shapes->Nearest(at.Get(), near.Put()), kv::com::S_OK);
  ASSERT_TRUE(near);
  ASSERT_EQ(near->get_Vertices(vertices.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> item;
  ASSERT_EQ(vertices->get_Item(kv::com::Variant::FromI4(1), item.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Shape> vertex;
  ASSERT_EQ(item->QueryInterface(Autoplex::Shape::iid, reinterpret_cast<void**>(vertex.Put())), kv::com::S_OK);
  ASSERT_EQ(vertex->put_Label(BString::FromUtf8("Probe")), kv::com::S_OK);
  ComPtr<Autoplex::IDocument> modelDocument;
  ASSERT_EQ(model->QueryInterface(Autoplex::IDocument::iid, reinterpret_cast<void**>(modelDocument.Put())), kv::com::S_OK);
  ASSERT_EQ(modelDocument->Save(), kv::com::S_OK);
  // The label in the data, without a condition of its own.
  ComPtr<Autoplex::Labels> labels;
  ASSERT_EQ(base.Problem()->get_Labels(1, labels.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Label> probe;
  ASSERT_EQ(labels->Add(probe.Put()), kv::com::S_OK);
  ASSERT_EQ(probe->put_Name(BString::FromUtf8("Probe")), kv::com::S_OK);
  ComPtr<Autoplex::IDataDoc> data;
  ASSERT_EQ(base.Problem()->get_DataDoc(data.Put()), kv::com::S_OK);
  ComPtr<Autoplex::IDocument> dataDocument;
  ASSERT_EQ(data->QueryInterface(Autoplex::IDocument::iid, reinterpret_cast<void**>(dataDocument.Put())), kv::com::S_OK);
  ASSERT_EQ(dataDocument->Save(), kv::com::S_OK);
  try {
    ASSERT_EQ(base.Solve(nullptr, "base"), 0) << Shown(doc);
  } catch (const CTVLException& e) {
    FAIL() << e.what() << " / " << e.detail;
  }

  GetCurrentProblemKind() = 0;
  CLValDescr potential;
  potential.atPoints = true;
  potential.quantityId = GetFieldQuantity(5)->MakeValueId(0);
  potential.place = CLLabel("Probe", 1, kDataLabel);
  potential.name = "Potential";
  AutomationResults results(base.Problem(), {});
  CLResult cell;
  ASSERT_TRUE(potential.Evaluate(results, cell));
  // U(r2) = ln(r3/r2)/eps2 / (ln(r2/r1)/eps1 + ln(r3/r2)/eps2) at 1 V on the inner conductor.
  const double outer = std::log(5.0 / 3) / 2.1, inner = std::log(3.0) / kBasePermittivity;
  std::printf("potential at the probe %.6f V, analytic %.6f V\n", cell.value, outer / (inner + outer));
  EXPECT_NEAR(cell.value, outer / (inner + outer), kMeshTolerance * outer / (inner + outer));
  // A vertex label no vertex carries.
  potential.place = CLLabel("Nowhere", 1, kDataLabel);
  CLResult none;
  potential.Evaluate(results, none);
  EXPECT_EQ(none.value, kUnknownLabel);
  base.Close();
}

TEST_F(StudyRun, ValuesAlongAContourAreTheRowsOfItsTable) {
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem(base_)) << Shown(doc);
  CLProblem base(&doc);
  ASSERT_EQ(base.Solve(nullptr, "base"), 0) << Shown(doc);
  AutomationResults results(base.Problem(), {});
  GetCurrentProblemKind() = 0;
  // Along the inner conductor's edges: its fixed potential of 1 V, and the radius of its rim,
  // 1 mm at the mesh's vertices and less between them by the chords' sag.
  struct Case {
    int quantity;
    double largest, smallest, tolerance;
  };
  const Case cases[] = {{5, 1, 1, 1e-9}, {3, 1, 1, kMeshTolerance}};
  for (const Case& c : cases) {
    CLValDescr along;
    along.quantityId = GetFieldQuantity(c.quantity)->MakeValueId(0);
    along.place = CLLabel("Inner conductor", 2, kDataLabel);
    CLResult cell;
    ASSERT_TRUE(along.Evaluate(results, cell)) << c.quantity;
    std::printf("quantity %d along the inner conductor: %.9g to %.9g\n", c.quantity, cell.secondValue, cell.value);
    EXPECT_NEAR(cell.value, c.largest, 1e-6) << c.quantity;
    EXPECT_NEAR(cell.secondValue, c.smallest, c.tolerance) << c.quantity;
    EXPECT_LE(cell.secondValue, cell.value) << c.quantity;
  }
  // The charge on the same contour: C' U at 1 V, whichever way the contour runs. It takes the
  // field of the first ring of elements, whose centres lie about a third of the rim's spacing
  // (0.1 mm) outside: within half the spacing over the radius.
  const double rimTolerance = 0.1 / 1.0 / 2;
  CLValDescr charge;
  charge.quantityId = GetIntegralQuantity(5, 0x9)->MakeValueId(0);
  charge.place = CLLabel("Inner conductor", 2, kDataLabel);
  CLResult onEdge;
  ASSERT_TRUE(charge.Evaluate(results, onEdge));
  std::printf("charge on the inner conductor %.8g C/m\n", onEdge.value);
  EXPECT_NEAR(std::abs(onEdge.value) * 1e12 / AnalyticCapacitance(1e-3, kBasePermittivity), 1, rimTolerance);
  // A label no edge carries cannot make the contour.
  CLValDescr nowhere = charge;
  nowhere.quantityId = GetFieldQuantity(5)->MakeValueId(0);
  nowhere.place = CLLabel("Nowhere", 2, kDataLabel);
  CLResult none;
  nowhere.Evaluate(results, none);
  EXPECT_TRUE(IsNoValueCode(none.value)) << none.value;
  base.Close();
}

/// The types of the windows of the problem's results, in order.
std::vector<std::int32_t> ResultWindowTypes(CLProblem& record) {
  std::vector<std::int32_t> types;
  ComPtr<Autoplex::IResult> result;
  if (record.Problem()->get_Result(result.Put()) < 0 || !result) return types;
  ComPtr<Autoplex::Windows> windows;
  if (result->get_Windows(windows.Put()) < 0 || !windows) return types;
  std::int32_t count = 0;
  windows->get_Count(&count);
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Autoplex::Window> window;
    std::int32_t type = 0;
    if (windows->get_Item(kv::com::Variant::FromI4(i), window.Put()) >= 0 && window) window->get_WindowType(&type);
    types.push_back(type);
  }
  return types;
}

TEST_F(StudyRun, ResultsAndPlotsAlongContoursOpenInTheMainProgram) {
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem(base_)) << Shown(doc);
  CLProblem base(&doc);
  EXPECT_FALSE(base.ViewResults(kNoTime)) << "the example is not solved yet";
  EXPECT_EQ(Shown(doc), FormatResString(149, base.GetDisplayName(true, 0).c_str()));
  ASSERT_EQ(base.Solve(nullptr, "base"), 0) << Shown(doc);
  ASSERT_TRUE(base.ViewResults(kNoTime)) << Shown(doc);
  EXPECT_EQ(ResultWindowTypes(base), (std::vector<std::int32_t>{3}));

  // Along a label's edges: a table (5) beside the freshly opened field window (3).
  ASSERT_TRUE(base.ShowContourResults("Inner conductor", true, kNoTime)) << Shown(doc);
  EXPECT_EQ(ResultWindowTypes(base), (std::vector<std::int32_t>{3, 5}));
  // Along a study contour of one part, closed: an XY plot (4); the results reopen first.
  CLContour ring;
  ring.actions = {CLContourAction(kContourAdd, CLLabel("Inner conductor", 2, kDataLabel)),
                  CLContourAction(kContourClose, CLLabel())};
  doc.contours.push_back(ring);
  ASSERT_TRUE(base.ShowContourResults(ring.GetName(), false, kNoTime)) << Shown(doc);
  EXPECT_EQ(ResultWindowTypes(base), (std::vector<std::int32_t>{3, 4}));
  ComPtr<Autoplex::IResult> result;
  ASSERT_EQ(base.Problem()->get_Result(result.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Contour> built = BuildInResults(ring, result.Get());
  double length = 0;
  ASSERT_EQ(built->get_Length(&length), kv::com::S_OK);
  // The inner conductor's circle, 1 mm in radius, in the model's millimetres.
  EXPECT_NEAR(length, 2 * std::numbers::pi, 1e-9);
  // The outline of a ring of dielectric is two disconnected circles: no XY plot, saying why;
  // its table is shown.
  CLContour both;
  both.actions = {CLContourAction(kContourAdd, CLLabel("Polyethylene", 3, kDataLabel))};
  doc.contours.push_back(both);
  EXPECT_FALSE(base.ShowContourResults(both.GetName(), false, kNoTime));
  EXPECT_EQ(Shown(doc), LoadResString(166));
  EXPECT_EQ(ResultWindowTypes(base), (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(base.ShowContourResults(both.GetName(), true, kNoTime)) << Shown(doc);
  EXPECT_EQ(ResultWindowTypes(base), (std::vector<std::int32_t>{3, 5}));
  base.Close();
}

TEST_F(StudyRun, MomentaryValuesOfAnAcProblemAreReadAtTheirPhase) {
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "billet_field"), "");
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem((root_ / "work" / "billet_field.pbm").string())) << Shown(doc);
  CLProblem base(&doc);
  ASSERT_EQ(base.Solve(nullptr, "base"), 0) << Shown(doc);
  AutomationResults results(base.Problem(), {});
  ComPtr<Autoplex::IResult> result;
  ASSERT_EQ(base.Problem()->get_Result(result.Put()), kv::com::S_OK);
  const auto shownPhase = [&] {
    ComPtr<kv::com::IDispatch> made;
    EXPECT_EQ(result->FieldWindow(1, made.Put()), kv::com::S_OK);
    ComPtr<Autoplex::FieldWindow> window;
    if (made) made->QueryInterface(Autoplex::FieldWindow::iid, reinterpret_cast<void**>(window.Put()));
    ComPtr<Autoplex::FieldPicture> picture;
    if (window) {
      EXPECT_EQ(window->get_FieldPicture(picture.Put()), kv::com::S_OK);
    }
    double degrees = -1;
    if (picture) picture->get_Phase(&degrees);
    return degrees;
  };
  for (double phase : {30.0, 135.0}) {
    results.SetPhase(phase);
    EXPECT_NEAR(shownPhase(), phase, 1e-9);
  }
  base.Close();
}

TEST_F(StudyRun, OscillatingAndComplexVectorIntegralsOfAnAcProblemAreRead) {
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "billet_field"), "");
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem((root_ / "work" / "billet_field.pbm").string())) << Shown(doc);
  CLProblem base(&doc);
  ASSERT_EQ(base.Solve(nullptr, "base"), 0) << Shown(doc);
  AutomationResults results(base.Problem(), {});
  GetCurrentProblemKind() = 6;
  // Each integral over (or around) the billet, every component of it.
  auto read = [&](int number, int flags) {
    const CLQuantity* q = GetIntegralQuantity(number, flags);
    std::vector<double> values;
    if (q == nullptr) return values;
    for (int c = 0; c <= q->GetComponentCount(); ++c) {
      if (c == 0 && q->HasNoOwnValue()) {  // a complex vector is read by its parts only
        values.push_back(0);
        continue;
      }
      CLValDescr d;
      d.quantityId = q->MakeValueId(c);
      d.place = CLLabel("Billet", 3, kDataLabel);
      CLResult cell;
      EXPECT_TRUE(d.Evaluate(results, cell)) << number << " " << c;
      EXPECT_FALSE(IsNoValueCode(cell.value)) << number << " " << c << ": " << cell.value;
      values.push_back(cell.value);
    }
    return values;
  };
  // The Joule heat (oscillating): its mean is the example's induced power; peak = mean + oscillation.
  const std::vector<double> joule = read(21, 0x0412);
  ASSERT_EQ(joule.size(), 4u);
  const kv::examples::Example& billet = *std::find_if(kv::examples::Examples().begin(), kv::examples::Examples().end(),
                                                      [](const kv::examples::Example& e) { return e.name == "billet_field"; });
  std::printf("Joule heat: mean %.6g W/m (analytic %.6g), oscillating %.6g\n", joule[1], billet.reference, joule[3]);
  EXPECT_NEAR(joule[1] / billet.reference, 1, billet.tolerance);
  EXPECT_EQ(joule[0], joule[1]);
  EXPECT_NEAR(joule[2], joule[1] + joule[3], 1e-9 * std::abs(joule[2]));
  // The Maxwell force (oscillating vector): the mean's magnitude and angle are those of its X and Y.
  const std::vector<double> force = read(15, 0x040D);
  ASSERT_EQ(force.size(), 6u);
  EXPECT_NEAR(force[1], std::hypot(force[3], force[4]), 1e-9 * (std::abs(force[1]) + 1e-30));
  EXPECT_GE(force[5], 0);
  // The Maxwell torque (oscillating) and the mean flux density (complex vector: its ellipse).
  EXPECT_EQ(read(16, 0x0509).size(), 4u);
  const std::vector<double> flux = read(6, 0x0056);
  ASSERT_EQ(flux.size(), 5u);
  EXPECT_LE(std::abs(flux[4]), 1 + 1e-9) << "the axis ratio";
  EXPECT_GT(std::hypot(flux[1], flux[2]), 0) << "the major semi-axis";
  base.Close();
}

TEST_F(StudyRun, CircuitValuesAreTheElementsResults) {
  // The RL example: a 10 mV step through 1 mOhm and a copper rod of 2 mm radius in an iron sleeve.
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "rl_coil"), "");
  CSADoc doc;
  doc.application = GetMainApp();
  ASSERT_TRUE(doc.SetBaseProblem((root_ / "work" / "rl_coil.pbm").string())) << Shown(doc);
  CLProblem base(&doc);
  ASSERT_EQ(base.Solve(nullptr, "base"), 0) << Shown(doc);
  ComPtr<Autoplex::IResult> result;
  ASSERT_EQ(base.Problem()->AnalyzeResults(), kv::com::S_OK);
  ASSERT_EQ(base.Problem()->get_Result(result.Put()), kv::com::S_OK);
  kv::com::SafeArrayPtr times;
  ASSERT_EQ(result->get_TimeLayers(&times), kv::com::S_OK);
  ASSERT_TRUE(times);
  std::printf("%zu time layers\n", times->ElementCount());
  // The circuit results open in the main program.
  const std::size_t shown = doc.shown.size();
  EXPECT_TRUE(base.ShowCircuitResults(kNoTime)) << Shown(doc);
  EXPECT_EQ(doc.shown.size(), shown);
  AutomationResults results(base.Problem(), {});
  GetCurrentProblemKind() = 7;
  CLValDescr current;
  current.quantityId = GetFieldQuantity(64)->MakeValueId(0);
  current.place = CLLabel("Rod", 0, kCircuitElement);
  CLValDescr voltage = current;
  voltage.quantityId = GetFieldQuantity(65)->MakeValueId(0);
  // I(t) = V / R (1 - exp(-t / tau)), R the series resistor and the rod's, tau = L / R with the
  // inductance of the example's description; within its 2 %. The rod's voltage is what the
  // resistor leaves of the source's (the loop's own balance, tight).
  const double volts = 1e-2, series = 1e-3, mu0 = 4e-7 * std::numbers::pi;
  const double resistance = series + 1 / (5.8e7 * std::numbers::pi * 4e-6);
  const double inductance =
      mu0 / (8 * std::numbers::pi) + mu0 / (2 * std::numbers::pi) * (std::log(1.5) + 1000 * std::log(2.0) + std::log(7.0 / 6));
  const double tau = inductance / resistance;
  for (std::int32_t i : {0, 10, 50, static_cast<std::int32_t>(times->ElementCount()) - 1}) {
    kv::com::Variant t;
    ASSERT_EQ(times->GetElement(std::array{i}, &t), kv::com::S_OK);
    current.timeOrPhase = voltage.timeOrPhase = t.R8();
    CLResult amps, across;
    ASSERT_TRUE(current.Evaluate(results, amps)) << i;
    ASSERT_TRUE(voltage.Evaluate(results, across)) << i;
    const double analytic = volts / resistance * (1 - std::exp(-t.R8() / tau));
    std::printf("t %.6g s: current %.8g A (analytic %.8g), rod's voltage %.8g V\n", t.R8(), amps.value, analytic, across.value);
    EXPECT_NEAR(amps.value / analytic, 1, 0.02) << t.R8();
    EXPECT_EQ(amps.secondValue, kNoSecondValue);
    EXPECT_NEAR(across.value, volts - series * amps.value, 1e-4 * volts) << t.R8();
  }
  // An element the circuit does not have.
  current.place = CLLabel("Capacitor", 0, kCircuitElement);
  CLResult none;
  current.Evaluate(results, none);
  EXPECT_TRUE(IsNoValueCode(none.value)) << none.value;
  base.Close();
}

std::int32_t OpenProblemCount(Autoplex::IApplication* app) {
  ComPtr<Autoplex::Documents> problems;
  EXPECT_EQ(app->get_Problems(problems.Put()), kv::com::S_OK);
  std::int32_t count = -1;
  if (problems) problems->get_Count(&count);
  return count;
}

TEST_F(StudyRun, TheConnectionClosesTheMainProgramsProblemsUnlessToldToKeepThem) {
  SetKeepMainProgramDocuments(true);
  ComPtr<Autoplex::IApplication> app = GetMainApp();
  ASSERT_TRUE(app);
  ComPtr<Autoplex::Documents> problems;
  ASSERT_EQ(app->get_Problems(problems.Put()), kv::com::S_OK);
  ComPtr<Autoplex::IDocument> opened;
  ASSERT_EQ(problems->Open(BString::FromUtf8(base_), opened.Put()), kv::com::S_OK);
  EXPECT_EQ(OpenProblemCount(app.Get()), 1);
  // Connected again with the documents kept (the /U start).
  ReleaseMainApp();
  app = GetMainApp();
  EXPECT_EQ(OpenProblemCount(app.Get()), 1);
  // Dropped as a vanished main program is, the next use connects again and closes them.
  SetKeepMainProgramDocuments(false);
  ShowComError(ComError(static_cast<std::int32_t>(0x800706BAu), "The RPC server is unavailable."));
  app = GetMainApp();
  ASSERT_TRUE(app);
  EXPECT_EQ(OpenProblemCount(app.Get()), 0);
}

TEST_F(StudyRun, AnOptimisationFindsTheInnerRadiusOfATargetCapacitance) {
  // Target: the C' of an inner radius of 1.5 mm, the radius reached by scaling the inner
  // conductor about the axis by a factor between 0.6 and 1.8.
  const double targetRadius = 1.5e-3;
  const double targetEnergy = AnalyticCapacitance(targetRadius, kBasePermittivity) * 1e-12 / 2;
  COPDoc doc;
  ASSERT_NO_FATAL_FAILURE(NewStudy(doc, kCloseTo, targetEnergy));
  CLVariation scale;
  scale.kind = kGeometric;
  scale.geometricKind = kScale;
  scale.third = 1.8;
  scale.sixth = 0.6;
  scale.labels = {CLLabel("Inner conductor", 2, kDataLabel)};
  doc.variations.items = {scale};
  ASSERT_TRUE(doc.RunOptimisation("40")) << Shown(doc);
  ASSERT_GE(doc.problems.size(), 3u);
  EXPECT_EQ(doc.failedProblems, 0);
  // The row of the best value and its factor.
  const CLProblem* best = nullptr;
  for (const CLProblem& p : doc.problems)
    if (p.GetValue(0) == doc.bestValue) best = &p;
  ASSERT_TRUE(best);
  const double factor = best->GetValue(2);  // after the value and the separator
  std::printf("%zu problems, best factor %.5f, C' %.4f pF/m, target %.4f\n", doc.problems.size(), factor,
              CapacitanceOf(doc.bestValue), CapacitanceOf(targetEnergy));
  // Brent's tolerance is 0.001 of the range; the mesh moves the answer by about 0.1 %.
  EXPECT_NEAR(factor * 1e-3, targetRadius, targetRadius * kMeshTolerance + 0.001 * 1.2e-3);
  EXPECT_NEAR(CapacitanceOf(doc.bestValue) / CapacitanceOf(targetEnergy), 1, kMeshTolerance);
  // The best goal is the smallest goal of the rows, and only the best rows reach it.
  const CLValDescr& goal = doc.values.items[0];
  double smallest = goal.GoalValue(doc.problems[0].GetValue(0));
  for (const CLProblem& p : doc.problems) smallest = std::min(smallest, goal.GoalValue(p.GetValue(0)));
  EXPECT_EQ(doc.bestGoal, smallest);
  EXPECT_EQ(goal.GoalValue(doc.bestValue), doc.bestGoal);
  // The base row is the first evaluation; no point left the range.
  EXPECT_EQ(doc.problems[0].step, 0u);
  for (std::size_t i = 1; i < doc.problems.size(); ++i) {
    EXPECT_GE(doc.problems[i].GetValue(2), 0.6);
    EXPECT_LE(doc.problems[i].GetValue(2), 1.8);
  }
}

TEST_F(StudyRun, AToleranceStudyWithAFixedSeedGivesTheMeanAndSpreadOfItsDraws) {
  CTADoc doc;
  ASSERT_NO_FATAL_FAILURE(NewStudy(doc));
  doc.variations.items = {PermittivityWithinTenPercent()};
  doc.random.Seed(2026);
  ASSERT_TRUE(doc.RunTolerance("5")) << Shown(doc);
  ASSERT_EQ(doc.problems.size(), 6u);
  EXPECT_EQ(doc.failedRuns, 0);

  // The same draws: one normal deviate per random problem, a third of it times 10 %.
  RandomSource same(2026);
  std::vector<double> analytic;
  for (int i = 0; i < 5; ++i) {
    const double z = same.Normal() / 3;
    analytic.push_back(AnalyticCapacitance(1e-3, kBasePermittivity * (1 + 0.01 * z * 10)));
  }
  double mean = 0;
  for (double c : analytic) mean += c;
  mean /= 5;
  double squares = 0;
  for (double c : analytic) squares += (c - mean) * (c - mean);
  const double spread = std::sqrt(squares / 4);
  const CLValDescr& d = doc.values.items[0];
  std::printf("mean C' %.4f (analytic %.4f), spread %.5f (analytic %.5f), tolerance %.4g\n", CapacitanceOf(d.average), mean,
              CapacitanceOf(d.standardDeviation), spread, d.tolerance);
  EXPECT_NEAR(CapacitanceOf(d.nominal) / AnalyticCapacitance(1e-3, kBasePermittivity), 1, kMeshTolerance);
  EXPECT_NEAR(CapacitanceOf(d.average) / mean, 1, kMeshTolerance);
  // The mesh's error is nearly the same in every run, so the spread keeps its relative accuracy.
  EXPECT_NEAR(CapacitanceOf(d.standardDeviation) / spread, 1, 0.02);
  EXPECT_EQ(d.failedRuns, 0);
  EXPECT_DOUBLE_EQ(d.upperLimit, d.average + 3 * d.standardDeviation);
  // The statistics are those of the rows themselves.
  double rowMean = 0;
  for (std::size_t r = 1; r < 6; ++r) rowMean += doc.problems[r].GetValue(0);
  EXPECT_DOUBLE_EQ(d.average, rowMean / 5);
  double high = doc.problems[1].GetValue(0);
  for (std::size_t r = 1; r < 6; ++r) high = std::max(high, doc.problems[r].GetValue(0));
  EXPECT_EQ(d.maximum, high);
}

TEST_F(StudyRun, TvlWithSAndAStudyFileGetsItsResultsSavesTheStudyAndEnds) {
  CSADoc doc;
  ASSERT_NO_FATAL_FAILURE(NewStudy(doc));
  int current = 0;
  doc.steps.AddAction(current, Permittivity(3, kSetTo), true);
  const fs::path file = root_ / "work" / "unattended.tvl";
  ASSERT_EQ(SaveStudyFile(doc, file), "");
  doc.application = ComPtr<Autoplex::IApplication>();
  ReleaseMainApp();
  // The program itself, as a script starts it: the windows offscreen, the study run, saved, the
  // table and the log written, the program ended by itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::freopen((root_ / "tvl-output.txt").c_str(), "w", stderr);
    ::execl(TVL_PROGRAM, TVL_PROGRAM, "/S", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    std::string seen;
    for (const auto& e : fs::directory_iterator(root_ / "work")) seen += e.path().filename().string() + " ";
    std::ifstream log(root_ / "work" / "unattended.log");
    std::stringstream logText;
    logText << log.rdbuf();
    std::ifstream out(root_ / "tvl-output.txt");
    std::stringstream outText;
    outText << out.rdbuf();
    FAIL() << "TVL /S did not end by itself; the work folder: " << seen << "; its log: " << logText.str() << "; its output: " << outText.str();
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(root_ / "work" / "unattended.log"));
  EXPECT_EQ(fs::file_size(root_ / "work" / "unattended.log"), 0u);
  const Table table = ReadTable(root_ / "work" / "unattended.txt");
  EXPECT_EQ(table.header, "Step\tStored energy\t\r");
  const double expected[] = {AnalyticCapacitance(1e-3, kBasePermittivity), AnalyticCapacitance(1e-3, 3)};
  ASSERT_EQ(table.rows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(table.rows[i].first, std::to_string(i));
    EXPECT_NEAR(CapacitanceOf(table.rows[i].second) / expected[i], 1, kMeshTolerance) << i;
  }
  std::string error;
  std::unique_ptr<CTVLDoc> saved = OpenStudyFile(file, error);
  ASSERT_TRUE(saved) << error;
  ASSERT_EQ(saved->problems.size(), 2u);
  EXPECT_NEAR(CapacitanceOf(saved->problems[1].results.at(0).value) / expected[1], 1, kMeshTolerance);
}

TEST_F(StudyRun, AGeneratedProblemsDataIsNeverStampedAheadOfTheClock) {
  // Three data steps in quick succession: each problem's data is a copy of the one made just
  // before, changed within the second the copy was saved. A stamp ahead of the clock would make
  // the results of a solve in that second older than the data for good.
  CSADoc doc;
  ASSERT_NO_FATAL_FAILURE(NewStudy(doc));
  int current = 0;
  doc.steps.AddAction(current, Permittivity(3, kSetTo), true);
  doc.steps.AddAction(current, Permittivity(1, kIncreaseBy), true);
  doc.steps.AddAction(current, Permittivity(1, kIncreaseBy), true);
  ASSERT_TRUE(doc.GenerateProblems(nullptr, nullptr)) << Shown(doc);
  ASSERT_EQ(doc.problems.size(), 4u);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  for (std::size_t i = 1; i < doc.problems.size(); ++i) {
    const std::optional<ProblemProps> props = ReadProblemPropsFromFile(doc.problems[i].GetProblemFileName(), nullptr);
    ASSERT_TRUE(props) << i;
    const std::uint32_t stamp = kv::archive::ReadArchiveTimeStamp(props->GetDataPath().c_str());
    ASSERT_NE(stamp, 0u) << i;
    EXPECT_LE(static_cast<std::int64_t>(stamp), now) << i;
  }
}

TEST_F(StudyRun, ASerialStudyInBatchesReadsTheSameValues) {
  std::vector<std::vector<double>> values;
  for (int threads : {0, 3}) {
    CSADoc doc;
    ASSERT_NO_FATAL_FAILURE(NewStudy(doc));
    int current = 0;
    doc.steps.AddAction(current, Permittivity(3, kSetTo), true);
    doc.steps.AddAction(current, ScaleInner(1.2), true);
    doc.steps.AddAction(current, Permittivity(1, kIncreaseBy), true);
    doc.threads = threads;
    ASSERT_TRUE(doc.GetResults()) << Shown(doc);
    ASSERT_EQ(doc.problems.size(), 4u);
    values.emplace_back();
    for (const CLProblem& p : doc.problems) values.back().push_back(p.GetValue(0));
    EXPECT_EQ(doc.CountProblemsWithMessages(), 0) << threads;
  }
  EXPECT_EQ(values[1], values[0]);
  EXPECT_NEAR(CapacitanceOf(values[0][3]) / AnalyticCapacitance(1.2e-3, 4), 1, kMeshTolerance);
}

/// A progress window that keeps its texts.
struct RecordingProgress : tvl::Progress {
  void SetText(const std::string& text) override { texts.push_back(text); }
  void SetRange(int lower, int upper, int) override { range = {lower, upper}; }
  void StepIt() override { ++steps; }
  std::vector<std::string> texts;
  std::pair<int, int> range{0, 100};  // the window's own range until a run sets one
  int steps = 0;
};

TEST_F(StudyRun, AToleranceStudyInBatchesGivesTheSameStatisticsAsOneAtATime) {
  std::vector<double> averages, spreads;
  for (int threads : {0, 2}) {
    CTADoc doc;
    ASSERT_NO_FATAL_FAILURE(NewStudy(doc));
    doc.variations.items = {PermittivityWithinTenPercent()};
    doc.random.Seed(99);
    doc.threads = threads;
    RecordingProgress progress;
    ASSERT_TRUE(doc.RunTolerance("3", &progress)) << Shown(doc);
    ASSERT_EQ(doc.problems.size(), 4u) << threads;
    EXPECT_EQ(doc.failedRuns, 0);
    EXPECT_EQ(doc.values.items[0].failedRuns, 0);
    averages.push_back(doc.values.items[0].average);
    spreads.push_back(doc.values.items[0].standardDeviation);
    // Batches name each problem alone as they generate it.
    const bool batchTexts = std::find(progress.texts.begin(), progress.texts.end(), "Generating problem 2") != progress.texts.end();
    EXPECT_EQ(batchTexts, threads > 0) << threads;
    // The bar spans the run's steps, four for each of the four rows: it never passes 100 %.
    EXPECT_EQ(progress.range, std::make_pair(0, 16)) << threads;
    EXPECT_LE(progress.steps, progress.range.second) << threads;
    if (threads == 0) {
      EXPECT_EQ(progress.steps, progress.range.second);
    }
  }
  EXPECT_DOUBLE_EQ(averages[1], averages[0]);
  EXPECT_DOUBLE_EQ(spreads[1], spreads[0]);
}

}  // namespace
}  // namespace tvl_test
