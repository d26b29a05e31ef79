/*
 * Exercises the problem document against a temporary folder, with fake models, label files and
 * solve steps and a host that answers prompts from a script. The first groups cover saving, file
 * names, derived flags, labels, links, visibility and the solve command. The later ones put the
 * real label library and the real model document behind the same interfaces. Tests that exchange
 * the process-wide services hand in lambdas over their own local variables, so the order of
 * setting and using them matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/services/prompt.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"
#include "problem/problem_texts.h"
#include "problem/solve/policies.h"
#include "problem/solve/solving_state.h"
#include "problem/tests/problem_fixture.h"
#include "kit/format/file_signature.h"

namespace {

using problem_testing::FakeLabels;
using problem_testing::FakeModel;
using problem_testing::ProblemTest;

class ProblemDocTest : public ProblemTest {};

// The model is opened before the problem is read again, because opening attaches a model document
// that is already open and passes the problem's units, depth and polar flag on to it. The results
// path is not stored by the test; it follows from the problem's name, p.pbm giving p.res.
TEST_F(ProblemDocTest, SavedProblemOpensAgainAndAttachesTheOpenModel) {
  problem_testing::WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 1);
  doc->lengthUnit = 2;
  doc->zLength = 4;
  doc->flags = ProblemFlags::kPolar;
  ASSERT_TRUE(doc->OnSaveDocument(folder / "p.pbm"));

  FakeModel* model = NewModel("model.mod");
  auto* reopened = new CProblemDoc();
  problemTemplate->AddDocument(reopened);
  ASSERT_TRUE(reopened->OnOpenDocument(folder / "p.pbm"));
  EXPECT_EQ(reopened->kind, 1);
  EXPECT_EQ(reopened->GetModelPath(), folder / "model.mod");
  EXPECT_EQ(reopened->GetModelDocument(), model);
  EXPECT_EQ(model->client, reopened);
  EXPECT_EQ(model->settings.lengthUnit, 2);
  EXPECT_TRUE(model->settings.polar);
  EXPECT_EQ(model->settings.zLength, 4.0);
  EXPECT_EQ(reopened->GetResultsPath(), folder / "p.res");
}

// The same absent file has three outcomes: quiet mode fails without a prompt, Cancel fails after
// one, and OK turns the document into a new problem under the requested path, with a model name
// already filled in.
TEST_F(ProblemDocTest, MissingFileUnderTheQuietFlagFailsInsteadOfMakingANewProblem) {
  auto* doc = new CProblemDoc();
  problemTemplate->AddDocument(doc);
  app.SetQuiet(true);
  EXPECT_FALSE(doc->OnOpenDocument(folder / "none.pbm"));
  app.SetQuiet(false);
  EXPECT_TRUE(host.Prompts().empty());

  host.ScriptPrompts({kv::base::IDCANCEL});
  EXPECT_FALSE(doc->OnOpenDocument(folder / "none.pbm"));
  ASSERT_EQ(host.Prompts().size(), 1u);
  EXPECT_NE(host.Prompts()[0].text.find("none.pbm"), std::string::npos);
  host.ScriptPrompts({kv::base::IDOK});
  EXPECT_TRUE(doc->OnOpenDocument(folder / "none.pbm"));
  EXPECT_EQ(doc->GetPathName(), folder / "none.pbm");
  EXPECT_EQ(SplitPath(doc->files[kModelSlot]).extension, ".mod");
}

TEST_F(ProblemDocTest, SetKindRenamesTheDataExtensionsOnly) {
  CProblemDoc* doc = NewProblem("p.pbm", 2);
  doc->files[kDataSlot] = "data.dht";
  doc->SetKind(2);
  // The qualified call bypasses any override, so it reads the base document's own flag.
  EXPECT_FALSE(doc->Document::IsModified()) << "the same kind changes nothing";
  doc->SetKind(4);
  EXPECT_EQ(doc->files[kDataSlot], "data.dsa");
  // An empty slot stays empty; it must not turn into a name made of the new extension alone.
  EXPECT_EQ(doc->files[kLibrarySlot], "");
  EXPECT_TRUE(doc->IsModified());
}

// Naming the model also fills the empty data slot from the problem's own name and kind: p.pbm of
// kind 6 gives p.dhe. A name of blanks is refused before anything is stored.
TEST_F(ProblemDocTest, StoredFileNamesGetTheSlotExtensionAndAreRelative) {
  CProblemDoc* doc = NewProblem("p.pbm", 6);
  EXPECT_FALSE(doc->SetStoredFileName(kModelSlot, "  "));
  ASSERT_TRUE(doc->SetStoredFileName(kModelSlot, "model"));
  EXPECT_EQ(doc->files[kModelSlot], "model.mod");
  EXPECT_EQ(doc->files[kDataSlot], "p.dhe") << "a default data file is named";
  ASSERT_TRUE(doc->SetStoredFileName(kCircuitSlot, "circuit"));
  EXPECT_EQ(doc->files[kCircuitSlot], "circuit.kcr");
}

// Each step reuses the changed copy, so just one property differs from the state before it. A new
// frequency must leave the model attached, since rebinding would drop and reattach it for nothing.
TEST_F(ProblemDocTest, SetPropsRebindsOnlyChangedNames) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  FakeModel* model = NewModel("model.mod");
  FakeModel* other = NewModel("other.mod");
  doc->AttachModelDocument(model);

  ProblemProps changed = doc->GetProps();
  changed.frequency = 60;
  doc->SetProps(changed);
  EXPECT_EQ(doc->GetModelDocument(), model);
  EXPECT_EQ(doc->frequency, 60.0f);

  changed.files[kModelSlot] = folder / "MODEL.mod";
  doc->SetProps(changed);
  EXPECT_EQ(doc->GetModelDocument(), model) << "a change of letter case is no change";

  // The open document of the new name is found and attached, and the former model loses its
  // client, so at no time do two models believe they belong to the problem.
  changed.files[kModelSlot] = folder / "other.mod";
  doc->SetProps(changed);
  EXPECT_EQ(doc->GetModelDocument(), other);
  EXPECT_EQ(model->client, nullptr);
  EXPECT_EQ(other->client, doc);

  // No open document has this name. SetProps does not open one; the problem is simply left without
  // a model.
  changed.files[kModelSlot] = folder / "closed.mod";
  doc->SetProps(changed);
  EXPECT_EQ(doc->GetModelDocument(), nullptr);
}

// List 0 of the model's labels holds "air" and list 1 the edge label. The three problems share one
// label object, which lets the test change a material once and watch each kind of problem judge it
// by its own rule. A nonlinear item counts only through a label the model uses.
TEST_F(ProblemDocTest, DerivedFlagsFollowTheLabelsTheModelUses) {
  FakeModel* model = NewModel("model.mod");
  model->labelNames[0] = {"air"};
  model->labelNames[1] = {"bh edge"};
  auto labels = std::make_shared<FakeLabels>();
  labels->labels = {{"air", 0}, {"bh edge", 1}};
  labels->nonlinear = {{"bh edge", 1}};
  labelFiles[folder / "data.dms"] = labels;

  CProblemDoc* magnetic = NewProblem("m.pbm", 1);
  magnetic->files[kDataSlot] = folder / "data.dms";
  magnetic->LoadDataLabels();
  magnetic->AttachModelDocument(model);
  magnetic->UpdateSolveFlags();
  EXPECT_EQ(magnetic->flags & ProblemFlags::kNonlinear, 0) << "a curve only on an edge keeps magnetics linear";

  CProblemDoc* heat = NewProblem("h.pbm", 2);
  heat->files[kDataSlot] = folder / "data.dms";
  heat->LoadDataLabels();
  heat->AttachModelDocument(model);
  heat->UpdateSolveFlags();
  EXPECT_NE(heat->flags & ProblemFlags::kNonlinear, 0) << "heat transfer looks at edges too";

  // This changes the shared labels in place, so the magnetic problem sees it at its next
  // UpdateSolveFlags without loading again.
  labels->nonlinear.insert({"air", 0});
  CProblemDoc* electric = NewProblem("e.pbm", 0);
  electric->files[kDataSlot] = folder / "data.dms";
  electric->LoadDataLabels();
  electric->AttachModelDocument(model);
  // Set beforehand so that the test proves the flag is cleared, not merely left unset.
  electric->flags = ProblemFlags::kNonlinear;
  electric->UpdateSolveFlags();
  EXPECT_EQ(electric->flags & ProblemFlags::kNonlinear, 0) << "electrostatics is never nonlinear";

  magnetic->UpdateSolveFlags();
  EXPECT_NE(magnetic->flags & ProblemFlags::kNonlinear, 0);
  // The nonlinear label is still in use here, so the link alone switches the problem back to
  // linear while it sets the link flag.
  ProblemLink link;
  link.SetType(5, 1);
  link.file = folder / "magnet.pbm";
  magnetic->SetLink(link, 0);
  magnetic->UpdateSolveFlags();
  EXPECT_EQ(magnetic->flags & ProblemFlags::kNonlinear, 0) << "a link of type 5 solves linearly";
  EXPECT_NE(magnetic->flags & ProblemFlags::kHasLinks, 0);

  CProblemDoc* eddy = NewProblem("c.pbm", 6);
  eddy->files[kCircuitSlot] = folder / "c.kcr";
  eddy->UpdateSolveFlags();
  EXPECT_NE(eddy->flags & ProblemFlags::kHasCircuit, 0);
}

// "iron" is in both files and must come from the data file; "copper" is found by falling through
// to the library. The type is part of the key, so "copper" as type 1 is not found. The slots hold
// relative names, while the fake files are registered under full paths in the problem's folder.
TEST_F(ProblemDocTest, LabelsAreFoundInTheDataFileBeforeTheLibrary) {
  auto data = std::make_shared<FakeLabels>();
  auto library = std::make_shared<FakeLabels>();
  data->labels = {{"iron", 0}};
  library->labels = {{"iron", 0}, {"copper", 0}};
  labelFiles[folder / "data.dms"] = data;
  labelFiles[folder / "lib.dms"] = library;
  CProblemDoc* doc = NewProblem("p.pbm", 1);
  EXPECT_EQ(doc->FindLabel("iron", 0), nullptr) << "no files named";
  doc->files[kDataSlot] = "data.dms";
  doc->files[kLibrarySlot] = "lib.dms";
  doc->LoadDataLabels();
  doc->LoadLibraryLabels();
  EXPECT_EQ(doc->FindLabel("iron", 0), data.get());
  EXPECT_EQ(doc->FindLabel("copper", 0), library.get());
  EXPECT_EQ(doc->FindLabel("copper", 1), nullptr);
}

TEST_F(ProblemDocTest, LabelEventsReachTheModelButNotTheProblemItself) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  TypedLabelEvent event;
  std::copy_n("coil", 4, event.name);
  event.type = 1;
  doc->NotifyLabelEvent(event);
  EXPECT_EQ(model->labelObserver.received, (std::vector<std::string>{"coil"}));
  // Detaching must also remove the model's observer. The list stays at one entry, and the observer
  // count of the model's own events drops to 0.
  doc->DetachModelDocument(model);
  doc->NotifyLabelEvent(event);
  EXPECT_EQ(model->labelObserver.received.size(), 1u);
  EXPECT_EQ(model->labelEvents.GetObserverCount(), 0u);
}

// The lookup goes from the open document to the file and then to null. Saving first matters,
// because after the close the file is the single source left.
TEST_F(ProblemDocTest, LinkedProblemsOpenForReadingWithoutTemplate) {
  CProblemDoc* doc = NewProblem("p.pbm", 4);
  EXPECT_EQ(doc->OpenLinkedProblem(0), nullptr);
  CProblemDoc* heat = NewProblem("heat.pbm", 2);
  ASSERT_TRUE(heat->OnSaveDocument(folder / "heat.pbm"));
  ASSERT_EQ(doc->AddLinkTo(2, folder / "heat.pbm", heat->GetProps(), nullptr, 0, 0), 0);
  EXPECT_EQ(doc->OpenLinkedProblem(0), heat) << "the open document first";
  heat->OnCloseDocument();
  CProblemDoc* read = doc->OpenLinkedProblem(0);
  ASSERT_NE(read, nullptr);
  // A document read this way belongs to no template, so nobody else closes it; the caller has to
  // pass it to CloseUnviewedProblem.
  EXPECT_EQ(read->GetDocTemplate(), nullptr);
  EXPECT_EQ(read->kind, 2);
  CloseUnviewedProblem(read);
  std::filesystem::remove(folder / "heat.pbm");
  EXPECT_EQ(doc->OpenLinkedProblem(0), nullptr);
}

// A view and frame whose showing the test sets.
struct ShownFrame : kv::doc::Frame {
  bool shown = true;
  bool Create(const kv::doc::CreateContext&) override { return true; }
  kv::doc::View* GetActiveView() const override { return nullptr; }
  void ActivateFrame(bool) override {}
  void DestroyFrame() override {}
  bool IsShown() const override { return shown; }
};
// The frame pointer starts null, so a view can also stand for one that has no frame.
struct ShownView : kv::doc::View {
  ShownFrame* frame = nullptr;
  bool shown = true;
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long, const kv::doc::HintObject&) override {}
  kv::doc::Frame* GetParentFrame() const override { return frame; }
  bool IsShown() const override { return shown; }
};

// A problem counts as showing when one view and that view's parent frame are both shown. The steps
// go through no view, a hidden view beside a shown one in a hidden frame, and finally both shown.
TEST_F(ProblemDocTest, AProblemBecomesCurrentFromItsResultsOnlyWhileItShows) {
  CProblemDoc* current = nullptr;
  ProblemDocumentServices services = GetProblemDocumentServices();
  const ProblemDocumentServices previous = services;
  services.setCurrentProblem = [&](CProblemDoc* p) { current = p; };
  SetProblemDocumentServices(services);
  CProblemDoc* problem = NewProblem("shown.pbm", 0);
  // Without this, removing the last view would delete the problem while the test still uses it.
  problem->autoDelete = false;  // the test's views come and go; the template keeps the problem
  problem->MakeCurrentIfVisible();
  EXPECT_EQ(current, nullptr) << "no view";
  ShownFrame frame;
  ShownView hidden, view;
  hidden.shown = false;
  view.frame = &frame;
  problem->AddView(&hidden);
  problem->AddView(&view);
  frame.shown = false;
  problem->MakeCurrentIfVisible();
  EXPECT_EQ(current, nullptr) << "the shown view's frame is hidden";
  frame.shown = true;
  problem->MakeCurrentIfVisible();
  EXPECT_EQ(current, problem);
  // The views live on the stack and must leave the document before they are destroyed. The
  // services are restored for the same reason: the setter writes to the local variable current.
  problem->RemoveView(&view);
  problem->RemoveView(&hidden);
  SetProblemDocumentServices(previous);
}

// Two versions of the linked problem exist: the saved one on the same model as the stress problem,
// and the open one moved to other.mod. Which answer AddLink gives shows which version it judged.
// The current problem is watched throughout, because opening a document for the check could
// replace it.
TEST_F(ProblemDocTest, AddLinkJudgesTheLinkedProblemAsTheDocumentLayerOpensIt) {
  const LinkedProblemLookup previous = SetLinkedProblemLookup({});
  InstallLinkedProblemLookup();
  CProblemDoc* current = nullptr;
  int currentChanges = 0;
  ProblemDocumentServices services = GetProblemDocumentServices();
  services.getCurrentProblem = [&] { return current; };
  services.setCurrentProblem = [&](CProblemDoc* p) { current = p, ++currentChanges; };
  SetProblemDocumentServices(services);
  auto labels = std::make_shared<problem_testing::FakeLabels>();
  labels->path = folder / "heat.dht";
  labelFiles[labels->path] = labels;

  CProblemDoc* stress = NewProblem("stress.pbm", 4);
  current = stress;
  CProblemDoc* heat = NewProblem("heat.pbm", 2);
  heat->files[kDataSlot] = "heat.dht";
  // Saved before the model name changes, so the later link from the file succeeds where the open
  // document is refused.
  ASSERT_TRUE(heat->OnSaveDocument(folder / "heat.pbm"));
  // Unsaved: the open heat problem now lies on another model than its file says.
  heat->files[kModelSlot] = folder / "other.mod";
  std::string error;
  EXPECT_EQ(stress->AddLink(2, folder / "heat.pbm", &error, 0, 0), -1);
  EXPECT_EQ(error, ProblemText(kMsgLinkOtherModel));
  EXPECT_EQ(heat->GetDataLabels().get(), labels.get()) << "the linked problem's labels are loaded";
  EXPECT_EQ(current, stress);

  // Closed, the file is read; the document read for the link is gone again afterwards.
  heat->OnCloseDocument();
  error.clear();
  EXPECT_EQ(stress->AddLink(2, folder / "heat.pbm", &error, 0, 0), 0) << error;
  EXPECT_EQ(stress->links[0].linkedKind, 2);
  EXPECT_EQ(current, stress) << "the current problem is restored";

  // A missing or damaged file is a failure with its message, not a link.
  error.clear();
  EXPECT_EQ(stress->AddLink(2, folder / "missing.pbm", &error, 0, 0), -1);
  EXPECT_EQ(error, ProblemText(kMsgCannotOpenLinkedProblem, folder / "missing.pbm"));
  {
    // The inner block closes the stream, so the bytes are on disk before AddLink reads the file.
    std::ofstream damaged(folder / "damaged.pbm", std::ios::binary);
    damaged << "EP 40";
  }
  EXPECT_EQ(stress->AddLink(2, folder / "damaged.pbm", &error, 0, 0), -1);
  // Still the one link made from the closed file: neither failed attempt took up a slot.
  EXPECT_EQ(stress->linkCount, 1);
  EXPECT_EQ(current, stress);
  SetLinkedProblemLookup(previous);
}

// Closing passes the question on to the label file. No lets the close go on without a save, while
// Cancel makes SaveModified answer false, which stops it.
TEST_F(ProblemDocTest, ClosingLetsModifiedLabelFilesAskForThemselves) {
  auto data = std::make_shared<problem_testing::FakeLabels>();
  data->path = folder / "p.des";
  data->modified = true;
  labelFiles[data->path] = data;
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->files[kDataSlot] = "p.des";
  doc->LoadDataLabels();
  ASSERT_EQ(doc->GetDataLabels().get(), data.get());

  data->answer = kv::base::IDNO;
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_EQ(data->asks, 1);
  EXPECT_EQ(data->saves, 0) << "No leaves the label file unwritten";
  data->answer = kv::base::IDCANCEL;
  EXPECT_FALSE(doc->SaveModified()) << "Cancel keeps the problem open";
}

// Results stamped 2000 are newer than the problem and model at 1000, so the check passes and the
// command asks first. No must leave the solver untouched.
TEST_F(ProblemDocTest, SolveCommandAsksBeforeSolvingUpToDateResults) {
  problem_testing::WriteStampedFile(folder / "model.mod", 1000);
  problem_testing::WriteStampedFile(folder / "p.res", 2000, "RS");
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->timeStamp = 1000;
  host.ScriptPrompts({kv::base::IDNO});
  doc->OnSolve();
  EXPECT_TRUE(steps.Names().empty());
  ASSERT_EQ(host.Prompts().size(), 1u);
  EXPECT_EQ(host.Prompts()[0].text, ProblemText(kMsgSolveAgainQuestion));
  host.ScriptPrompts({kv::base::IDYES});
  doc->OnSolve();
  // The solve runs on its own thread; without waiting, the list of steps could be read before
  // "post" has been entered.
  doc->WaitForSolveThread();
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"scalar", "post"}));
}

}  // namespace

#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "problem/document/data_labels_library.h"

namespace {

// The data file is not on disk, so the library starts without labels, and the test fills it
// through the unwrapped object. Answers given by the wrapper afterwards show that both work on the
// same labels. Kinds 1 and 7 must unwrap to the very same object for one path.
TEST(DataLabelLibraryTest, AnswersForTheLabelsOfADataFile) {
  problem_testing::TempFolder folder;
  const std::string path = folder / "magnet.dms";
  std::shared_ptr<ProblemLabelLibrary> library = OpenDataLabelLibrary(1, path);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->FilePath(), path);
  EXPECT_EQ(OpenDataLabelLibrary(7, path).get() != nullptr, true);
  EXPECT_EQ(UnwrapDataLabels(OpenDataLabelLibrary(7, path).get()), UnwrapDataLabels(library.get()))
      << "transient magnetics shares the magnetostatic labels";
  std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get());
  LabelData& edge = labels->NewLabel(1);
  edge.SetName("bh edge");
  int code = -1;
  // Searches the codes from 0 upwards for the first one that kind 1 treats as nonlinear, so the
  // test does not depend on a particular number.
  for (int c = 0; c < 256 && code < 0; ++c)
    if (IsNonlinearItemCode(1, c)) code = c;
  ASSERT_GE(code, 0);
  const float payload[2] = {0, 0};
  edge.AddItem(payload, static_cast<std::uint16_t>(0x8000 | code), sizeof payload);
  EXPECT_TRUE(library->HasLabel("bh edge", 1));
  EXPECT_FALSE(library->HasLabel("bh edge", 0));
  EXPECT_TRUE(library->HasNonlinearItem("bh edge", 1, 1));
  EXPECT_FALSE(library->HasNonlinearItem("air", 1, 1));
  EXPECT_FALSE(library->HasLabel("x", 7)) << "an object kind outside 0-2";
  EXPECT_EQ(OpenDataLabelLibrary(1, ""), nullptr);
}

// Adding a label marks the library as modified. The three answers run on the same library in this
// order on purpose: Yes still writes the file after No, which shows that declining did not discard
// the changes or mark them as saved.
TEST(DataLabelLibraryTest, ClosingAsksBeforeWritingModifiedLabels) {
  problem_testing::TempFolder folder;
  kv::doc::HeadlessHost host;
  const std::string path = folder / "asked.des";
  std::shared_ptr<ProblemLabelLibrary> library = OpenDataLabelLibrary(0, path);
  ASSERT_TRUE(library);
  UnwrapDataLabels(library.get())->NewLabel(0).SetName("air");
  ASSERT_TRUE(library->IsModified());

  host.ScriptPrompts({kv::base::IDCANCEL});
  EXPECT_FALSE(library->SaveModified()) << "Cancel keeps the problem open";
  host.ScriptPrompts({kv::base::IDNO});
  EXPECT_TRUE(library->SaveModified());
  EXPECT_FALSE(std::filesystem::exists(path)) << "No writes nothing";
  host.ScriptPrompts({kv::base::IDYES});
  EXPECT_TRUE(library->SaveModified());
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace

#include "model/document/model_doc.h"
#include "model/mesh/unmesh.h"

namespace {

// Uses the model library's own document in place of the fake, to check the same attachment and
// notification from both sides.
class ModelLinkTest : public problem_testing::ProblemTest {};

TEST_F(ModelLinkTest, AnOpenModelDocumentOfTheModelLibraryIsAttachedAndForgotten) {
  auto* model = new ModelSpace::CModelDocImpl();
  modelTemplate->AddDocument(model);
  model->SetPathName(folder / "model.mod", false);
  CProblemDoc* doc = NewProblem("p.pbm", 1);
  doc->geometryClass = 1;
  doc->lengthUnit = 3;
  doc->zLength = 2;
  // Attaching goes by path, so the model must have its path name before this call. It also hands
  // over the settings made above: geometry class 1 becomes coordinate system 1, and a length of 2
  // a model depth of 2.0.
  doc->AttachOpenDocuments();
  ASSERT_NE(doc->GetModelDocument(), nullptr);
  EXPECT_EQ(&doc->GetModelDocument()->AsDocument(), model);
  EXPECT_EQ(model->ActiveClient(), doc);
  EXPECT_EQ(model->GetModelSettings()->coordinateSystem, 1);
  EXPECT_EQ(model->GetModelSettings()->lengthUnit, 3);
  EXPECT_EQ(model->GetModelSettings()->modelDepth, 2.0);
  EXPECT_TRUE(doc->IsLinkedDocument(kModelSlot, model));

  TypedLabelEvent event = ModelSpace::TypedLabelEvent{};
  std::copy_n("coil", 4, event.name);
  event.type = 1;
  doc->NotifyLabelEvent(event);  // reaches the model's observer without coming back

  // Deleted while still attached. The destructor has to clear the problem's pointer and its
  // observer, or the notification that follows would reach a destroyed object.
  delete model;
  EXPECT_EQ(doc->GetModelDocument(), nullptr) << "the pointer forgets a model that went away";
  doc->NotifyLabelEvent(event);  // no observer of the dead model is left
}

// The mesh services are added before the model takes them over by move; the model then serves the
// refinement calls through the problem. One recorded operation must add exactly one entry to the
// model's history.
TEST_F(ModelLinkTest, RefinementReachesTheModelThroughTheProblem) {
  // The model's refinement is the mesher's.
  ModelSpace::ModelServices services;
  ModelSpace::AddMeshServices(services);
  auto* model = new ModelSpace::CModelDocImpl(std::move(services));
  modelTemplate->AddDocument(model);
  model->SetPathName(folder / "model.mod", false);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->AttachOpenDocuments();
  ASSERT_NE(doc->GetModelDocument(), nullptr);
  EXPECT_EQ(doc->GetModelDocument()->GetModelStatistic(0), 0);  // counted in the open document

  // The estimator's source: the model consumes it between the two calls.
  ModelSpace::InnerNodesObservable source;
  // The model observes the source just between Begin and End. The source is a local object, so End
  // has to take the observer off again before it goes out of scope.
  doc->BeginMeshRefinement(source);
  EXPECT_NE(source.GetObserver(), nullptr);
  doc->EndMeshRefinement();
  EXPECT_EQ(source.GetObserver(), nullptr);

  const int entries = model->History().total;
  doc->GetModelDocument()->RecordRefineMeshOperation();
  EXPECT_EQ(model->History().total, entries + 1);
  delete model;
}

}  // namespace

namespace {

class LinkedDocumentTest : public problem_testing::ProblemTest {};

// The replaced service writes down its arguments and opens nothing, so each request ends in null.
// A request reads slot, file kind, data kind, file name and visibility.
TEST_F(LinkedDocumentTest, StoredDocumentsOpenThroughTheApplicationUnlessOpenAlready) {
  std::vector<std::string> requests;
  ProblemDocumentServices services = GetProblemDocumentServices();
  services.openDocument = [&](int slot, int fileKind, int dataKind, const std::string& path, bool show) {
    requests.push_back(std::to_string(slot) + " " + std::to_string(fileKind) + " " + std::to_string(dataKind) + " " +
                       std::filesystem::path(path).filename().string() + (show ? " shown" : " hidden"));
    return static_cast<kv::doc::Document*>(nullptr);
  };
  SetProblemDocumentServices(services);
  CProblemDoc* doc = NewProblem("p.pbm", 7);
  doc->geometryClass = 3;
  doc->files[kDataSlot] = "data.dms";
  EXPECT_EQ(doc->OpenStoredDocument(kDataSlot), nullptr);
  doc->EnsureModelDocument();
  // A problem of kind 7 asks for its data file with data kind 1, in line with the shared magnetic
  // labels. The data file is opened to be shown, the model hidden.
  EXPECT_EQ(requests, (std::vector<std::string>{"1 1 1 data.dms shown", "0 -2 1 model.mod hidden"}));
  EXPECT_EQ(doc->OpenStoredDocument(kLibrarySlot), nullptr) << "an empty name opens nothing";
  EXPECT_EQ(requests.size(), 2u);

  problem_testing::FakeModel* model = NewModel("model.mod");
  // An open document is returned directly, so the number of requests stays at two.
  EXPECT_EQ(doc->OpenStoredDocument(kModelSlot), model);
  EXPECT_EQ(requests.size(), 2u);
}

// The steps are compared right after the call without waiting for a thread, which holds because
// this solve runs on the calling thread. That also lets the policy live on the stack.
TEST_F(LinkedDocumentTest, BatchSolveRunsInlineWithoutQuestions) {
  problem_testing::WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 2);
  app.SetQuiet(true);
  doc->SetNoAnalyse(true);
  auto earlier = std::make_shared<Autoplex::CoSolvingState>();
  doc->SetSolvingState(earlier);  // left by an earlier asynchronous automation solve
  ProblemSpace::COneStepController policy;
  doc->SolveChecked(false, &policy);
  app.SetQuiet(false);
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"scalar", "post"}));
  EXPECT_TRUE(host.Prompts().empty());
  EXPECT_TRUE(doc->GetSolveError().IsOk());
  // Starts at 0, the value a finished solve reports, so 9 can come only from a state object to
  // which no dialog was attached.
  long phase = 0;
  earlier->get_Phase(&phase);
  EXPECT_EQ(phase, 9) << "the earlier state object never saw the batch solve";
}

// The label sits in list 0; list 1 is empty and a null library adds nothing, so three calls leave
// one name.
TEST(AppendLabelNamesTest, NamesOfOneListOfALibrary) {
  problem_testing::TempFolder folder;
  std::shared_ptr<ProblemLabelLibrary> library = OpenDataLabelLibrary(0, folder / "e.des");
  ASSERT_TRUE(library);
  UnwrapDataLabels(library.get())->NewLabel(0).SetName("plate");
  std::vector<LabelNameRecord> names;
  AppendLabelNames(library.get(), 0, names);
  AppendLabelNames(library.get(), 1, names);
  AppendLabelNames(nullptr, 0, names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].Name(), "plate");
  EXPECT_TRUE(IsEsHtCfKind(5));
  EXPECT_FALSE(IsEsHtCfKind(3));
}

}  // namespace
