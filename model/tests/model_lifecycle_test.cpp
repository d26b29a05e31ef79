// The model documents' life cycle: new, open through the template and the document manager,
// save and save as, close with its question, damaged files, binding a problem, the problem's
// commands routed through the model, the 3D extension's modified state and the 2D/3D switch.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/progress/exception.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/file/model_file.h"
#include "model/attributes/level_table.h"
#include "model/document/edit_operations.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/application.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/strings.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"
#include "res/kelvane.h"
#include "model/tests/mesh_services.h"

namespace {

using namespace ModelSpace;
namespace fs = std::filesystem;
using kv::base::IDCANCEL;
using kv::base::IDNO;
using kv::base::IDYES;

// Reads in binary so that two results can be compared byte for byte. A path that cannot be opened
// gives an empty string rather than an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A problem document as far as the model sees it: a model path, the format it hands over and
/// the commands it handles (it records them).
class FakeProblem : public kv::doc::CommandTarget {
public:
  fs::path modelPath;
  CoordinateFormat format;
  std::vector<kv::doc::CommandId> received;
  // While this is false the problem declines every command, so the tests can see what the document
  // does when its client passes.
  bool handles = true;

  // Claims only the ids that IsProblemCommand accepts. An update request enables the item and
  // leaves no trace, while any other code is recorded, so received lists the executed commands in
  // their order of arrival.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void*) override {
    if (!handles || !model_cmd::IsProblemCommand(id)) return false;
    if (code == kv::doc::kUpdateCode) {
      // The caller may ask for an update without an item, hence the check.
      if (ui) ui->Enable(true);
    } else {
      received.push_back(id);
    }
    return true;
  }
};

// Notes the update hints and executed commands that reach a view. It has no parent frame, so it
// can be attached to a document without a window. Tests keep it on the stack and must call
// RemoveView before it goes out of scope.
class RecordingView : public kv::doc::View {
public:
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject&) override { hints.push_back(hint); }
  kv::doc::Frame* GetParentFrame() const override { return nullptr; }
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override {
    // Only executed commands are noted. Every call still goes on to the base class, so recording
    // does not alter the routing or its result.
    if (code == kv::doc::kCommandCode) commands.push_back(id);
    return kv::doc::View::OnCmdMsg(id, code, ui, extra);
  }
  std::vector<long> hints;
  std::vector<kv::doc::CommandId> commands;
};

/// A stand-in for the 3D line: models are slots of a table, their pointers aliases of it.
struct Fake3d {
  // The modified state is keyed by the model's address, since there is no real model object to
  // ask.
  std::map<const kv::geom3d::Model*, bool> modified;
  // The one control block behind every pointer that Make returns. Releasing the last of them frees
  // this int and never runs a destructor of Model.
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  // Four distinct addresses, so the slot passed to Make must be 0 to 3.
  int slots[4] = {};
  // Uses the aliasing constructor of shared_ptr: the result shares ownership of owner but points
  // at the slot. The pointer serves as an identity only and must not be dereferenced, because no
  // Model lives there. Calling it again for a slot overwrites that slot's modified state.
  std::shared_ptr<kv::geom3d::Model> Make(int slot, bool isModified) {
    auto* p = reinterpret_cast<kv::geom3d::Model*>(&slots[slot]);
    modified[p] = isModified;
    return std::shared_ptr<kv::geom3d::Model>(owner, p);
  }
};

// Runs the document classes against a headless application in a temporary folder of its own. The
// services installed in the constructor note each call in the vectors below, and the tests compare
// those to see what a document asked for and how often.
class LifecycleTest : public ::testing::Test {
protected:
  LifecycleTest() {
    kv::res::kelvane::RegisterAsProgram();
    RegisterModelDocumentClasses(model_test::MeshServices());
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("kv-lifecycle-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run could have the same name. It is
    // emptied before use.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The window classes belong to the shell: the test's template makes documents without frames.
    auto t = std::make_unique<kv::doc::DocTemplate>(kModel2dTemplateId, kModelDocClass, "", "");
    docTemplate = t.get();
    app.AddDocTemplate(std::move(t));
    app.LoadStdProfileSettings(4);

    ModelDocumentServices s;
    s.bindModelToProblems = [this](CModelDocBase& doc, const fs::path* path) {
      binds.push_back(path ? path->string() : std::string("<none>"));
      for (FakeProblem* p : bound) doc.ResetActiveClient(p);
      bound.clear();
      if (!path) return;
      for (FakeProblem* p : problems)
        if (SameFilePath(p->modelPath, *path)) {
          doc.SetModelSettings(p->format);
          doc.SetActiveClient(p);
          bound.push_back(p);
        }
    };
    s.releaseProblems3d = [this](const fs::path& path) { released3d.push_back(path.string()); };
    s.makePropertiesCurrent = [this](CModelDocBase& doc) { propertiesShown.push_back(&doc); };
    // The lookup uses operator[], so a model that Make never produced is entered as not modified.
    s.isModel3dModified = [this](const kv::geom3d::Model& m) { return fake3d.modified[&m]; };
    // The services are shared by the whole process, so the former set is kept and put back by the
    // destructor.
    previousServices = SetModelDocumentServices(std::move(s));
  }
  ~LifecycleTest() override {
    // Closing comes first because it calls bindModelToProblems, which uses this fixture's vectors.
    // Were the former services restored before it, the close would run against the wrong set. The
    // folder goes last, when no document is open on its files.
    app.CloseAllDocuments(false);
    SetModelDocumentServices(std::move(previousServices));
    fs::remove_all(dir);
  }

  // An empty path asks the template for a new document. The result is null when none was made or
  // it has another class, so callers assert on it before use.
  CModelDocImpl* NewModel() { return dynamic_cast<CModelDocImpl*>(docTemplate->OpenDocumentFile({})); }
  // Goes through the application rather than the template, so finding an already open document and
  // choosing the template are covered too. Null means that the open failed.
  CModelDocImpl* Open(const fs::path& p) { return dynamic_cast<CModelDocImpl*>(app.OpenDocumentFile(p)); }
  /// A model saved at p (closed again), in millimetres.
  void MakeModelFile(const fs::path& p) {
    CModelDocImpl* doc = NewModel();
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries
    // on.
    ASSERT_NE(doc, nullptr);
    CoordinateFormat f;
    // The unit is stored with the model, which lets a test tell settings read from the file apart
    // from others.
    f.lengthUnit = 1;
    doc->SetModelSettings(f);
    ASSERT_TRUE(doc->DoSave(p));
    doc->OnCloseDocument();
  }

  // Declared before app, so it is built first and destroyed last, and the application has a host
  // for its whole life.
  kv::doc::HeadlessHost host;
  kv::doc::Application app;
  kv::doc::DocTemplate* docTemplate = nullptr;
  fs::path dir;
  std::vector<FakeProblem*> problems;
  std::vector<FakeProblem*> bound;
  std::vector<std::string> binds;
  std::vector<std::string> released3d;
  std::vector<CModelDocBase*> propertiesShown;
  Fake3d fake3d;
  ModelDocumentServices previousServices;
};

TEST(ModelTemplates, NameTheModelClassesAndTheModelFileExtension) {
  kv::res::kelvane::RegisterAsProgram();
  auto t2 = CreateModel2dTemplate();
  EXPECT_EQ(t2->GetResourceId(), 130u);
  EXPECT_EQ(t2->DocumentClassName(), kModelDocClass);
  EXPECT_EQ(t2->FrameClassName(), kModelFrame2dClass);
  EXPECT_EQ(t2->ViewClassName(), kModelView2dClass);
  EXPECT_EQ(t2->Extensions(), std::vector<std::string>{".mod"});
  auto t3 = CreateModel3dViewTemplate();
  EXPECT_EQ(t3->GetResourceId(), 1339u);
  EXPECT_EQ(t3->DocumentClassName(), kModelDocClass);
  EXPECT_EQ(t3->FrameClassName(), kModelFrame3dClass);

  CModelDocImpl doc{model_test::MeshServices()};
  // The document lives on the stack, so it must not delete itself.
  doc.autoDelete = false;
  EXPECT_EQ(doc.CreateDocTemplate()->GetResourceId(), 130u);
  // The same document names a different template once it is in 3D mode: resource 130 before, 1339
  // after.
  doc.mode3d = true;
  EXPECT_EQ(doc.CreateDocTemplate()->GetResourceId(), 1339u);
}

TEST_F(LifecycleTest, NewModelHasItsOuterAreaAndIsNotModified) {
  const std::int64_t before = std::time(nullptr);
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->GetPathName().empty());
  ASSERT_EQ(doc->GetAreaPool().GetCount(), 1);
  CMaAreaPool::Cursor c;
  maArea* outer = c.First(doc->GetAreaPool());
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->label, -1);
  // No start and no container: the outer area of an empty model has no boundary loop and lies in
  // no other area.
  EXPECT_EQ(outer->start, nullptr);
  EXPECT_EQ(outer->container, nullptr);
  EXPECT_EQ(outer->flags & (kFlagSelected | kFlagAutoSelected | kAreaMeshed), 0);
  // One second of slack on both sides keeps the check from failing when the clock ticks between
  // the readings.
  EXPECT_GE(doc->timeStamp, before - 1);
  EXPECT_LE(doc->timeStamp, std::time(nullptr) + 1);
  // The document's own entity is numbered for its attributes.
  EXPECT_EQ(doc->FindEntity(doc->AsAttributableEntity()->id), doc->AsAttributableEntity());
  // A model without a file has no problems to bind; it only unbinds.
  EXPECT_EQ(binds, std::vector<std::string>{"<none>"});
}

TEST_F(LifecycleTest, HeightLevelsAreInitialisedWhenTheFormatAsksForThem) {
  int initialised = 0;
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  // Works on a copy of the document's services and hands it back, so the other services stay as
  // they were and only the height level hook is replaced.
  ModelServices services = doc->GetServices();
  services.initialiseHeightLevels = [&](CModelDocImpl&) { ++initialised; };
  doc->SetServices(std::move(services));
  CoordinateFormat f;
  doc->SetModelSettings(f);
  // A format without the levels flag must not trigger the hook, so the count stays 0 here and
  // becomes 1 only after the flag is set.
  EXPECT_EQ(initialised, 0);
  f.levels = true;
  doc->SetModelSettings(f);
  EXPECT_EQ(initialised, 1);
}

TEST_F(LifecycleTest, SavedModelOpensThroughTheDocumentManager) {
  const fs::path p = dir / "square.mod";
  MakeModelFile(p);
  binds.clear();
  propertiesShown.clear();
  CModelDocImpl* doc = Open(p);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocTemplate(), docTemplate);
  EXPECT_EQ(doc->GetPathName(), p);
  EXPECT_EQ(doc->GetTitle(), "square.mod");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetModelSettings()->lengthUnit, 1);  // read from the file
  EXPECT_EQ(binds, std::vector<std::string>{p.string()});
  EXPECT_EQ(propertiesShown, std::vector<CModelDocBase*>{doc});
  // Opening it again finds the open document.
  EXPECT_EQ(Open(p), doc);
  // Still one document: the second open neither loaded the file again nor left a spare document
  // behind.
  EXPECT_EQ(docTemplate->Documents().size(), 1u);
}

TEST_F(LifecycleTest, PathWithoutFileStartsAnEmptyModelUnderThatName) {
  const fs::path p = dir / "new.mod";
  CModelDocImpl* doc = Open(p);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetPathName(), p);
  EXPECT_EQ(doc->GetAreaPool().GetCount(), 1);
  EXPECT_FALSE(doc->IsModified());
  // Opening only reserves the name. Nothing is on disk until the model is saved.
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(binds, std::vector<std::string>{p.string()});
}

TEST_F(LifecycleTest, DamagedOrUnreadableFileIsReportedAndLeavesNoDocument) {
  const fs::path good = dir / "good.mod";
  MakeModelFile(good);
  const std::string bytes = ReadAll(good);
  struct Case {
    const char* name;
    std::string content;
  };
  // The first case begins like a real model and ends halfway, the second holds foreign content,
  // and the third is a single byte. Each must end in the same way: one message and no document.
  const std::vector<Case> cases = {
      {"cut.mod", bytes.substr(0, bytes.size() / 2)},
      {"foreign.mod", "PK\x03\x04 not a model at all"},
      {"short.mod", "E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / c.name;
    // The stream is a temporary, destroyed at the end of this statement, so the content is flushed
    // and the file closed before Open reads it.
    std::ofstream(p, std::ios::binary) << c.content;
    // A new script for each case, so the count of one below covers this case alone.
    kv::base::ScopedScriptedPrompts prompts;
    EXPECT_EQ(Open(p), nullptr);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_FALSE(prompts.Asked()[0].text.empty());
    EXPECT_TRUE(docTemplate->Documents().empty());
  }
  // A folder where the model file should be.
  const fs::path folder = dir / "folder.mod";
  // This path exists but cannot be read as a file. It must be reported, unlike a missing path,
  // which starts an empty model.
  fs::create_directories(folder);
  kv::base::ScopedScriptedPrompts prompts;
  EXPECT_EQ(Open(folder), nullptr);
  EXPECT_EQ(prompts.Asked().size(), 1u);
  EXPECT_TRUE(docTemplate->Documents().empty());
}

TEST_F(LifecycleTest, SaveAsMovesTheModelToItsNewPathAndRebindsProblems) {
  const fs::path first = dir / "first.mod";
  const fs::path second = dir / "second.mod";
  FakeProblem problem;
  problem.modelPath = second;
  problem.format.coordinateSystem = 1;
  problem.format.lengthUnit = 2;
  problem.format.polar = true;
  problem.format.modelDepth = 0.25;
  // The fixture keeps only the address. The test closes the model before problem goes out of
  // scope, which empties bound, and the later teardown has no path to match against this entry.
  problems.push_back(&problem);

  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->DoSave(first));
  // The first path matches no problem, so saving there binds none. This makes the binding after
  // the second save attributable to the new path.
  EXPECT_EQ(doc->ActiveClient(), nullptr);
  doc->SetModifiedFlag(true);
  binds.clear();
  // Answers the file dialog that OnFileSaveAs is about to open, so it has to be set beforehand.
  host.ScriptFileDialogs({second});
  doc->OnFileSaveAs();
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(doc->GetPathName(), second);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(binds, std::vector<std::string>{second.string()});
  // Bound: the problem's format and the problem as the active client.
  EXPECT_EQ(doc->ActiveClient(), &problem);
  // These values come from problem.format. They show that the format of the bound problem replaces
  // the settings the model had.
  EXPECT_EQ(doc->GetModelSettings()->coordinateSystem, 1);
  EXPECT_EQ(doc->GetModelSettings()->lengthUnit, 2);
  EXPECT_TRUE(doc->GetModelSettings()->polar);
  EXPECT_DOUBLE_EQ(doc->GetModelSettings()->modelDepth, 0.25);
  ASSERT_NE(app.GetRecentFiles(), nullptr);
  EXPECT_EQ(app.GetRecentFiles()->At(0), second);

  // Saving under the same path binds nothing again.
  binds.clear();
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_TRUE(binds.empty());

  // Closing unbinds.
  doc->OnCloseDocument();
  EXPECT_EQ(binds, std::vector<std::string>{"<none>"});
  EXPECT_TRUE(bound.empty());
}

TEST_F(LifecycleTest, SavingUnderAnotherOpenModelsPathIsRefusedAndWritesNothing) {
  const fs::path a = dir / "a.mod";
  const fs::path b = dir / "b.mod";
  MakeModelFile(a);
  CModelDocImpl* docA = Open(a);
  ASSERT_NE(docA, nullptr);
  CModelDocImpl* docB = NewModel();
  ASSERT_NE(docB, nullptr);
  ASSERT_TRUE(docB->DoSave(b));
  CoordinateFormat f;
  // Gives the second model content that differs from a.mod, so an unwanted write would show up in
  // the byte comparison below.
  f.lengthUnit = 5;
  docB->SetModelSettings(f);
  docB->SetModifiedFlag(true);
  const std::string before = ReadAll(a);

  kv::base::ScopedScriptedPrompts prompts;
  EXPECT_FALSE(docB->DoSave(a));
  ASSERT_EQ(prompts.Asked().size(), 1u);
  // The message must name the path in conflict, so the user can tell which open model stands in
  // the way.
  EXPECT_NE(prompts.Asked()[0].text.find(a.string()), std::string::npos);
  EXPECT_EQ(ReadAll(a), before);
  // A refused save leaves the document as it was: the old path and still modified, so the changes
  // are not taken for saved.
  EXPECT_EQ(docB->GetPathName(), b);
  EXPECT_TRUE(docB->IsModified());

  // A save whose file cannot be written fails, keeps the path and the old file.
  EXPECT_FALSE(docB->DoSave(dir / "no-such-folder" / "c.mod"));
  EXPECT_EQ(docB->GetPathName(), b);
  EXPECT_TRUE(docB->IsModified());
  EXPECT_TRUE(fs::exists(b));
}

TEST_F(LifecycleTest, CloseAsksToSaveAModifiedModel) {
  struct Case {
    int answer;
    bool closed;
    bool saved;
  };
  // Yes saves and closes, No closes without saving, and Cancel does neither. Cancel comes last
  // because its document stays open until the end of the pass.
  for (const Case& c : {Case{IDYES, true, true}, Case{IDNO, true, false}, Case{IDCANCEL, false, false}}) {
    SCOPED_TRACE(c.answer);
    const fs::path p = dir / ("close-" + std::to_string(c.answer) + ".mod");
    MakeModelFile(p);
    CModelDocImpl* doc = Open(p);
    ASSERT_NE(doc, nullptr);
    CoordinateFormat f;
    // The file holds unit 1, so saving unit 3 changes its bytes. That is how the saved column is
    // checked.
    f.lengthUnit = 3;
    doc->SetModelSettings(f);
    doc->SetModifiedFlag(true);
    const std::string before = ReadAll(p);
    binds.clear();
    kv::base::ScopedScriptedPrompts prompts({c.answer});
    // The question belongs to the close command. OnCloseDocument, used further down, closes
    // without asking.
    kv::doc::SendCommand(*doc, kv::doc::cmd::FileClose);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].buttons, kv::base::Buttons::YesNoCancel);
    // After Yes or No the document is gone and doc must not be used any more, so the checks go
    // through the template, the file and the recorded bindings.
    EXPECT_EQ(docTemplate->Documents().empty(), c.closed);
    EXPECT_EQ(ReadAll(p) != before, c.saved);
    // One unbinding for Yes as well as for No, because saving under an unchanged path does not
    // bind again. Cancel must stop before the unbinding.
    EXPECT_EQ(binds, c.closed ? std::vector<std::string>{"<none>"} : std::vector<std::string>{});
    if (!c.closed) doc->OnCloseDocument();
  }
}

TEST_F(LifecycleTest, ClosingTellsPointerHolders) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  ObservingPointer<CModelDocBase> pointer(doc);
  doc->OnCloseDocument();
  EXPECT_EQ(pointer.Get(), nullptr);
  EXPECT_TRUE(docTemplate->Documents().empty());
}

TEST_F(LifecycleTest, ClosingAnEditedModelWithUndoHistory) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  SelectionContext context;
  // The loop performs three operations and the undo takes one back, so the close meets a history
  // that has been both filled and stepped back.
  context.separateSteps = 1;
  for (int i = 0; i < 3; ++i) {
    // The node is allocated between DoOperation and EndOperation so that the change belongs to an
    // operation that undo can take back.
    doc->DoOperation(std::make_unique<NamedOperation>(32131u), context);
    maNode* n = doc->GetNodePool().Alloc();
    n->x = static_cast<float>(i);
    n->label = -1;
    doc->EndOperation();
  }
  doc->OnEditUndo();
  ASSERT_GT(doc->History().total, 0);
  ObservingPointer<CModelDocBase> pointer(doc);
  kv::base::ScopedScriptedPrompts prompts({IDNO});
  kv::doc::SendCommand(*doc, kv::doc::cmd::FileClose);
  EXPECT_EQ(pointer.Get(), nullptr);
  EXPECT_TRUE(docTemplate->Documents().empty());
}

TEST_F(LifecycleTest, ProblemCommandsGoToTheBoundProblemFirst) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  // Both ends of the ranges 32700 to 32709 and 33200 to 33203, one id inside the first, and the
  // ids 32976 and 57612. The neighbours tried below lie directly outside, for instance 32699 and
  // 32710, so a range wrong by one at either end fails.
  const std::vector<kv::doc::CommandId> problemIds = {32700, 32704, 32709, 32976, 33200, 33203, 57612};
  // Without a problem nobody handles them.
  for (kv::doc::CommandId id : problemIds) EXPECT_FALSE(doc->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr)) << id;

  FakeProblem problem;
  doc->SetActiveClient(&problem);
  for (kv::doc::CommandId id : problemIds) EXPECT_TRUE(doc->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr)) << id;
  // Equal vectors mean that each command arrived once, with its id unchanged and in the order
  // sent.
  EXPECT_EQ(problem.received, problemIds);
  // Neighbours of the ranges are the model's own business.
  problem.received.clear();
  for (kv::doc::CommandId id : {32699u, 32710u, 32975u, 33199u, 33204u, 57611u})
    EXPECT_FALSE(doc->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr)) << id;
  EXPECT_TRUE(problem.received.empty());
  // Updates travel the same way.
  kv::doc::CmdUI ui(32976);
  EXPECT_TRUE(doc->OnCmdMsg(32976, kv::doc::kUpdateCode, &ui, nullptr));
  EXPECT_TRUE(ui.Enabled());
  // A problem that does not handle a command leaves it to the document's routing.
  problem.handles = false;
  EXPECT_FALSE(doc->OnCmdMsg(32700, kv::doc::kCommandCode, nullptr, nullptr));
  // The model's own commands still work while bound.
  problem.handles = true;
  // The fake declines this id because it is not a problem command, and the document then handles
  // it itself.
  EXPECT_TRUE(doc->OnCmdMsg(model_cmd::kShowProperties, kv::doc::kCommandCode, nullptr, nullptr));
  EXPECT_EQ(propertiesShown.back(), doc);
  // Unbinding by another problem changes nothing; by itself it ends the routing.
  FakeProblem other;
  // ResetActiveClient acts only when its argument is the current client, so a problem that lets go
  // late cannot detach the one that took its place.
  doc->ResetActiveClient(&other);
  EXPECT_TRUE(doc->OnCmdMsg(32700, kv::doc::kCommandCode, nullptr, nullptr));
  doc->ResetActiveClient(&problem);
  EXPECT_FALSE(doc->OnCmdMsg(32700, kv::doc::kCommandCode, nullptr, nullptr));
}

TEST_F(LifecycleTest, ProblemDestroyedWithoutUnbindingIsNotCalled) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  {
    // The inner scope destroys the problem while it is still the active client. ActiveClient must
    // then turn null by itself, or the next command would go to a dead object.
    FakeProblem problem;
    doc->SetActiveClient(&problem);
  }
  EXPECT_EQ(doc->ActiveClient(), nullptr);
  EXPECT_FALSE(doc->OnCmdMsg(32976, kv::doc::kCommandCode, nullptr, nullptr));
}

TEST_F(LifecycleTest, ModifiedThreeDimensionalExtensionMakesTheModelModified) {
  const fs::path p = dir / "ext.mod";
  MakeModelFile(p);
  CModelDocImpl* doc = Open(p);
  ASSERT_NE(doc, nullptr);
  doc->SetModel3d(fake3d.Make(0, false));
  EXPECT_FALSE(doc->IsModified());
  // The table holds a single entry, so begin() is the model set above. No call tells the document
  // of the change: IsModified has to ask the service each time.
  fake3d.modified.begin()->second = true;
  EXPECT_TRUE(doc->IsModified());
  // Clearing the flag drops a changed extension and tells the problems of this model file.
  doc->SetModifiedFlag(false);
  EXPECT_EQ(doc->GetModel3d(), nullptr);
  EXPECT_EQ(released3d, std::vector<std::string>{p.string()});
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(LifecycleTest, SavingAModifiedModelDropsItsExtensionAndAnUnmodifiedOneKeepsIt) {
  const fs::path p = dir / "keep.mod";
  MakeModelFile(p);
  CModelDocImpl* doc = Open(p);
  ASSERT_NE(doc, nullptr);
  doc->SetModel3d(fake3d.Make(0, false));
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_NE(doc->GetModel3d(), nullptr);
  // The extension itself is unchanged here. It is the changed 2D model that makes the save drop
  // it, while the save before, with nothing modified, kept it.
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(doc->GetModel3d(), nullptr);
}

TEST_F(LifecycleTest, AModelWithLevelsWritesItsEditedExtensionBesideItsFile) {
  const fs::path p = dir / "levels.mod";
  MakeModelFile(p);
  CModelDocImpl* doc = Open(p);
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> written;
  // Starts from a copy of the fixture's services, so bindings and the modified query keep working
  // while saveModel3d is added.
  ModelDocumentServices s = GetModelDocumentServices();
  // Captured by reference, so the test can make the writer fail later without installing the
  // services again.
  bool refuse = false;
  s.saveModel3d = [&](kv::geom3d::Model& m, const fs::path& to) {
    if (refuse) return false;
    written.push_back(to.filename().string());
    std::ofstream(to) << "3d";
    // Writing must clear the modified state. The extension is kept after the save, so the document
    // would otherwise still count as modified.
    fake3d.modified[&m] = false;
    return true;
  };
  SetModelDocumentServices(s);
  CoordinateFormat f = *doc->GetModelSettings();
  f.levels = true;
  doc->SetModelSettings(f);
  // This save settles the change of settings first. The later saves then depend on the state of
  // the extension alone.
  ASSERT_TRUE(doc->DoFileSave());
  written.clear();
  doc->SetModel3d(fake3d.Make(0, false));

  // Not edited: nothing to write. Edited: written, as new as the model file, and kept.
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_TRUE(written.empty());
  fake3d.modified[doc->GetModel3d().get()] = true;
  ASSERT_TRUE(doc->IsModified());
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(written, std::vector<std::string>{"levels.mod.3d"});
  EXPECT_NE(doc->GetModel3d(), nullptr);
  EXPECT_FALSE(doc->IsModified());
  // The companion must not be older than its model file, so the order in which the two are
  // written, or their times set, matters.
  EXPECT_GE(fs::last_write_time(dir / "levels.mod.3d"), fs::last_write_time(p));
  // Saved under another name, the extension goes along.
  ASSERT_TRUE(doc->DoSave(dir / "moved.mod"));
  EXPECT_EQ(written.back(), "moved.mod.3d");
  // A companion that cannot be written leaves the model file as it was.
  fake3d.modified[doc->GetModel3d().get()] = true;
  refuse = true;
  const auto before = fs::last_write_time(dir / "moved.mod");
  EXPECT_FALSE(doc->DoFileSave());
  EXPECT_TRUE(doc->IsModified());
  // The unchanged time shows that the failing companion stopped the save before the model file was
  // replaced.
  EXPECT_EQ(fs::last_write_time(dir / "moved.mod"), before);
  // Without levels no companion is written.
  refuse = false;
  f.levels = false;
  doc->SetModelSettings(f);
  written.clear();
  fake3d.modified[doc->GetModel3d().get()] = true;
  // The result is left unchecked, since this step is only about no companion being written.
  doc->DoFileSave();
  EXPECT_TRUE(written.empty());
}

TEST_F(LifecycleTest, SwitchTo3dNeedsTheThreeDimensionalLine) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  kv::base::ScopedScriptedPrompts prompts;
  // The command counts as handled even though the switch is refused. The refusal shows in the
  // prompt and in mode3d staying false.
  EXPECT_TRUE(kv::doc::SendCommand(*doc, model_cmd::kSwitch2d3d));
  EXPECT_FALSE(doc->mode3d);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].helpId, model_msg::kModel3dUnavailable);
}

// A frame that only stands for the window being replaced.
class StandInFrame : public kv::doc::Frame {
public:
  bool Create(const kv::doc::CreateContext&) override { return true; }
  kv::doc::View* GetActiveView() const override { return nullptr; }
  void ActivateFrame(bool) override {}
  void DestroyFrame() override {}
};

TEST_F(LifecycleTest, TheWindowSwitchesAskTheApplicationToRebuildTheFrameWithTheirTemplate) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  // Two separate frames, so the checks can tell the frame handed in for replacement from the one
  // the rebuild returns.
  StandInFrame frame, made;
  // Without the application's rebuild nothing happens.
  EXPECT_EQ(doc->OpenView3d(frame), nullptr);
  EXPECT_EQ(doc->OpenView2d(frame), nullptr);

  ModelDocumentServices s = GetModelDocumentServices();
  std::vector<std::pair<kv::doc::Frame*, unsigned>> asked;
  s.rebuildFrameInPlace = [&](kv::doc::Frame& f, unsigned templateId) -> kv::doc::Frame* {
    asked.emplace_back(&f, templateId);
    return &made;
  };
  SetModelDocumentServices(s);
  EXPECT_EQ(doc->OpenView3d(frame), &made);
  EXPECT_EQ(doc->OpenView2d(frame), &made);
  const std::vector<std::pair<kv::doc::Frame*, unsigned>> expected = {{&frame, kModel3dViewTemplateId},
                                                                      {&frame, kModel2dTemplateId}};
  EXPECT_EQ(asked, expected);
}

TEST_F(LifecycleTest, SwitchBuildsTheExtensionAndBackClearsTheRecordsFlag) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  RecordingView view;
  // The document outlives this test body and is closed in the teardown, so the view on the stack
  // is taken off again at the end.
  doc->AddView(&view);
  ModelDocumentServices s = GetModelDocumentServices();
  int builds = 0;
  s.buildExtension = [&](CModelDocImpl&) {
    ++builds;
    return fake3d.Make(1, false);
  };
  SetModelDocumentServices(s);

  kv::doc::SendCommand(*doc, model_cmd::kSwitch2d3d);
  EXPECT_TRUE(doc->mode3d);
  EXPECT_EQ(builds, 1);
  EXPECT_NE(std::find(view.hints.begin(), view.hints.end(), 3), view.hints.end());
  // The command about the changed mode is posted, not sent, so views receive it only once the
  // posted commands run. The update hint above arrives without that.
  app.RunPostedCommands();
  EXPECT_NE(std::find(view.commands.begin(), view.commands.end(), model_cmd::kViewModeChanged), view.commands.end());
  EXPECT_EQ(doc->CreateDocTemplate()->GetResourceId(), kModel3dViewTemplateId);

  // The 3D model was changed: back in 2D the records' own flag is cleared, the model stays modified.
  doc->kv::doc::Document::SetModifiedFlag(true);
  fake3d.modified[doc->GetModel3d().get()] = true;
  kv::doc::SendCommand(*doc, model_cmd::kSwitch2d3d);
  EXPECT_FALSE(doc->mode3d);
  // The qualified call reads the base class's flag alone. The plain IsModified on the next line
  // also takes the extension into account, which is why the two differ.
  EXPECT_FALSE(doc->kv::doc::Document::IsModified());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NE(doc->GetModel3d(), nullptr);
  doc->RemoveView(&view);
}

TEST_F(LifecycleTest, BuilderRefusalsAreReportedAndOthersPassOn) {
  CModelDocImpl* doc = NewModel();
  ASSERT_NE(doc, nullptr);
  struct Case {
    int category, code;
    unsigned message;  // 0: the exception passes on
  };
  // Codes 0 to 3 of category 1 each have a message. The same category with code 4, and category 2
  // even with code 0, must reach the caller, so both numbers decide.
  for (const Case& c : {Case{1, 0, model_msg::kLevelsIncomplete}, Case{1, 1, model_msg::kBuild3dFailed},
                        Case{1, 2, model_msg::kSingleLevel}, Case{1, 3, model_msg::kBuild3dRefused}, Case{1, 4, 0},
                        Case{2, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.code));
    ModelDocumentServices s = GetModelDocumentServices();
    // The case is captured by value because the function is stored in the shared services, which
    // outlive this pass of the loop.
    s.buildExtension = [c](CModelDocImpl&) -> std::shared_ptr<kv::geom3d::Model> {
      throw kv::lib::Exception(c.category, c.code, "build", "level 2 of Core");
    };
    SetModelDocumentServices(s);
    kv::base::ScopedScriptedPrompts prompts;
    if (c.message == 0) {
      EXPECT_THROW(doc->OnSwitch2d3d(), kv::lib::Exception);
      EXPECT_TRUE(prompts.Asked().empty());
    } else {
      doc->OnSwitch2d3d();
      ASSERT_EQ(prompts.Asked().size(), 1u);
      EXPECT_EQ(prompts.Asked()[0].helpId, c.message);
      // For code 0 the text carried by the exception must appear in the prompt, so the user learns
      // which level is meant.
      if (c.code == 0) {
        EXPECT_NE(prompts.Asked()[0].text.find("level 2 of Core"), std::string::npos);
      }
    }
    // Holds for both outcomes: neither a reported refusal nor an exception passing through may
    // leave the document in 3D mode.
    EXPECT_FALSE(doc->mode3d);
  }
}

/// A triangle: the outer area (clockwise loop) and the inner one, which is returned.
maArea* AddTriangle(CModelDocImpl& doc) {
  maNode* n[3];
  maEdge* e[3];
  const float xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    n[i] = doc.GetNodePool().Alloc();
    n[i]->x = xy[i][0];
    n[i]->y = xy[i][1];
    n[i]->label = -1;
  }
  for (int i = 0; i < 3; ++i) {
    e[i] = doc.GetEdgePool().Alloc();
    e[i]->label = -1;
    // A tip names the node it leads to. For edge 0, tips[0] runs from n[0] to n[1] and tips[1]
    // runs back to n[0]. The modulo closes the triangle, as edge 2 leads to n[0].
    e[i]->tips[1].node = n[i];
    e[i]->tips[0].node = n[(i + 1) % 3];
  }
  for (int i = 0; i < 3; ++i) {
    maEdge* before = e[(i + 2) % 3];
    // Links the two tips that leave node i into a ring. At n[0] these are tips[0] of edge 0,
    // towards n[1], and tips[1] of edge 2, towards n[2]. With two edges at each corner, each ring
    // has two members.
    e[i]->tips[0].next = &before->tips[1];
    before->tips[1].next = &e[i]->tips[0];
    n[i]->first = &e[i]->tips[0];
  }
  maArea* outer = doc.GetAreaPool().Alloc();
  outer->label = -1;
  // Start is set before BindLoop, which needs a tip to walk from. From n[1] back to n[0] the loop
  // runs clockwise and bounds the outer area; the opposite tip of the same edge bounds the inner
  // one.
  outer->start = &e[0]->tips[1];
  outer->BindLoop();
  maArea* inner = doc.GetAreaPool().Alloc();
  inner->label = -1;
  inner->start = &e[0]->tips[0];
  inner->BindLoop();
  // The pools hand out entities without numbers, and attributes are attached by number, so this
  // has to run before level texts are written.
  NumberUnnumberedEntities(doc);
  return inner;
}

TEST_F(LifecycleTest, SingleLevelRefusalSelectsTheAreasConcerned) {
  auto doc = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  doc->autoDelete = false;
  // This document is built directly instead of by the template, so its own entity is registered
  // here by hand.
  doc->Attributes().RegisterEntity(doc->AsAttributableEntity(), 0);
  maArea* inner = AddTriangle(*doc);
  LevelTable one;
  one.insert(LevelEntry{0.0, 0, "", "", 1});
  doc->WriteLevelText(inner, FormatLevelTable(one));
  ASSERT_EQ(doc->GetAreaAttributeSet(inner).size(), 1u);
  ModelDocumentServices s = GetModelDocumentServices();
  s.buildExtension = [](CModelDocImpl&) -> std::shared_ptr<kv::geom3d::Model> {
    throw kv::lib::Exception(1, 2, "build", "");
  };
  SetModelDocumentServices(s);
  kv::base::ScopedScriptedPrompts prompts;
  doc->OnSwitch2d3d();
  EXPECT_FALSE(doc->mode3d);
  EXPECT_NE(inner->flags & kFlagAutoSelected, 0);
  int selected = 0;
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
    if (a->flags & kFlagAutoSelected) ++selected;
  // Of the two areas only the inner one has a level table with a single level. The outer area has
  // none and must stay unselected.
  EXPECT_EQ(selected, 1);
  // One undo step (a batch, in the automation's context).
  EXPECT_EQ(doc->History().current, 1);
}

TEST_F(LifecycleTest, ThreeDimensionalDocumentWithoutTheThreeDimensionalLine) {
  CModel3dDoc doc;
  doc.autoDelete = false;
  const fs::path p = dir / "part.m3d";
  // No file exists at this path, yet the open succeeds: the document takes the path and stays
  // without a 3D model.
  EXPECT_TRUE(doc.OnOpenDocument(p));
  EXPECT_EQ(doc.GetPathName(), p);
  EXPECT_EQ(doc.GetModel3d(), nullptr);
  EXPECT_FALSE(doc.IsModified());
  kv::base::ScopedScriptedPrompts prompts;
  EXPECT_FALSE(doc.OnSaveDocument(dir / "other.m3d"));
  EXPECT_EQ(doc.GetPathName(), p);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  // Import: the chosen file cannot be imported; both messages, then the views are refreshed.
  RecordingView view;
  doc.AddView(&view);
  host.ScriptFileDialogs({dir / "shaft.stp"});
  EXPECT_TRUE(kv::doc::SendCommand(doc, model_cmd::kImportGeometry));
  // The count includes the one prompt from the refused save, so the import's two messages are
  // entries 1 and 2.
  ASSERT_EQ(prompts.Asked().size(), 3u);
  EXPECT_EQ(prompts.Asked()[1].helpId, model_msg::kImportFailed);
  EXPECT_NE(prompts.Asked()[2].text.find("shaft.stp"), std::string::npos);
  // Exactly one refresh, even though the import failed.
  EXPECT_EQ(view.hints, std::vector<long>{3});
  ASSERT_FALSE(host.FileDialogs().empty());
  EXPECT_EQ(host.FileDialogs().back().defaultExtension, "stp");
  doc.RemoveView(&view);
  binds.clear();
  doc.OnCloseDocument();
  EXPECT_EQ(binds, std::vector<std::string>{"<none>"});
}

}  // namespace
