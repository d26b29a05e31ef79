// The variation model against the real main program, started as an automation server by the
// runtime (KelvaneFennic -Automation on an offscreen display): a serial study of the coaxial
// capacitor that varies the permittivity of the inner dielectric and the inner radius makes
// its problems in the study's folder, solves them through the solving queue, collects C' from
// the results and compares each with the analytic value; a problem that cannot be solved is
// recorded with its code while the study goes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <thread>

#include "automation/server/automation_server.h"
#include "automation/testing/remote_sandbox.h"
#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "platform/com/core/module.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "automation/idl/labels.h"
#include "variation/model/data_file_labels.h"
#include "variation/model/generated_problem.h"
#include "variation/model/label_tree.h"
#include "variation/model/main_program.h"
#include "variation/model/results_file_source.h"
#include "variation/model/steps.h"
#include "variation/tests/fakes.h"
#include "platform/base/io/atomic_file.h"
#include "problem/file/problem_file.h"
#include "problem/props/problem_props.h"

namespace tvl_test {
namespace {

namespace fs = std::filesystem;
using namespace tvl;

/// C' of the coaxial capacitor (pF/m) for an inner radius r1 and inner permittivity eps1.
double AnalyticCapacitance(double r1, double eps1) {
  const double r2 = 3e-3, r3 = 5e-3, eps2 = 2.1;
  return 2 * std::numbers::pi * kv::physics::kEpsilon0 / (std::log(r2 / r1) / eps1 + std::log(r3 / r2) / eps2) * 1e12;
}

class SerialStudy : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kvv", "KvVariationTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
    ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
  }

  void TearDown() override {
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (document_.application) document_.application->Quit();
    document_.application = {};
    sandbox_.Stop(server);
  }

  fs::path root_;
  StudyDocument document_;
  kv::automation::testing::RemoteSandbox sandbox_;
};

CLAction SetPermittivity(double relative) {
  CLAction a;
  a.kind = kPropertyChange;
  a.propertyId = MakePropertyId(5, 1);
  a.operation = kSetTo;
  a.value = relative;
  a.labels = {CLLabel("Polyethylene", 3, kDataLabel)};
  a.GetDescription();
  return a;
}

CLAction ScaleInnerConductor(double factor) {
  CLAction a;
  a.kind = kGeometric;
  a.geometricKind = kScale;
  a.angleOrFactor = factor;
  a.labels = {CLLabel("Inner conductor", 2, kDataLabel)};
  a.GetDescription();
  return a;
}

TEST_F(SerialStudy, GeneratesSolvesAndCollectsTheCapacitanceOfEachStep) {
  document_.application = ConnectMainProgram();
  ASSERT_TRUE(document_.application);
  EXPECT_GE(MainAppVersion(), kVersion54);
  document_.basePath = (root_ / "work" / "coaxial_capacitor.pbm").string();
  document_.configuredFolder = (root_ / "work" / "study").string();
  // C' = 2 W / U^2 from the stored energy over both dielectrics (U = 1 V): a study contour.
  CLContour dielectrics;
  dielectrics.actions = {{kContourAdd, CLLabel("Polyethylene", 3, 0)}, {kContourAdd, CLLabel("PTFE", 3, 0)}};
  document_.contours = {dielectrics};
  ASSERT_EQ(dielectrics.GetName(), "Polyethylene+PTFE");
  CLValDescr energy;
  GetCurrentProblemKind() = 0;
  energy.quantityId = GetIntegralQuantity(12, 0x12)->MakeValueId(0);
  energy.onCompoundContour = true;
  energy.contourNumber = 0;
  energy.place = CLLabel(dielectrics.GetName(), 0, kStudyContour);
  energy.name = "Stored energy";
  document_.values.Add(energy, kSerialStudy);

  // Three steps: permittivity 3, increased by 1 to 4, then the inner radius 1.2 mm.
  CLStepList steps;
  int current = 0;
  steps.AddAction(current, SetPermittivity(3), true);
  CLAction increase = SetPermittivity(1);
  increase.operation = kIncreaseBy;
  increase.GetDescription();
  EXPECT_EQ(increase.text, "Increase Electric permittivity X for Polyethylene by 1");
  steps.AddAction(current, increase, true);
  steps.AddAction(current, ScaleInnerConductor(1.2), true);
  ASSERT_EQ(steps.steps.size(), 3u);

  CLProblem record(&document_);
  ASSERT_TRUE(record.Open(true, true)) << (document_.shown.empty() ? "" : document_.shown.back());
  std::vector<CLProblem> generated;
  for (const CLStep& step : steps.steps) {
    ASSERT_TRUE(record.CreateNext(false)) << (document_.shown.empty() ? "" : document_.shown.back());
    EXPECT_TRUE(step.Apply([&](const CLAction& a) { return record.ApplyAction(a); }))
        << step.Text() << ": " << (document_.shown.empty() ? "" : document_.shown.back());
    record.ClearChangedFlags();
    for (const CLAction& a : step.actions) record.MarkChanged(a);
    ASSERT_TRUE(record.SaveChanged());
    generated.push_back(record);
    generated.back().row = static_cast<int>(generated.size()) - 1;
    // The next step starts from this problem.
    ASSERT_TRUE(record.Open(true, false)) << (document_.shown.empty() ? "" : document_.shown.back());
  }
  record.Close();

  // The files of each problem are named by its number inside the study's folder.
  const fs::path study = root_ / "work" / "study";
  for (const char* file : {"1.pbm", "1.des", "2.pbm", "2.des", "3.pbm", "3.des", "3.mod"})
    EXPECT_TRUE(fs::exists(study / file)) << file;
  // Only the geometric step has a model of its own; the others share the base model.
  EXPECT_FALSE(fs::exists(study / "1.mod"));
  ASSERT_EQ(document_.generated.size(), 3u);
  EXPECT_EQ(fs::path(document_.generated[0].problem).filename(), "1.pbm");
  EXPECT_EQ(generated[2].GetDisplayName(true, 1), "Problem 3");
  EXPECT_EQ(generated[2].GetRowText(), "3");

  // A fourth problem whose model is gone cannot be solved; the study records it and goes on.
  CLProblem broken = generated[1];
  broken.step = 4;
  fs::copy_file(study / "2.pbm", study / "4.pbm");
  {
    std::string error;
    std::optional<ProblemProps> props = ReadProblemPropsFromFile((study / "4.pbm").string(), &error);
    ASSERT_TRUE(props) << error;
    props->pathName = (study / "4.pbm").string();
    props->files[kModelSlot] = (study / "missing.mod").string();
    fs::copy_file(study / "2.des", study / "4.des");
    props->files[kDataSlot] = (study / "4.des").string();
    kv::base::AtomicSaveFile file(props->pathName);
    WriteProblemFile(file, *props);
    file.Commit();
  }
  EXPECT_EQ(broken.Solve(nullptr, "Problem 4"), 1);
  broken.AddMessage(document_.shown.empty() ? "?" : document_.shown.back());
  EXPECT_TRUE(broken.hasErrors);
  EXPECT_NE(broken.messagesOneLine.find("issing.mod"), std::string::npos) << broken.messagesOneLine;
  EXPECT_TRUE(document_.generatedMissing);

  // Solving through the queue: linked problems first (none here), then every problem at once.
  CLSolvingQueue queue;
  queue.pollMilliseconds = 50;
  for (CLProblem& p : generated) {
    p.PrepareMesh(nullptr);
    ASSERT_NE(p.Problem(), nullptr);
    EXPECT_FALSE(p.solved);
    queue.AddLinkedProblems(p);
  }
  EXPECT_TRUE(queue.Items().empty());
  for (CLProblem& p : generated) queue.AddProblem(p);
  ASSERT_EQ(queue.Items().size(), 3u);
  EXPECT_EQ(queue.Items()[0].name, "Problem 1");
  queue.SolveAll();

  const double expected[] = {AnalyticCapacitance(1e-3, 3), AnalyticCapacitance(1e-3, 4), AnalyticCapacitance(1.2e-3, 4)};
  for (std::size_t i = 0; i < generated.size(); ++i) {
    kv::com::VariantBool solved = 0;
    ASSERT_EQ(generated[i].Problem()->get_Solved(&solved), kv::com::S_OK);
    ASSERT_TRUE(solved) << i;
  }
  for (std::size_t i = 0; i < generated.size(); ++i) {
    CLProblem& p = generated[i];
    ASSERT_TRUE(p.CollectResults(document_.values));
    ASSERT_EQ(p.results.size(), 1u);
    const double capacitance = 2 * p.GetValue(0) * 1e12;  // U = 1 V, per metre of depth
    std::printf("problem %s: C' %.4f pF/m, analytic %.4f\n", p.GetRowText().c_str(), capacitance, expected[i]);
    EXPECT_NEAR(capacitance / expected[i], 1, 0.005) << "problem " << p.GetRowText() << ": " << capacitance << " pF/m";
    EXPECT_EQ(p.FormatValue(-1), p.GetRowText());
  }
  // The steps changed what they said: the permittivity of step 2 is 4 in its own data file.
  EXPECT_GT(generated[1].GetValue(0), generated[0].GetValue(0));
  queue.CloseAll();
}

TEST_F(SerialStudy, AToleranceSampleAddsItsDrawToTheBaseValue) {
  document_.application = ConnectMainProgram();
  ASSERT_TRUE(document_.application);
  document_.basePath = (root_ / "work" / "coaxial_capacitor.pbm").string();
  document_.configuredFolder = (root_ / "work" / "tolerance").string();
  document_.mode = kToleranceStudy;
  document_.random.Seed(17);
  CLVariationList variations;
  CLVariation v;
  v.kind = kPropertyChange;
  v.propertyId = MakePropertyId(5, 1);
  v.maximum = 10;
  v.percent = true;
  v.labels = {CLLabel("Polyethylene", 3, kDataLabel)};
  variations.items = {v};
  CLProblem record(&document_);
  ASSERT_TRUE(record.GenerateSample(variations)) << (document_.shown.empty() ? "" : document_.shown.back());
  RandomSource same(17);
  const double a = same.Normal() / 3;
  ASSERT_EQ(record.changes.size(), 1u);
  // The data file holds the permittivity as a float.
  EXPECT_NEAR(record.changes[0].baseValue, 2.25, 1e-6);
  EXPECT_NEAR(record.changes[0].propertyValue, record.changes[0].baseValue * 0.01 * a * 10, 1e-15);
  EXPECT_TRUE(record.dataChanged);
  record.Close();
  // The generated data file holds the base value plus the draw; the base file is untouched.
  DataFileLabels generated(0, root_ / "work" / "tolerance" / "1.des");
  std::unique_ptr<LabelObject> label = generated.Find(3, "Polyethylene");
  ASSERT_TRUE(label);
  EXPECT_NEAR(label->GetContent()->Get("PermittivityX", false), 2.25 * (1 + 0.01 * a * 10), 1e-5);
  EXPECT_NEAR(label->GetContent()->Get("PermittivityY", false), 2.25 * (1 + 0.01 * a * 10), 1e-5);
  DataFileLabels base(0, root_ / "work" / "coaxial_capacitor.des");
  EXPECT_NEAR(base.Find(3, "Polyethylene")->GetContent()->Get("PermittivityX", false), 2.25, 1e-6);
  // A label the data file lacks is refused with its message and changes nothing.
  CLProblem other(&document_);
  CLVariationList unknown;
  CLVariation w = v;
  w.percent = false;
  w.labels = {CLLabel("Nylon", 3, kDataLabel)};
  unknown.items = {w};
  EXPECT_FALSE(other.GenerateSample(unknown));
  EXPECT_EQ(document_.shown.back(), "Cannot set property.\n\nUnknown label Nylon");
  other.Close();
}

TEST_F(SerialStudy, TheQueueSolvesLinkedProblemsFirst) {
  for (const char* name : {"billet_field", "billet_heating"})
    ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, name), "");
  document_.application = ConnectMainProgram();
  ASSERT_TRUE(document_.application);
  document_.basePath = (root_ / "work" / "billet_heating.pbm").string();
  CLProblem heating(&document_);
  ASSERT_TRUE(heating.Open(true, true));
  CLSolvingQueue queue;
  queue.pollMilliseconds = 50;
  queue.AddLinkedProblems(heating);
  ASSERT_EQ(queue.Items().size(), 1u);
  EXPECT_EQ(queue.Items()[0].name, "problem billet_field");
  queue.SolveAll();
  queue.CloseAll();
  queue.RemoveAll();
  EXPECT_TRUE(fs::exists(root_ / "work" / "billet_field.res"));
  // Now solved, the linked problem is opened, closed again and not queued.
  queue.AddLinkedProblems(heating);
  EXPECT_TRUE(queue.Items().empty());
  queue.AddProblem(heating);
  queue.SolveAll();
  kv::com::VariantBool solved = 0;
  ASSERT_EQ(heating.Problem()->get_Solved(&solved), kv::com::S_OK);
  EXPECT_TRUE(solved);
  queue.CloseAll();
}

TEST_F(SerialStudy, AGeometricStepTakesItsLinkedProblemsOntoItsOwnModel) {
  // The heating problem imports the losses of the AC problem on the same model file.
  for (const char* name : {"billet_field", "billet_heating"})
    ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, name), "");
  document_.application = ConnectMainProgram();
  ASSERT_TRUE(document_.application);
  document_.basePath = (root_ / "work" / "billet_heating.pbm").string();
  document_.configuredFolder = (root_ / "work" / "linked").string();
  CLProblem record(&document_);
  ASSERT_TRUE(record.Open(true, true)) << (document_.shown.empty() ? "" : document_.shown.back());
  ASSERT_TRUE(record.CreateNext(false)) << (document_.shown.empty() ? "" : document_.shown.back());
  CLAction scale;
  scale.kind = kGeometric;
  scale.geometricKind = kScale;
  scale.angleOrFactor = 1.02;
  scale.labels = {CLLabel("Right inductor", 2, kDataLabel)};
  scale.GetDescription();
  ASSERT_TRUE(record.ApplyAction(scale)) << (document_.shown.empty() ? "" : document_.shown.back());
  record.ClearChangedFlags();
  record.MarkChanged(scale);
  ASSERT_TRUE(record.SaveChanged());

  const fs::path study = fs::absolute(root_ / "work" / "linked");
  const auto props = [](const fs::path& file) {
    std::string error;
    std::optional<ProblemProps> read = ReadProblemPropsFromFile(file.string(), &error);
    EXPECT_TRUE(read) << error;
    return read.value_or(ProblemProps());
  };
  const ProblemProps generated = props(study / "1.pbm");
  ASSERT_EQ(generated.linkCount, 1);
  EXPECT_TRUE(SameFileName(generated.GetLinkPath(0), (study / "1_L1.pbm").string())) << generated.GetLinkPath(0);
  EXPECT_TRUE(SameFileName(generated.GetModelPath(), (study / "1.mod").string())) << generated.GetModelPath();
  // The copy of the AC problem solves on the new model and keeps its own data.
  const ProblemProps linked = props(study / "1_L1.pbm");
  EXPECT_TRUE(SameFileName(linked.GetModelPath(), (study / "1.mod").string())) << linked.GetModelPath();
  EXPECT_TRUE(SameFileName(linked.GetDataPath(), fs::absolute(root_ / "work" / "billet_field.dhe").string()))
      << linked.GetDataPath();
  EXPECT_EQ(linked.kind, props(root_ / "work" / "billet_field.pbm").kind);
  // The base problems are untouched, and the study will clean the copy with its own files.
  EXPECT_TRUE(SameFileName(props(root_ / "work" / "billet_heating.pbm").GetLinkPath(0),
                           fs::absolute(root_ / "work" / "billet_field.pbm").string()));
  bool listed = false;
  for (const GeneratedFiles& f : document_.generated) listed = listed || SameFileName(f.problem, (study / "1_L1.pbm").string());
  EXPECT_TRUE(listed);

  // Solved through the queue: the copy first, then the heating on the scaled billet.
  ASSERT_TRUE(record.Open(true, false));
  record.PrepareMesh(nullptr);
  CLSolvingQueue queue;
  queue.pollMilliseconds = 50;
  queue.AddLinkedProblems(record);
  ASSERT_EQ(queue.Items().size(), 1u);
  queue.SolveAll();
  queue.CloseAll();
  queue.RemoveAll();
  EXPECT_TRUE(fs::exists(study / "1_L1.res"));
  queue.AddProblem(record);
  queue.SolveAll();
  kv::com::VariantBool solved = 0;
  ASSERT_EQ(record.Problem()->get_Solved(&solved), kv::com::S_OK);
  EXPECT_TRUE(solved) << queue.Items()[0].finalText;
  queue.CloseAll();
}

TEST_F(SerialStudy, AtMostTwoShapesAreMarkedAndAMarkedOneIsLeftAlone) {
  document_.application = ConnectMainProgram();
  ASSERT_TRUE(document_.application);
  document_.basePath = (root_ / "work" / "coaxial_capacitor.pbm").string();
  CLProblem record(&document_);
  ASSERT_TRUE(record.Open(true, true)) << (document_.shown.empty() ? "" : document_.shown.back());
  ComPtr<Autoplex::IModel> model;
  ASSERT_EQ(record.Problem()->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), kv::com::S_OK);
  ComPtr<Autoplex::ShapeRange> vertices;
  ASSERT_EQ(shapes->get_Vertices(vertices.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(vertices->get_Count(&count), kv::com::S_OK);
  ASSERT_GE(count, 3);
  std::vector<ComPtr<Autoplex::Shape>> shape;
  for (std::int32_t i = 1; i <= 3; ++i) {
    ComPtr<kv::com::IDispatch> item;
    ASSERT_EQ(vertices->get_Item(kv::com::Variant::FromI4(i), item.Put()), kv::com::S_OK);
    ComPtr<Autoplex::Shape> one;
    if (item) item->QueryInterface(Autoplex::Shape::iid, reinterpret_cast<void**>(one.Put()));
    shape.push_back(one);
    ASSERT_TRUE(shape.back());
  }
  const auto flagsOf = [](Autoplex::Shape* s) {
    std::int32_t flags = -1;
    EXPECT_EQ(s->get_Flags(&flags), kv::com::S_OK);
    return flags;
  };
  ComPtr<Autoplex::Shape> marked[2];
  int marks = 0;
  MarkShape(shape[0].Get(), marked, marks);
  MarkShape(shape[0].Get(), marked, marks);  // already marked: no second place
  EXPECT_EQ(marks, 1);
  MarkShape(shape[1].Get(), marked, marks);
  MarkShape(shape[2].Get(), marked, marks);  // the third stays unmarked
  EXPECT_EQ(marks, 2);
  EXPECT_EQ(flagsOf(shape[0].Get()), 56);
  EXPECT_EQ(flagsOf(shape[1].Get()), 57);
  EXPECT_NE(flagsOf(shape[2].Get()), 56);
  EXPECT_NE(flagsOf(shape[2].Get()), 57);
  EXPECT_EQ(marked[0].Get(), shape[0].Get());
  EXPECT_EQ(marked[1].Get(), shape[1].Get());
  for (ComPtr<Autoplex::Shape>& m : marked) m->put_Flags(0);
  record.Close();
}

TEST_F(SerialStudy, TheLabelTreeListsTheLabelsTheGeometryCarries) {
  document_.application = ConnectMainProgram();
  ASSERT_TRUE(document_.application);
  document_.basePath = (root_ / "work" / "coaxial_capacitor.pbm").string();
  CLProblem base(&document_);
  ASSERT_TRUE(base.Open(true, true));
  // PTFE's data cleared: the label reports itself empty.
  {
    kv::com::ComPtr<Autoplex::Labels> blocks;
    ASSERT_EQ(base.Problem()->get_Labels(3, blocks.Put()), kv::com::S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(blocks->get_Count(&count), kv::com::S_OK);
    bool cleared = false;
    for (std::int32_t i = 1; i <= count; ++i) {
      kv::com::ComPtr<Autoplex::Label> label;
      ASSERT_EQ(blocks->get_Item(kv::com::Variant::FromI4(i), label.Put()), kv::com::S_OK);
      kv::com::BString name;
      ASSERT_EQ(label->get_Name(&name), kv::com::S_OK);
      if (FromBString(name) != "PTFE") continue;
      kv::com::ComPtr<kv::com::IDispatch> content;
      ASSERT_EQ(label->get_Content(content.Put()), kv::com::S_OK);
      kv::com::ComPtr<Autoplex::LabelBlock> block;
      ASSERT_GE(content->QueryInterface(Autoplex::LabelBlock::iid, reinterpret_cast<void**>(block.Put())), 0);
      ASSERT_EQ(block->Clear(), kv::com::S_OK);
      ASSERT_EQ(label->put_Content(content.Get()), kv::com::S_OK);
      cleared = true;
    }
    ASSERT_TRUE(cleared);
  }
  RecordingTree tree;
  CLabelTree labels(tree);
  labels.SetProblem(&base);
  labels.AddProblemProperties();
  labels.AddLabels(-1, true);
  labels.AddCircuitElements(false);
  std::vector<std::string> rows;
  for (const RecordedItem& i : tree.items)
    rows.push_back((i.parent == TreeSink::kRoot ? "" : "  ") + i.text + " " + std::to_string(i.data) + " " + std::to_string(i.image));
  EXPECT_EQ(rows, (std::vector<std::string>{"General 0 0", "  Problem Properties 10 12", "Block Labels 0 0", "  PTFE 622 4",
                                            "  Polyethylene 620 2", "Edge Labels 0 0", "  Inner conductor 420 5",
                                            "  Outer shield 420 5", "Vertex Labels 0 0", "  None defined 0 8"}));
  const TreeSink::Item ptfe = labels.SelectItemByText("PTFE");
  ASSERT_NE(ptfe, 0);
  EXPECT_EQ(labels.SelectItemByText("Nothing"), 0);
  // A root among the selected items is passed over; the label's shapes are selected.
  ASSERT_TRUE(labels.SelectLabelsInModel({labels.Entries()[2].item, ptfe}));
  kv::com::ComPtr<Autoplex::IModel> model;
  ASSERT_EQ(base.Problem()->get_Model(model.Put()), kv::com::S_OK);
  kv::com::ComPtr<Autoplex::ShapeRange> selection;
  ASSERT_EQ(model->get_Selection(selection.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  selection->get_Count(&count);
  EXPECT_GE(count, 1);
  base.Close();
}

}  // namespace
}  // namespace tvl_test
