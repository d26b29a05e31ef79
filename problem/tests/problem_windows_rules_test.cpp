// The rules behind the problem's windows, headless: the tree's nodes and commands, the ranges
// and forced moves of the property sheet, new-problem names, and what ApplyProps does to results.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include "platform/base/res/resource_module.h"
#include "problem/sheet/problem_sheet_rules.h"
#include "problem/status/results_status.h"
#include "problem/tests/problem_fixture.h"
#include "problem/tree/problem_tree.h"
#include "res/kelvane.h"

namespace {

using namespace problem_testing;
using namespace ProblemTree;
using namespace kv::res::kelvane;
namespace fs = std::filesystem;

class ProblemWindowsRulesTest : public ProblemTest {
protected:
  // Returns the first match, and a negative slot accepts any. The pointer refers into the given
  // node, so it is valid only while that tree lives and is not assigned again.
  const Node* Child(const Node& node, NodeKind kind, int slot = -1) {
    for (const Node& child : node.children)
      if (child.kind == kind && (slot < 0 || child.slot == slot)) return &child;
    return nullptr;
  }
  // A problem with up-to-date results.
  CProblemDoc* Solved(const std::string& name, int kind) {
    // The stamps are ordered model 1000, problem 1500, results 2000. A test can then make the
    // results stale by moving the problem past 2000.
    WriteStampedFile(folder / "model.mod", 1000);
    WriteStampedFile((folder / name).replace_extension(".res"), 2000, "RS");
    CProblemDoc* doc = NewProblem(name, kind);
    doc->timeStamp = 1500;
    std::string text;
    EXPECT_EQ(CheckResultsStatus(*doc, &text), 0) << text;
    return doc;
  }
};

TEST_F(ProblemWindowsRulesTest, FileNodesByKindAndMissingFilesShowAsMissing) {
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* heat = NewProblem("heat.pbm", 2);
  heat->files[kDataSlot] = (folder / "heat.dht").string();
  Node tree = Build(*heat);
  // Kind 2 shows three file nodes: model, data and library. The circuit node appears only for
  // kinds that can have one, such as kind 6 below.
  EXPECT_EQ(std::count_if(tree.children.begin(), tree.children.end(), [](const Node& n) { return n.kind == NodeKind::File; }), 3);
  const Node* model = Child(tree, NodeKind::File, kModelSlot);
  const Node* data = Child(tree, NodeKind::File, kDataSlot);
  ASSERT_TRUE(model && data);
  EXPECT_FALSE(model->missing);
  EXPECT_EQ(model->text, "Model: model.mod");
  // The slot holds a name, but heat.dht was never written, which is different from a slot with no
  // name at all.
  EXPECT_TRUE(data->missing) << "named but absent";
  EXPECT_EQ(data->text, "Data: heat.dht (missing)");
  EXPECT_EQ(data->image, kImageMissing);
  EXPECT_EQ(Child(tree, NodeKind::File, kLibrarySlot)->text, "Library data: (not set)");
  // Command 0 means that activating the node does nothing.
  EXPECT_EQ(OpenCommandOf(*Child(tree, NodeKind::File, kLibrarySlot)), 0u) << "nothing to open";
  EXPECT_EQ(OpenCommandOf(*model), ProblemCommands::kOpenStoredFirst);
  EXPECT_EQ(OpenCommandOf(tree), ProblemCommands::kProperties);

  fs::remove(folder / "model.mod");
  // The tree is a snapshot of the disk, so it has to be built again after the file is gone. The
  // assignment also ends the life of the nodes that model and data pointed to, which is why the
  // model node is looked up afresh.
  tree = Build(*heat);
  EXPECT_TRUE(Child(tree, NodeKind::File, kModelSlot)->missing);

  CProblemDoc* ac = NewProblem("ac.pbm", 6);
  tree = Build(*ac);
  EXPECT_EQ(Child(tree, NodeKind::File, kCircuitSlot)->text, "Circuit: (not set)");
  EXPECT_FALSE(IsCommandEnabled(*ac, nullptr, ProblemCommands::kOpenCircuit));
  // Opening depends on the slot having a name, not on the file: model.mod was deleted above and
  // the command stays enabled. The commands for stored files run on from the first one, so adding
  // 1 gives the data file.
  EXPECT_TRUE(IsCommandEnabled(*ac, nullptr, ProblemCommands::kOpenStoredFirst));
  EXPECT_FALSE(IsCommandEnabled(*ac, nullptr, ProblemCommands::kOpenStoredFirst + 1)) << "no data named";
}

TEST_F(ProblemWindowsRulesTest, AnEmptyLabelListShowsThePlaceholderAlone) {
  WriteStampedFile(folder / "model.mod", 1000);
  WriteStampedFile(folder / "data.dms", 1000);
  FakeModel* model = NewModel("model.mod");
  // The model uses the block label coil, while the data file registered next holds no labels. The
  // label is therefore undefined and shows up under blocks.
  model->labelNames[0] = {"coil"};
  labelFiles[folder / "data.dms"] = std::make_shared<FakeLabels>();
  CProblemDoc* magnetic = NewProblem("m.pbm", 1);
  magnetic->files[kDataSlot] = folder / "data.dms";
  magnetic->AttachModelDocument(model);
  const Node tree = Build(*magnetic);
  const Node* data = Child(tree, NodeKind::File, kDataSlot);
  ASSERT_NE(data, nullptr);
  // One head per label list, in the order blocks, edges, vertices.
  ASSERT_EQ(data->children.size(), 3u);
  // Blocks: the model's undefined label, no placeholder; edges and vertices: the placeholder.
  const Node& blocks = data->children[0];
  ASSERT_EQ(blocks.children.size(), 1u);
  EXPECT_EQ(blocks.children[0].kind, NodeKind::VoidLabel);
  EXPECT_FALSE(NeedsPlaceholder(blocks));
  for (int list : {1, 2}) {
    const Node& head = data->children[static_cast<std::size_t>(list)];
    ASSERT_EQ(head.children.size(), 1u) << list;
    const Node& placeholder = head.children[0];
    EXPECT_EQ(placeholder.kind, NodeKind::Placeholder);
    EXPECT_EQ(placeholder.text, kv::base::LoadResString(3036));
    EXPECT_EQ(placeholder.list, list);
    EXPECT_EQ(placeholder.set, 0);
    // NeedsPlaceholder counts labels only. If the placeholder itself counted, a head that already
    // has one would seem filled.
    EXPECT_TRUE(NeedsPlaceholder(head)) << "a placeholder is no label";
  }
}

TEST_F(ProblemWindowsRulesTest, LinksGroupByTypeInAscendingOrder) {
  CProblemDoc* stress = NewProblem("stress.pbm", 4);
  Node tree = Build(*stress);
  const Node* links = Child(tree, NodeKind::Links);
  ASSERT_TRUE(links);
  ASSERT_EQ(links->children.size(), 1u);
  // An empty link list still shows one node, so the Links node is never without children.
  EXPECT_EQ(links->children[0].kind, NodeKind::NoLinks);
  EXPECT_EQ(links->children[0].text, "No links");

  ProblemLink temperature, electric, electric2;
  ASSERT_TRUE(temperature.SetType(2, 2));
  ASSERT_TRUE(electric.SetType(0, 0));
  ASSERT_TRUE(electric2.SetType(0, 0));
  temperature.file = (folder / "t.pbm").string();
  electric.file = (folder / "e.pbm").string();
  electric2.file = "";
  // The links are stored out of type order on purpose: type 2 in slot 0, type 0 in slots 1 and 2.
  // The tree must show type 0 first and, inside it, slots 1 and 2 in that order.
  stress->SetLink(temperature, 0);
  stress->SetLink(electric, 1);
  stress->SetLink(electric2, 2);
  tree = Build(*stress);
  links = Child(tree, NodeKind::Links);
  ASSERT_EQ(links->children.size(), 2u);
  EXPECT_EQ(links->children[0].linkType, 0);
  EXPECT_EQ(links->children[1].linkType, 2);
  ASSERT_EQ(links->children[0].children.size(), 2u);
  EXPECT_EQ(links->children[0].children[0].linkIndex, 1) << "stored order inside a type";
  EXPECT_TRUE(links->children[0].children[0].missing);
  // The link's file does not exist on disk, yet the command is enabled, because a stored name is
  // enough.
  EXPECT_TRUE(IsCommandEnabled(*stress, &links->children[0].children[0], 32703));
  EXPECT_FALSE(IsCommandEnabled(*stress, &links->children[0].children[1], 32703)) << "a link without a file";
  EXPECT_FALSE(IsCommandEnabled(*stress, &links->children[0], 32714)) << "a type node opens nothing";
}

TEST_F(ProblemWindowsRulesTest, ResultsNodeFollowsTheResultsStatus) {
  CProblemDoc* doc = Solved("r.pbm", 0);
  EXPECT_EQ(Child(Build(*doc), NodeKind::Results)->text, "Results: up to date");
  // 2500 is later than the results' 2000, so the node must give the reason and offer to solve
  // again.
  doc->timeStamp = 2500;
  EXPECT_EQ(Child(Build(*doc), NodeKind::Results)->text,
            "Results: " + kv::base::LoadResString(IDS_RESULTS_OLDER_THAN_PROBLEM));
  EXPECT_EQ(OpenCommandOf(*Child(Build(*doc), NodeKind::Results)), ProblemCommands::kAnalyse);
}

TEST_F(ProblemWindowsRulesTest, TypedValueRanges) {
  using ProblemSheet::Value;
  // The limit is the time limit and matters only for the output start; the other rows pass 0. A
  // message of 0 means the value is accepted.
  struct Case {
    Value which;
    double value, limit;
    unsigned message;
  } cases[] = {
      {Value::Frequency, 0, 0, 0},        {Value::Frequency, -1e-9, 0, IDS_FREQUENCY_NEGATIVE},
      {Value::ZLength, 1e-9, 0, 0},       {Value::ZLength, 0, 0, IDS_Z_LENGTH_NOT_POSITIVE},
      {Value::TimeLimit, 0, 0, IDS_TIME_OUT_OF_RANGE},        {Value::TimeLimit, 5, 0, 0},
      {Value::ComputationStep, -1, 0, IDS_TIME_OUT_OF_RANGE}, {Value::OutputInterval, 0.5, 0, 0},
      {Value::OutputStart, 0, 5, 0},      {Value::OutputStart, -0.1, 5, IDS_TIME_OUT_OF_RANGE},
      {Value::OutputStart, 5, 5, 0},      {Value::OutputStart, 8, 5, IDS_OUTPUT_START_TOO_LATE},
      {Value::ZLength, std::nan(""), 0, 32775}, {Value::Frequency, HUGE_VAL, 0, 32775},
  };
  // The rows sit on the edges of each range. Frequency may be 0 but z length may not, and the
  // output start may equal the limit of 5 but not pass it. NaN needs a check of its own, since
  // every ordered comparison with it is false and a plain range test would let it through.
  for (const Case& c : cases)
    EXPECT_EQ(ProblemSheet::CheckValue(c.which, c.value, c.limit), c.message) << int(c.which) << " " << c.value;
}

TEST_F(ProblemWindowsRulesTest, ForcedMovesOfTimeValuesAndAdaptiveStepping) {
  ProblemSheet::Timing t;
  t.outputStart = 8;
  // Lowering the limit below the output start pulls the start down with it, here from 8 to 5, so
  // the start never lies past the end.
  ProblemSheet::SetTimeLimit(t, 5);
  EXPECT_EQ(t.outputStart, 5);
  t.interval = 1;
  // Output cannot come more often than the computation steps, so a step of 2 raises the interval
  // from 1 to 2.
  ProblemSheet::SetComputationStep(t, 2);
  EXPECT_EQ(t.interval, 2);
  ProblemProps props;
  props.kind = 3;
  t.adaptive = true;
  // Adaptive stepping has no field of its own. It is stored as -1 in element 2 of both schedules,
  // and TimingOf reads that back as the checked box. Element 1 of both takes the time limit.
  ProblemSheet::StoreTiming(props, t);
  EXPECT_EQ(props.computeSchedule[2], -1.0f);
  EXPECT_EQ(props.outputSchedule[2], -1.0f);
  EXPECT_EQ(props.computeSchedule[1], 5.0f);
  EXPECT_EQ(props.outputSchedule[1], 5.0f);
  EXPECT_TRUE(ProblemSheet::TimingOf(props).adaptive) << "reopening shows the box checked";
}

TEST_F(ProblemWindowsRulesTest, ListPositionsAndShownGroups) {
  // Going from position to kind and back must give the same position, which proves that no kind
  // appears twice in the list. List order is not code order: position 1 holds kind 9, and the unit
  // list starts with unit 7.
  for (int p = 0; p < 10; ++p) EXPECT_EQ(ProblemSheet::PositionOfKind(ProblemSheet::KindAtPosition(p)), p);
  for (int p = 0; p < 8; ++p) EXPECT_EQ(ProblemSheet::PositionOfUnit(ProblemSheet::UnitAtPosition(p)), p);
  EXPECT_EQ(ProblemSheet::KindAtPosition(1), 9);
  EXPECT_EQ(ProblemSheet::UnitAtPosition(0), 7);
  // Which groups are shown depends on kind and geometry class together: kind 4 shows plane strain
  // for class 0 and not for class 1.
  EXPECT_TRUE(ProblemSheet::GroupsFor(4, 0).planeStrain);
  EXPECT_FALSE(ProblemSheet::GroupsFor(4, 1).planeStrain);
  EXPECT_FALSE(ProblemSheet::GroupsFor(0, 3).polar);
  EXPECT_TRUE(ProblemSheet::GroupsFor(8, 1).frequency);
  EXPECT_FALSE(ProblemSheet::GroupsFor(8, 1).zLength);
  EXPECT_EQ(ProblemSheet::ClassCount(2), 4);
  EXPECT_EQ(ProblemSheet::ClassCount(1), 2);
}

TEST_F(ProblemWindowsRulesTest, ChangingTheKindRenamesDataFilesAndDropsLinks) {
  ProblemProps props((folder / "h.pbm").string());
  props.kind = 2;
  props.files[kDataSlot] = "x.dht";
  props.files[kLibrarySlot] = "lib/y.dht";
  ProblemLink link;
  // A link of type 3 fits kind 2 but no entry of kind 4, so it cannot survive the change below.
  ASSERT_TRUE(link.SetType(3, 5));
  props.SetLink(link, 0);
  ProblemSheet::ChangeKind(props, 4);
  // Only the extension follows the kind; the base name and the folder part stay.
  EXPECT_EQ(props.files[kDataSlot], "x.dsa");
  EXPECT_EQ(props.files[kLibrarySlot], "lib/y.dsa");
  EXPECT_EQ(props.linkCount, 0);
}

TEST_F(ProblemWindowsRulesTest, NewProblemFilesAreNamedAfterTheProblem) {
  ProblemProps source((folder / "src" / "base.pbm").string());
  source.kind = 3;
  source.computeSchedule = {0, 10, 0.5f, 0};
  source.outputSchedule = {1, 10, 2, 0};
  source.initialTemperature = "300";
  // These names are relative to src, the source's folder, while the new problem resolves its own
  // names against the parent folder.
  source.files[kModelSlot] = "base.mod";
  source.files[kDataSlot] = "base.dht";
  fs::create_directories(folder / "src");
  WriteBytes((folder / "src" / "base.mod").string(), "EM model");
  WriteBytes((folder / "src" / "base.dht").string(), "ED data");

  ProblemProps working;
  // The path has to be set first, because the later steps take names and folders from it.
  // TakeSourceSettings copies the settings, which may bring in the source's file names, and
  // NameFilesAfterProblem then replaces those names.
  working.pathName = ProblemSheet::NewProblemPath(folder.path().string(), "next");
  EXPECT_EQ(working.pathName, (folder / "next.pbm").string());
  ProblemSheet::TakeSourceSettings(working, source);
  ProblemSheet::NameFilesAfterProblem(working, working.pathName);
  EXPECT_EQ(working.kind, 3);
  EXPECT_EQ(working.computeSchedule, source.computeSchedule);
  EXPECT_EQ(working.initialTemperature, "300");
  EXPECT_EQ(working.files[kModelSlot], "next.mod");
  EXPECT_EQ(working.files[kDataSlot], "next.dht") << "named after the new problem, not the source";
  // Files are copied slot by slot from the source's resolved path to the new one, so src/base.mod
  // becomes next.mod. The renaming must come before this, as it decides the targets.
  ProblemSheet::CopySourceFiles(source, working);
  EXPECT_EQ(ReadBytes((folder / "next.mod").string()), "EM model");
  EXPECT_EQ(ReadBytes((folder / "next.dht").string()), "ED data");
  // An existing target is never overwritten.
  WriteBytes((folder / "next.mod").string(), "mine");
  ProblemSheet::CopySourceFiles(source, working);
  EXPECT_EQ(ReadBytes((folder / "next.mod").string()), "mine");
}

// The length unit asks as well, although SameSolutionInput ignores it, so ApplyProps cannot decide
// by that comparison alone. A change of display flags is applied without a question.
TEST_F(ProblemWindowsRulesTest, ApplyPropsAsksBeforeMakingResultsStale) {
  struct Case {
    const char* what;
    void (*change)(ProblemProps&);
    bool asks;
  } cases[] = {
      {"kind", [](ProblemProps& p) { ProblemSheet::ChangeKind(p, 5); }, true},
      {"length unit", [](ProblemProps& p) { p.lengthUnit = p.lengthUnit == 1 ? 2 : 1; }, true},
      {"precision", [](ProblemProps& p) { p.precision = 2; }, true},
      {"polar display only", [](ProblemProps& p) { p.flags ^= ProblemFlags::kPolar; }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new problem with its own results file (a0, a1 and so on), so a case that
    // made its results stale cannot affect the next.
    CProblemDoc* doc = Solved("a" + std::to_string(n++) + ".pbm", 0);
    ProblemProps working = doc->GetProps();
    c.change(working);
    const ProblemProps before = doc->GetProps();
    const int answer = doc->ApplyProps(working);
    std::string text;
    if (!c.asks) {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(CheckResultsStatus(*doc, &text), 0) << "a display setting keeps the results";
      continue;
    }
    // The question is the return value itself: the id of the text to show. Until the caller
    // repeats the call with true, the document must not change in any field.
    EXPECT_EQ(answer, static_cast<int>(IDS_RESULTS_WOULD_BE_STALE));
    EXPECT_TRUE(doc->GetProps().Equals(before) && doc->lengthUnit == before.lengthUnit) << "nothing applied";
    // Yes: the caller applies again, confirmed.
    EXPECT_EQ(doc->ApplyProps(working, true), 0);
    EXPECT_GT(doc->timeStamp, 2000) << "later than the results";
    EXPECT_LT(doc->timeStamp, INT_MAX) << "a later solve can pass it";
    EXPECT_EQ(doc->kind, working.kind);
    EXPECT_EQ(doc->lengthUnit, working.lengthUnit);
    EXPECT_NE(CheckResultsStatus(*doc, &text), 0) << "results out of date";
  }
}

TEST_F(ProblemWindowsRulesTest, ApplyPropsWithoutResultsAppliesAndStampsTheProblem) {
  // There is no fresh.res, so no results can become stale and the change goes through without a
  // question.
  CProblemDoc* doc = NewProblem("fresh.pbm", 1);
  doc->timeStamp = 10;
  doc->SetModifiedFlag(false);
  ProblemProps working = doc->GetProps();
  working.frequency = 60;
  working.precision = 0;
  EXPECT_EQ(doc->ApplyProps(working), 0);
  EXPECT_EQ(doc->precision, 0);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_GT(doc->timeStamp, 10);
  // Nothing changed: nothing applied.
  doc->SetModifiedFlag(false);
  // The return value is 0 here too, so a caller can tell an applied change from no change only by
  // the modified flag or the stamp.
  EXPECT_EQ(doc->ApplyProps(doc->GetProps()), 0);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ProblemWindowsRulesTest, PropertiesAndSendCommandsOfTheDocument) {
  CProblemDoc* doc = NewProblem("coil.pbm", 1);
  doc->SetTitle("coil.pbm");
  kv::doc::CmdUI menu(ProblemCommands::kProperties, true);
  menu.SetText("old: &Properties...");
  ASSERT_TRUE(doc->OnCmdMsg(ProblemCommands::kProperties, kv::doc::kUpdateCode, &menu, nullptr));
  // The part of the menu text before the colon is replaced by the document's title, and the part
  // after it, with its shortcut mark, is kept.
  EXPECT_EQ(menu.Text(), "coil.pbm: &Properties...");
  EXPECT_TRUE(menu.Enabled()) << "never disabled";

  // Without a mail service File Send is disabled; with one it hands the problem over.
  kv::doc::CmdUI send(ProblemCommands::kSendMail);
  ASSERT_TRUE(doc->OnCmdMsg(ProblemCommands::kSendMail, kv::doc::kUpdateCode, &send, nullptr));
  EXPECT_FALSE(send.Enabled());
  // The services are shared state. The test changes one member of a copy, so the others keep
  // working while it runs.
  ProblemDocumentServices services = GetProblemDocumentServices();
  CProblemDoc* sent = nullptr;
  services.sendByMail = [&sent](CProblemDoc& problem) { sent = &problem; };
  const ProblemDocumentServices previous = SetProblemDocumentServices(services);
  kv::doc::CmdUI again(ProblemCommands::kSendMail);
  doc->OnCmdMsg(ProblemCommands::kSendMail, kv::doc::kUpdateCode, &again, nullptr);
  EXPECT_TRUE(again.Enabled());
  kv::doc::SendCommand(*doc, ProblemCommands::kSendMail);
  EXPECT_EQ(sent, doc);
  // The lambda refers to a local variable of this test, so the previous services must be put back
  // before it returns.
  SetProblemDocumentServices(previous);
}

}  // namespace
