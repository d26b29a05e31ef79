// The application services: template registration and lookups, the current and active
// problem, relinking of model and circuit documents, the default problem folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "circuit/document/circuit_doc.h"
#include "common/program_settings.h"
#include "core/progress/messages.h"
#include "data/kinds/kinds.h"
#include "examples/generator/examples.h"
#include "geom3d/model/model.h"
#include "geom3d/model/user_model.h"
#include "model/document/model_doc.h"
#include "problem/document/model_document_link.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/tests/testing/fakes.h"
#include "problem/document/problem_doc.h"
#include "res/kelvane.h"
#include "shell/kelvane_app.h"
#include "shell/process_holders.h"
#include "shell/tests/shell_fakes.h"
#include "solver3d/es/solution.h"
#include "testing/temp_folder.h"

namespace {

using kv::doc::DocTemplate;
using kv::shell::CKelvaneApp;
using shell_testing::FakeCircuit;
using shell_testing::FakeModel;

// gtest builds a new fixture object for each test, so no document or template passes from one test
// to the next through it. Members are destroyed in reverse order of declaration: the folder comes
// first because the files in it must outlast the host and the application.
class Services : public ::testing::Test {
protected:
  // The environment has to be in place before the application object exists, so that anything it
  // looks up while starting already finds the temporary folders and not the user's own. The
  // document manager is then handed over before the templates are registered, because the
  // registered templates are listed by that manager.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (folder / "docs").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    app = std::make_unique<CKelvaneApp>();
    app->SetDocManager(std::make_unique<kv::doc::DocManager>());
    app->RegisterDocTemplates(false);
    app->InstallDocumentServices();
  }
  // The application goes here, while the host and the temporary folder are still alive. A test
  // that has already reset it loses nothing, since resetting an empty pointer does nothing.
  // XDG_CONFIG_HOME stays set until the next SetUp overwrites it.
  void TearDown() override {
    app.reset();
    unsetenv("XDG_DOCUMENTS_DIR");
  }

  // Makes an open problem without reading or writing a problem file. The path is stored twice,
  // through the base class's SetPathName and in the problem's own pathName, so both agree on the
  // folder. Model and circuit names may be bare, as in a problem file: "shared.mod" is later
  // matched with the full path of shared.mod in the temporary folder.
  CProblemDoc* AddProblem(const std::string& name, int kind, const std::string& model, const std::string& circuit = {}) {
    auto* problem = new CProblemDoc();
    app->GetProblemTemplate()->AddDocument(problem);
    const std::string path = (folder / (name + ".pbm")).string();
    problem->Document::SetPathName(path, false);
    problem->pathName = path;
    problem->kind = kind;
    problem->files[kModelSlot] = model;
    problem->files[kCircuitSlot] = circuit;
    return problem;
  }

  // Zero stands for "no template", which lets the tables below expect a missing template as an
  // ordinary number.
  unsigned Id(DocTemplate* t) { return t == nullptr ? 0 : t->GetResourceId(); }

  kv::test::TempFolder folder;
  kv::doc::HeadlessHost host;
  std::unique_ptr<CKelvaneApp> app;
};

// The vectors are compared whole, so a missing, extra or moved template fails. The ids are not in
// numeric order: 157 stands before 145, and 1339 after 1345.
TEST_F(Services, TemplatesAreRegisteredInTheirFixedOrder) {
  std::vector<unsigned> ids;
  for (DocTemplate* t : app->GetDocManager().Templates()) ids.push_back(t->GetResourceId());
  // The postprocessors' rows are not part of this build; the circuit's row is engine code.
  EXPECT_EQ(ids, (std::vector<unsigned>{129, 130, 131, 132, 133, 134, 135, 136, 137, 157, 145, 1341, 1344, 1345,
                                        1339, 1355, 1358}));
  for (DocTemplate* t : app->GetDocManager().Templates())
    EXPECT_TRUE(t->FrameClassName().empty()) << "a headless template makes no frames: " << t->GetResourceId();
}

TEST_F(Services, TemplateLookups) {
  // Indexed by problem kind. Kinds 2 and 3 share template 133 and kinds 1 and 7 share 132, so a
  // template id alone does not tell the kind. Kind 10, one past the table, has to give null.
  const unsigned dataByKind[10] = {131, 132, 133, 133, 136, 134, 135, 132, 137, 157};
  for (int kind = 0; kind < kKindCount; ++kind) EXPECT_EQ(Id(app->GetDataTemplate(kind)), dataByKind[kind]) << kind;
  EXPECT_EQ(app->GetDataTemplate(10), nullptr);

  struct FileKind {
    int code;
    unsigned id;
  };
  // Codes 7 and -5 expect the same template as code 1, which makes 1341 the answer for codes
  // without an entry of their own here.
  for (FileKind c : {FileKind{-1, 129}, FileKind{0, 130}, FileKind{3, 145}, FileKind{-2, 1355}, FileKind{1, 1341},
                     FileKind{7, 1341}, FileKind{-5, 1341}})
    EXPECT_EQ(Id(app->GetTemplateForFileKind(c.code)), c.id) << c.code;

  struct Type {
    int code;
    unsigned id;
    int kind;
  };
  // Each row is type code, template id (0 for none) and problem kind, where 10 means that the type
  // is no problem kind. Where two kinds share a template, the type gives the lower one: type 3
  // gives kind 1, not 7, and type 4 gives kind 2, not 3.
  const Type types[] = {{0, 129, 10},  {1, 130, 10},  {2, 131, 0},  {3, 132, 1},  {4, 133, 2},   {5, 0, 10},
                        {6, 136, 4},   {7, 134, 5},   {8, 135, 6},  {9, 137, 8},  {10, 157, 9},  {11, 0, 10},
                        {12, 145, 10}, {13, 1355, 10}, {14, 0, 10}, {-1, 0, 10}};
  for (const Type& t : types) {
    EXPECT_EQ(Id(app->TemplateForType(t.code)), t.id) << t.code;
    EXPECT_EQ(kv::shell::ProblemKindOfType(t.code), t.kind) << t.code;
  }
}

TEST_F(Services, ATemplateRegisteredByItsOwnCodeKeepsItsRow) {
  CKelvaneApp other;  // a second application object: the first stays current
  bool called = false;
  // The registrar has to be added before RegisterDocTemplates runs, because that call is what
  // invokes it. It receives the application being set up, and must store its template under the
  // row itself for TemplateOfRow to find it.
  kv::shell::AddTemplateRegistrar(11, [&](CKelvaneApp& application, int row) {
    called = true;
    application.SetTemplateOfRow(row, application.RegisterDocTemplate(std::make_unique<DocTemplate>(7000, "", "", "")));
  });
  other.RegisterDocTemplates(false);
  EXPECT_TRUE(called);
  EXPECT_EQ(Id(other.TemplateOfRow(11)), 7000u);
  EXPECT_EQ(Id(other.GetDocManager().Templates()[10]), 7000u) << "the row's place in the order";
}

// Follows the lookup through its sources: a kept problem, the first problem of the template when
// there is no window, and the active view's document when there is one.
TEST_F(Services, CurrentProblem) {
  EXPECT_EQ(app->GetCurrentProblem(), nullptr);
  CProblemDoc* first = AddProblem("first", 0, "first.mod");
  CProblemDoc* second = AddProblem("second", 0, "second.mod");
  // No window: the first problem of the template, kept from then on.
  EXPECT_EQ(app->GetCurrentProblem(), first);
  app->SetCurrentProblem(second);
  EXPECT_EQ(app->GetCurrentProblem(), second);
  // Forgetting a problem that is not the current one must leave the current one alone; only the
  // second call clears it, so the part with a window starts with nothing kept.
  app->ForgetCurrentProblem(first);
  EXPECT_EQ(app->GetCurrentProblem(), second);
  app->ForgetCurrentProblem(second);

  // With a window: the problem of the active view's document.
  kv::doc::testing::FakeFrame main("main"), child("child");
  main.activeChild = &child;
  app->SetMainFrame(&main);
  FakeModel model;
  model.autoDelete = false;  // a document whose last view goes would close itself
  // The child frame takes ownership of the view and the test keeps a plain pointer, so that the
  // same view can be attached first to the model and later to a problem.
  auto* view = static_cast<kv::doc::testing::FakeView*>(child.AddView(std::make_unique<kv::doc::testing::FakeView>(&child)));
  model.AddView(view);
  // Two problems are open, yet the answer is null: with an active view the lookup does not fall
  // back to the template's first problem.
  EXPECT_EQ(app->GetCurrentProblem(), nullptr) << "a model no problem links";
  second->AttachModelDocument(&model);
  EXPECT_EQ(app->GetCurrentProblem(), second) << "a null answer is not kept; the next call looks again";
  model.RemoveView(view);
  second->DetachModelDocument(&model);
  // Clears the problem kept by the previous lookup; otherwise the next check would pass without
  // looking at the view's document.
  app->SetCurrentProblem(nullptr);
  // Switched off only while the view is attached, since removing the last view would otherwise
  // close the problem, which is still needed below.
  second->autoDelete = false;
  second->AddView(view);
  EXPECT_EQ(app->GetCurrentProblem(), second);
  second->RemoveView(view);
  second->autoDelete = true;
  // The frames are locals of this test and die before TearDown resets the application, so its
  // pointer to them is cleared first.
  app->SetMainFrame(nullptr);

  // Closing the current problem forgets it.
  app->SetCurrentProblem(first);
  // Only the pointer value is compared afterwards, and for inequality instead of null, because the
  // lookup can still answer with the second problem, which stays open.
  first->OnCloseDocument();
  EXPECT_NE(app->GetCurrentProblem(), first);
}

TEST_F(Services, ActiveProblemAndModel) {
  // Both controllers have the same type, so the compiler would not notice a mix-up of the two
  // slots; the two different addresses show it.
  kv::shell::PropertiesPaneController problem, model;
  EXPECT_EQ(app->GetActiveProblem(), nullptr);
  app->SetActiveProblem(&problem);
  app->SetActiveModel(&model);
  EXPECT_EQ(app->GetActiveProblem(), &problem);
  EXPECT_EQ(app->GetActiveModel(), &model);
  app->SetActiveProblem(nullptr);
  EXPECT_EQ(app->GetActiveProblem(), nullptr);
}

// Problems a and b name the same model and circuit but differ in kind (6 and 0), while c names
// another model. This separates matching by file from matching by kind.
TEST_F(Services, RelinkingModelsAndCircuits) {
  CProblemDoc* a = AddProblem("a", 6, "shared.mod", "drive.kcr");
  CProblemDoc* b = AddProblem("b", 0, "shared.mod", "drive.kcr");
  CProblemDoc* c = AddProblem("c", 1, "other.mod");
  FakeModel model;
  app->RelinkModel(&model, folder / "shared.mod");
  EXPECT_EQ(a->GetModelDocument(), &model);
  EXPECT_EQ(b->GetModelDocument(), &model);
  EXPECT_EQ(c->GetModelDocument(), nullptr);
  // Saved under another name: the problems of the old name let it go, those of the new take it.
  app->RelinkModel(&model, folder / "other.mod");
  EXPECT_EQ(a->GetModelDocument(), nullptr);
  EXPECT_EQ(c->GetModelDocument(), &model);
  // An empty path matches no problem, so relinking with it only unlinks. The client check covers
  // the model's end of the link as well as the problem's.
  app->RelinkModel(&model, {});
  EXPECT_EQ(c->GetModelDocument(), nullptr);
  EXPECT_EQ(model.client, nullptr);

  FakeCircuit circuit;
  app->RelinkCircuit(&circuit, folder / "drive.kcr");
  EXPECT_EQ(a->GetCircuitDocument(), &circuit) << "AC magnetics links circuits";
  EXPECT_EQ(b->GetCircuitDocument(), nullptr) << "electrostatics does not";
  app->RelinkCircuit(&circuit, {});
  EXPECT_EQ(a->GetCircuitDocument(), nullptr);
}

TEST_F(Services, AModelDocumentRelinksWhenItOpensAndCloses) {
  // WriteExamples returns an error text, and an empty one means success.
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "busbar"), "");
  CProblemDoc* a = AddProblem("a", 5, "busbar.mod");
  // The file name is the same but the folder differs, so b is linked by mistake if only file names
  // are compared.
  CProblemDoc* b = AddProblem("b", 5, "elsewhere/busbar.mod");
  kv::doc::Document* model = app->OpenDocumentFile(folder / "busbar.mod", false);
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(a->IsLinkedDocument(kModelSlot, model)) << "opening the model linked the problem naming it";
  EXPECT_FALSE(b->IsLinkedDocument(kModelSlot, model));
  model->OnCloseDocument();
  EXPECT_EQ(a->GetModelDocument(), nullptr) << "closing it unlinked it";
}

TEST_F(Services, ACircuitOpenedAfterTheApplicationWentReachesNoProblems) {
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "rl_coil"), "");
  // The hook belongs to the class and not to a document, so it can be asked for before any circuit
  // exists and would affect circuits opened later.
  EXPECT_TRUE(CCircuitDoc::HasRelinkHook());
  app.reset();
  // The circuit's relinking hook went with the application that installed it.
  EXPECT_FALSE(CCircuitDoc::HasRelinkHook());
  CCircuitDoc circuit;
  EXPECT_TRUE(circuit.OnOpenDocument(folder / "rl_coil.kcr"));
  EXPECT_EQ(circuit.LinkedProblem(), nullptr);
}

TEST_F(Services, AChanged3DModelDropsTheSolutionsOfTheProblemsOnItsFile) {
  CProblemDoc* a = AddProblem("a", 0, "spheres.m3d");
  CProblemDoc* b = AddProblem("b", 0, "spheres.m3d");
  CProblemDoc* c = AddProblem("c", 0, "plates.m3d");
  // An empty model and a solution object made from a mere file name are enough here, as nothing is
  // solved. Both are set on all three problems, so the checks below can tell what was dropped from
  // what was never there.
  for (CProblemDoc* p : {a, b, c}) {
    p->geometryClass = 3;
    p->Set3DSolution(std::make_shared<kv::solver::Solution>(p->pathName + ".res"));
    p->Set3DModel(std::make_shared<kv::geom3d::Model>());
    ASSERT_TRUE(p->Has3DSolution());
  }
  auto* model = dynamic_cast<ModelSpace::CModelDocBase*>(app->OpenDocumentFile(folder / "spheres.m3d", false));
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(model->Is3d());
  model->Model3dChanged();
  for (CProblemDoc* p : {a, b}) {
    EXPECT_FALSE(p->Has3DSolution()) << p->pathName;
    EXPECT_EQ(p->Get3DModel(), nullptr) << p->pathName;
  }
  EXPECT_TRUE(c->Has3DSolution()) << "a problem on another model file keeps its solution";
  EXPECT_NE(c->Get3DModel(), nullptr);
  // Without a file of its own the model concerns no problem.
  model->OnCloseDocument();
  ModelSpace::CModel3dDoc unnamed;
  unnamed.Model3dChanged();
  EXPECT_TRUE(c->Has3DSolution());
}

TEST_F(Services, LabelNamesOfTheProblemsOfAModel) {
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "busbar"), "");
  CProblemDoc* bar = AddProblem("bar", 5, "busbar.mod");
  // AddProblem fills only the model and circuit slots; the data file has to be named before
  // LoadDataLabels can read it.
  bar->files[kDataSlot] = "busbar.dcf";
  bar->LoadDataLabels();
  AddProblem("other", 5, "other.mod");
  // Takes the model as a full path although the problems hold bare names, so the lookup has to
  // resolve them against the problem's folder.
  auto names = [&](int objectKind, const std::string& model) {
    std::vector<LabelNameRecord> records;
    app->CollectDataLabelNames(records, objectKind, model);
    std::vector<std::string> out;
    for (const LabelNameRecord& r : records) out.push_back(r.Name());
    return out;
  };
  EXPECT_EQ(names(0, (folder / "busbar.mod").string()), std::vector<std::string>{"Copper"});
  EXPECT_EQ(names(1, (folder / "busbar.mod").string()), (std::vector<std::string>{"Supply", "Return"}));
  // The problem "other" does name this model, but no data labels were loaded for it, so it adds
  // nothing.
  EXPECT_TRUE(names(0, (folder / "other.mod").string()).empty());
}

TEST_F(Services, AProblemListsTheLabelsOfItsOpen3dModelAsEditedNotAsSaved) {
  // Labels given in memory and never saved: regions, faces, edges and vertices are the label
  // kinds 0 to 3; each name comes once, in name order, cut to 16 characters.
  auto labelled = [] {
    auto model = std::make_shared<kv::geom3d::Model>();
    kv::geom3d::UserModel& user = model->userModel();
    // The dimension travels as the type of an argument, so the template parameter is deduced at
    // the call. Label kinds run the other way from dimensions, kind = 3 - d: "rim", added with d =
    // 1, is expected under kind 2.
    auto add = [&user]<unsigned d>(std::integral_constant<unsigned, d>, const char* label) {
      kv::geom3d::UserEntityN<d>* e = user.newEntity<d>();
      e->label = label;
      user.addEntity(e);
    };
    // A repeated and an empty label are included on purpose: four regions must yield only "air"
    // and "steel".
    for (const char* label : {"steel", "air", "", "steel"}) add(std::integral_constant<unsigned, 3>{}, label);
    add(std::integral_constant<unsigned, 2>{}, "a face label longer than sixteen");
    add(std::integral_constant<unsigned, 1>{}, "rim");
    add(std::integral_constant<unsigned, 0>{}, "tip");
    return model;
  };
  auto names = [](CProblemDoc& problem, int kind) {
    std::vector<LabelNameRecord> records;
    problem.CollectModelLabelNames(records, kind);
    std::vector<std::string> out;
    for (const LabelNameRecord& r : records) out.push_back(r.Name());
    return out;
  };
  const std::vector<std::vector<std::string>> expected = {{"air", "steel"}, {"a face label lon"}, {"rim"}, {"tip"}};

  // A 3D model document, and a 2D one while it shows its 3D window.
  ModelSpace::CModel3dDoc doc3d;
  // The documents are local objects, so they must not delete themselves when closed.
  doc3d.autoDelete = false;
  doc3d.SetPathName(folder / "solid.mod", false);
  ModelSpace::CModelDocImpl doc2d;
  doc2d.autoDelete = false;
  doc2d.SetPathName(folder / "extended.mod", false);
  doc2d.mode3d = true;
  for (ModelSpace::CModelDocBase* doc : std::initializer_list<ModelSpace::CModelDocBase*>{&doc3d, &doc2d}) {
    CProblemDoc* problem = AddProblem("solid", 0, doc->GetPathName().string());
    problem->geometryClass = doc == &doc3d ? 3 : 2;
    // Built anew in each pass, because the edit below renames the edge and would spoil the second
    // pass's expected names.
    const auto model = labelled();
    doc->SetModel3d(model);
    problem->SetModelDocument(ProblemModelOf(doc));
    for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(names(*problem, kind), expected[static_cast<std::size_t>(kind)]) << kind;
    // An edit is listed at once; nothing was written.
    model->userModel().edges()[0]->label = "lid";
    EXPECT_EQ(names(*problem, 2), std::vector<std::string>{"lid"});
    EXPECT_FALSE(std::filesystem::exists(doc->GetPathName()));
    // The problem stays open until TearDown, while the documents are locals that go earlier, so
    // the link is cut before either disappears.
    problem->SetModelDocument(nullptr);
    doc->SetModel3d(nullptr);
  }
}

TEST_F(Services, StatusTextGoesToTheStatusSink) {
  std::vector<std::string> shown;
  kv::lib::MessageSinks sinks;
  sinks.status = [&](const std::string& text) { shown.push_back(text); };
  const kv::lib::ScopedMessageSinks capture(sinks);
  // Message 0 is a complete text, while 4091 has a place for the argument: "Mesh" comes out within
  // the sentence.
  app->SetStatusText(0);
  app->SetStatusText(4091, "Mesh");
  EXPECT_EQ(shown, (std::vector<std::string>{"Ready", "This build cannot run the step: Mesh."}));
}

TEST_F(Services, DefaultProblemFolder) {
  std::string folderText;
  app->GetDefaultProblemFolder(folderText);
  EXPECT_EQ(folderText, (folder / "docs" / "Kelvane").string());
  // A location in the profile takes precedence over the documents folder, which is still set at
  // this point.
  kv::common::ProfileSection().WriteString("defaultProblemLocation", "/srv/problems");
  app->GetDefaultProblemFolder(folderText);
  EXPECT_EQ(folderText, "/srv/problems");

  unsetenv("XDG_DOCUMENTS_DIR");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // Asks the fallback function directly, because GetDefaultProblemFolder would go on returning the
  // location written to the profile above.
  EXPECT_EQ(kv::shell::DefaultDocumentsProblemFolder(), std::string(home) + "/Documents/Kelvane");
}

TEST_F(Services, SettingsAndRecentFilesComeFromTheProfile) {
  // Written before LoadSettings, which is what brings the profile's value into the settings
  // object.
  kv::common::ProfileSection().WriteInt("undoDepth", 40);
  app->LoadSettings();
  EXPECT_EQ(app->GetSettings().GetUndoDepth(), 40);
  ASSERT_NE(app->GetRecentFiles(), nullptr);
  EXPECT_EQ(app->GetRecentFiles()->MaxSize(), 8u);
}

// Each Replace revokes the record it displaces. The second call displaces cookie 7 and reports it;
// the third displaces the record with cookie 0 and reports nothing, which leaves exactly one
// entry.
TEST(ProcessHolders, RunningObjectRegistrationRevokesTheOldRecord) {
  std::vector<std::uint32_t> revoked;
  kv::shell::RunningObjectRegistration::SetRevoker([&](std::uint32_t cookie) { revoked.push_back(cookie); });
  auto first = std::make_unique<kv::shell::RunningObjectRecord>();
  first->cookie = 7;
  kv::shell::RunningObjectRegistration::Replace(std::move(first));
  kv::shell::RunningObjectRegistration::Replace(std::make_unique<kv::shell::RunningObjectRecord>());  // cookie 0
  kv::shell::RunningObjectRegistration::Replace(nullptr);
  EXPECT_EQ(revoked, std::vector<std::uint32_t>{7}) << "a record with cookie 0 has nothing to revoke";
  EXPECT_EQ(kv::shell::RunningObjectRegistration::Current(), nullptr);
  // The registration is static and outlives this test, while the revoker refers to a local vector,
  // so the revoker is removed before returning.
  kv::shell::RunningObjectRegistration::SetRevoker({});
  EXPECT_EQ(kv::shell::AutomationShapeRecord(), (std::array<double, 4>{0, 0, 1, 1}));
}

}  // namespace
