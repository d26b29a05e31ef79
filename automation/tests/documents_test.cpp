// The document objects and collections in the program's own process: problems opened through
// the application's collections, their settings with the refusals of bad values, a solve, the
// model, and the lifetime rules when a document closes while a client holds its object.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/circuit_thunk.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/labels.h"
#include "automation/objects/links.h"
#include "automation/objects/model_thunk.h"
#include "automation/objects/problem_thunk.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_edits.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "problem/document/problem_doc.h"
#include "res/kelvane.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"
#include "testing/temp_folder.h"

namespace Autoplex {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::Variant;

// Builds the failure code of a message number: the error bit and the interface facility above, the
// number in the low 16 bits. Message 10001 is 0x2711, so its code is 0x80042711. The number must
// stay below 65536 or it would spill into the facility.
HRESULT Code(std::int32_t id) { return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(id)); }

// Runs the application without windows in a temporary folder that holds the capacitor example, and
// talks to it through the application's own collections. The tests look at both sides: the
// automation objects as a client sees them, and the documents behind them through `app`.
class Documents_ : public ::testing::Test {
protected:
  // The environment comes first, so that settings and documents looked up while the application is
  // built fall into the temporary folder. The templates are registered before the first document
  // is opened, since opening goes through them.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (folder / "docs").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    kv::shell::RegisterEngineSteps();
    app = std::make_unique<kv::shell::CKelvaneApp>();
    app->SetDocManager(std::make_unique<kv::doc::DocManager>());
    app->RegisterDocTemplates(false);
    app->InstallDocumentServices();
    // WriteExamples answers with an error text, so an empty string means the files are there.
    ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "coaxial_capacitor"), "");
    ASSERT_EQ(CoApplication::Instance().get_Problems(problems.Put()), kv::com::S_OK);
  }
  // The client's collection is released first, then the documents are closed while the application
  // still exists, and the application goes last.
  void TearDown() override {
    problems.Reset();
    app->CloseAllDocuments(true);
    app.reset();
    unsetenv("XDG_DOCUMENTS_DIR");
  }

  // Opens the example, or gives an empty pointer when that fails, so callers check the result
  // before using it. While the document is open, a further call gives the same object again.
  ComPtr<IProblem> OpenCoaxial() {
    ComPtr<IDocument> document;
    EXPECT_EQ(problems->Open(BString::FromUtf8((folder / "coaxial_capacitor.pbm").string()), document.Put()),
              kv::com::S_OK);
    ComPtr<IProblem> problem;
    if (document) document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    return problem;
  }

  // The folder and the host are declared before the application, so they are still there when it
  // is destroyed.
  kv::test::TempFolder folder;
  kv::doc::HeadlessHost host;
  std::unique_ptr<kv::shell::CKelvaneApp> app;
  ComPtr<Documents> problems;
};

// Covers the ways to reach an open document: by number, by name and by walking the collection.
TEST_F(Documents_, ItemsByIndexAndNameAndTheEnumerator) {
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  std::int32_t kind = -1;
  problem->get_DocumentKind(&kind);
  EXPECT_EQ(kind, kKindProblem);
  ComPtr<IProblem> again = OpenCoaxial();
  EXPECT_EQ(again.Get(), problem.Get()) << "one object per document";

  std::int32_t count = 0;
  problems->get_Count(&count);
  EXPECT_EQ(count, 1);
  // Three kinds of miss are told apart: no usable index (10000), a number out of range (10001),
  // and a name that no open document has, which is S_FALSE and no error. With one document open,
  // the text "2" is read as the number 2 and so gives 10001, not S_FALSE.
  struct Case {
    Variant index;
    HRESULT hr;
    bool found;
  } cases[] = {
      {Variant::FromI4(1), kv::com::S_OK, true},
      {Variant::FromUtf8("COAXIAL_CAPACITOR"), kv::com::S_OK, true},  // case and extension ignored
      {Variant::FromUtf8("coaxial_capacitor.pbm"), kv::com::S_OK, true},
      {Variant::FromUtf8("2"), Code(10001), false},  // a text that reads as a number is a number
      {Variant::FromI4(0), Code(10001), false},
      {Variant::FromI4(2), Code(10001), false},
      {Variant(), Code(10000), false},
      {Variant::FromUtf8(""), Code(10000), false},
      {Variant::FromUtf8("other"), kv::com::S_FALSE, false},
      {Variant::FromUtf8(std::string(100000, 'x')), kv::com::S_FALSE, false},
  };
  for (const Case& c : cases) {
    ComPtr<IDocument> item;
    EXPECT_EQ(problems->get_Item(c.index, item.Put()), c.hr);
    EXPECT_EQ(static_cast<bool>(item), c.found);
    // S_FALSE is a success code and leaves no error information to look at, so only real failures
    // are checked for it.
    if (kv::com::Failed(c.hr)) {
      const auto info = kv::com::GetErrorInfo();
      ASSERT_TRUE(info);
      EXPECT_EQ(info->iid, Documents::iid);
    }
  }

  // The enumerator walks the documents once, and Count inside the walk keeps its cursor.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(problems->get__NewEnum(unknown.Put()), kv::com::S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put()));
  ASSERT_TRUE(walk);
  Variant items[3];
  std::uint32_t fetched = 0;
  // Asking for nothing succeeds and moves nothing, so the walk below still starts at the first
  // document.
  EXPECT_EQ(walk->Next(0, items, &fetched), kv::com::S_OK);
  EXPECT_EQ(fetched, 0u);
  problems->get_Count(&count);
  // Three asked for with one document open: one is fetched, the answer is S_FALSE and the second
  // slot stays empty.
  EXPECT_EQ(walk->Next(3, items, &fetched), kv::com::S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0].Type(), kv::com::VT_DISPATCH);
  EXPECT_EQ(items[1].Type(), kv::com::VT_EMPTY);
  // The fetched count may be left out when a single item is asked for, but the item array may not
  // be null.
  EXPECT_EQ(walk->Next(1, items, nullptr), kv::com::S_FALSE);
  EXPECT_EQ(walk->Next(1, nullptr, &fetched), kv::com::E_POINTER);
  // Back at the start, the walk is cloned there. The clone can therefore skip the one document,
  // while skipping two on the walk runs past the end.
  walk->Reset();
  ComPtr<kv::com::IEnumVARIANT> clone;
  ASSERT_EQ(walk->Clone(clone.Put()), kv::com::S_OK);
  EXPECT_EQ(clone->Skip(1), kv::com::S_OK);
  EXPECT_EQ(walk->Skip(2), kv::com::S_FALSE) << "the clone's cursor is its own";

  ComPtr<Documents> data;
  // The collection of such a kind can still be had and counts 0; it is Open that finds nothing to
  // open the file with.
  CoApplication::Instance().get_DataDocuments(7, data.Put());
  data->get_Count(&count);
  EXPECT_EQ(count, 0);
  ComPtr<IDocument> none;
  EXPECT_EQ(data->Open(BString::FromUtf8("x.des"), none.Put()), kv::com::S_FALSE) << "a kind without a template";
}

// The document stores the description as text whatever type was put. The type that comes back
// depends on whether that text reads as a number.
TEST_F(Documents_, TheDescriptionIsHeldWithTheProblemAndReadsBackAsANumberWhenItIsOne) {
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  // The document behind the automation object, to see what was really stored and not only what is
  // read back.
  auto* document = dynamic_cast<CProblemDoc*>(app->GetProblemDocuments().front());
  ASSERT_NE(document, nullptr);
  // The text "12.5" is stored as it is but comes back as the number 12.5, and the number 3 is
  // stored as "3". An empty variant becomes an empty text and is read back as a string, not as an
  // empty variant.
  struct Case {
    const char* what;
    kv::com::Variant put;
    kv::com::VarType type;
    std::string text;
    double number;
  } cases[] = {
      {"a note", kv::com::Variant::FromUtf8("cable, 50 Hz"), kv::com::VT_BSTR, "cable, 50 Hz", 0},
      {"a text that reads as a number", kv::com::Variant::FromUtf8("12.5"), kv::com::VT_R8, "12.5", 12.5},
      {"a number", kv::com::Variant::FromR8(3), kv::com::VT_R8, "3", 3},
      {"empty", kv::com::Variant(), kv::com::VT_BSTR, "", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(problem->put_Description(c.put), kv::com::S_OK) << c.what;
    EXPECT_EQ(document->GetProps().description, c.text) << c.what;
    kv::com::Variant back;
    // Asserted, because the type and the value checked next mean nothing if the read failed.
    ASSERT_EQ(problem->get_Description(&back), kv::com::S_OK) << c.what;
    ASSERT_EQ(back.Type(), c.type) << c.what;
    if (c.type == kv::com::VT_R8) EXPECT_EQ(back.R8(), c.number) << c.what;
    else EXPECT_EQ(back.String().ToUtf8(), c.text) << c.what;
  }
  EXPECT_FALSE(document->IsModified()) << "a description alone leaves the problem unmodified";
  EXPECT_EQ(problem->get_Description(nullptr), kv::com::E_POINTER);
}

// Runs every refused value first and compares the settings once at the end, so one refusal that
// changed a compared setting is enough to fail the test.
TEST_F(Documents_, BadSettingsAreRefusedAndChangeNothing) {
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  auto* document = dynamic_cast<CProblemDoc*>(app->GetProblemDocuments().front());
  ASSERT_NE(document, nullptr);
  // A copy, not a reference: it must keep the values from before the calls. `after` below is a
  // reference and shows the document as it is then.
  const ProblemProps before = document->GetProps();
  // The calls are stored as functions so that each runs inside the loop, just before its error
  // information is read. The last three cases are refused quietly with S_FALSE and no message.
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"kind 10", [&] { return problem->put_ProblemType(10); }, Code(10002)},
      {"kind -1", [&] { return problem->put_ProblemType(-1); }, Code(10002)},
      {"class 2", [&] { return problem->put_Class(2); }, Code(10003)},
      {"unit 8", [&] { return problem->put_LengthUnit(8); }, Code(10008)},
      {"unit -1", [&] { return problem->put_LengthUnit(-1); }, Code(10008)},
      {"plane strain 2", [&] { return problem->put_PlaneStrain(2); }, Code(10009)},
      {"polar 2", [&] { return problem->put_PolarCoordinates(2); }, Code(10010)},
      {"precision 3", [&] { return problem->put_Precision(3); }, Code(10031)},
      {"frequency -1", [&] { return problem->put_Frequency(-1); }, Code(4000)},
      {"frequency NaN", [&] { return problem->put_Frequency(std::nan("")); }, Code(4000)},
      {"frequency 1e300", [&] { return problem->put_Frequency(1e300); }, Code(4000)},
      {"time step -1", [&] { return problem->put_TimeStep(-1); }, Code(1025)},
      {"store step 0", [&] { return problem->put_StoreStep(0); }, Code(1025)},
      {"time limit -inf", [&] { return problem->put_TimeLimit(-std::numeric_limits<double>::infinity()); }, Code(1025)},
      {"z length 0", [&] { return problem->put_ZLength(0); }, Code(4017)},
      {"results before solving", [&] { return problem->AnalyzeResults(); }, Code(10011)},
      {"file name 7", [&] { return problem->put_FileName(7, BString::FromUtf8("x.mod")); }, kv::com::S_FALSE},
      {"circuit of kind 0", [&] { return problem->put_FileName(3, BString::FromUtf8("x.kcr")); }, kv::com::S_FALSE},
      {"huge file name", [&] { return problem->put_FileName(0, BString::FromUtf8(std::string(5000, 'm'))); },
       kv::com::S_FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
    if (kv::com::Failed(c.expected)) {
      // The error information must name IProblem and carry a text, so that a client can show the
      // user why the value was refused.
      const auto info = kv::com::GetErrorInfo();
      ASSERT_TRUE(info) << c.what;
      EXPECT_EQ(info->iid, IProblem::iid) << c.what;
      EXPECT_FALSE(info->description.empty()) << c.what;
    }
  }
  const ProblemProps& after = document->GetProps();
  EXPECT_EQ(after.kind, before.kind);
  EXPECT_EQ(after.lengthUnit, before.lengthUnit);
  EXPECT_EQ(after.zLength, before.zLength);
  EXPECT_EQ(after.files, before.files);
  // A refused value must not mark the document as changed either.
  EXPECT_FALSE(document->IsModified());

  // Good values: the depth is given in the problem's length unit.
  EXPECT_EQ(problem->put_LengthUnit(1), kv::com::S_OK);
  // The depth is stored in another unit than it is given in: 2 in length unit 1 becomes 0.002 in
  // the document.
  EXPECT_EQ(problem->put_ZLength(2), kv::com::S_OK);
  EXPECT_FLOAT_EQ(document->zLength, 0.002f);
  kv::com::BString name;
  problem->get_FileName(3, &name);
  EXPECT_EQ(name.ToUtf8(), "");
  problem->put_Saved(1);  // only VARIANT_TRUE marks the document saved
  // VARIANT_TRUE is -1, so the 1 put above is a different value and the document still counts as
  // unsaved.
  kv::com::VariantBool saved = 0;
  problem->get_Saved(&saved);
  EXPECT_EQ(saved, kv::com::VARIANT_FALSE);
  // While adaptive stepping is on, the time step reads as -1 and not as a length of time. After it
  // is switched off, the store step reads 0.
  EXPECT_EQ(problem->put_AdaptiveStep(kv::com::VARIANT_TRUE), kv::com::S_OK);
  double step = 0;
  problem->get_TimeStep(&step);
  EXPECT_EQ(step, -1);
  problem->put_AdaptiveStep(kv::com::VARIANT_FALSE);
  problem->get_StoreStep(&step);
  EXPECT_EQ(step, 0);
}

// Follows one problem from loading its model through a solve to saving it under another name.
TEST_F(Documents_, SolveSaveAndTheModel) {
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  ComPtr<IModel> model;
  // Asking for the model does not load it. Only after LoadModel does the same request give an
  // object.
  EXPECT_EQ(problem->get_Model(model.Put()), kv::com::S_FALSE) << "not loaded yet";
  EXPECT_EQ(problem->LoadModel(), kv::com::S_OK);
  ASSERT_EQ(problem->get_Model(model.Put()), kv::com::S_OK);
  std::int32_t kind = -1;
  model->get_DocumentKind(&kind);
  EXPECT_EQ(kind, kKindModel);
  EXPECT_EQ(model->put_LengthUnit(8), Code(10008));
  // The automation grid is reset to nice steps of its own at every Grid request.
  struct GridCase {
    // The steps go down to the nearest 1, 2 or 5 times a power of ten: 0.03 becomes 0.02 and 0.07
    // becomes 0.05, while 1 is already such a step and stays.
    double step, nice;
  } grids[] = {{1, 1}, {0.03, 0.02}, {0.07, 0.05}};
  for (const GridCase& g : grids) {
    // AutomationGrid gives access to one shared record. It is spoilt before each request, origin
    // included, so that the check below sees the request itself put the origin back to 0 and
    // choose the steps.
    AutomationGrid() = {0.5, 0.5, g.step, g.step};
    ComPtr<Grid> grid;
    EXPECT_EQ(model->get_Grid(grid.Put()), kv::com::S_OK);
    EXPECT_EQ(AutomationGrid(), (GridRecord{0, 0, g.nice, g.nice})) << g.step;
  }
  // Here 5 counts as true and is read back as VARIANT_TRUE, unlike Saved, where a 1 has no effect.
  EXPECT_EQ(model->put_AutoRemesh(5), kv::com::S_OK);
  kv::com::VariantBool remesh = 0;
  model->get_AutoRemesh(&remesh);
  EXPECT_EQ(remesh, kv::com::VARIANT_TRUE);
  ComPtr<ExportSettings> exportSettings;
  EXPECT_EQ(model->get_ExportSettings(exportSettings.Put()), kv::com::S_OK);

  kv::com::VariantBool can = 0;
  problem->get_CanSolve(&can);
  EXPECT_EQ(can, kv::com::VARIANT_TRUE);
  ComPtr<SolvingState> state;
  // With 0 the solve runs on this thread and is finished when the call returns, so the results can
  // be checked at once without waiting.
  ASSERT_EQ(problem->SolveProblem(0, state.Put()), kv::com::S_OK);
  EXPECT_FALSE(state) << "a solve on the calling thread gives no state object";
  kv::com::VariantBool solved = 0;
  problem->get_Solved(&solved);
  EXPECT_EQ(solved, kv::com::VARIANT_TRUE);
  // The results are written next to the problem file, under its name.
  EXPECT_TRUE(std::filesystem::exists(folder / "coaxial_capacitor.res"));
  std::int32_t nodes = 0;
  problem->get_NodeCount(&nodes);
  EXPECT_GT(nodes, 0);

  // Neither an empty name nor an existing folder can be saved to, and both give the storage error
  // instead of a numbered message.
  EXPECT_EQ(problem->SaveAs(BString::FromUtf8("")), kv::com::STG_E_CANTSAVE);
  EXPECT_EQ(problem->SaveAs(BString::FromUtf8(folder.path().string())), kv::com::STG_E_CANTSAVE) << "a folder";
  EXPECT_EQ(problem->SaveAs(BString::FromUtf8((folder / "copy.pbm").string())), kv::com::S_OK);
  kv::com::BString full;
  // After SaveAs the document stands for the copy, so its full name is the new one. The path is
  // the folder alone and ends in a slash.
  problem->get_FullName(&full);
  EXPECT_EQ(full.ToUtf8(), (folder / "copy.pbm").string());
  kv::com::BString path;
  problem->get_Path(&path);
  EXPECT_EQ(path.ToUtf8(), folder.path().string() + "/");
}

// Goes through the ways a document and its object part: closed by the program, closed by the
// client, and the client letting go while the document stays open.
TEST_F(Documents_, AClosedDocumentAnswersItsClosedMessage) {
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  // The program closes the document while the client holds its object.
  app->GetProblemDocuments().front()->OnCloseDocument();
  EXPECT_TRUE(app->GetProblemDocuments().empty());
  BString name;
  EXPECT_EQ(problem->get_Name(&name), Code(kErrorDocumentClosed));
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  // Name belongs to the members common to all documents, so its refusal names IDocument although
  // it was called through a problem.
  EXPECT_EQ(info->iid, IDocument::iid);
  std::int32_t kind = -1;
  // The kind is still answered after the close, but as kKindOther, so a client can ask for it
  // without an error.
  EXPECT_EQ(problem->get_DocumentKind(&kind), kv::com::S_OK);
  EXPECT_EQ(kind, kKindOther);
  EXPECT_EQ(problem->put_ZLength(1), Code(kErrorDocumentClosed));
  ComPtr<IApplication> application;
  EXPECT_EQ(problem->get_Application(application.Put()), kv::com::S_OK) << "Application still answers";

  // Closed through automation: the document goes, the object stays usable in this process.
  ComPtr<IProblem> second = OpenCoaxial();
  ASSERT_TRUE(second);
  // `problem` is still held, so its address cannot have been reused: a different address proves
  // that the reopened file got a new object.
  EXPECT_NE(second.Get(), problem.Get());
  second->put_Precision(2);
  // The close succeeds although a setting was changed just before it.
  EXPECT_EQ(second->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  EXPECT_TRUE(app->GetProblemDocuments().empty());
  EXPECT_EQ(second->get_Name(&name), Code(kErrorDocumentClosed));

  // Releasing every client reference leaves an open document open and its object kept.
  ComPtr<IProblem> third = OpenCoaxial();
  // Kept only for comparison. The open document holds its object, so opening the file again must
  // lead to the same address even though no client reference was left in between.
  IProblem* raw = third.Get();
  third.Reset();
  EXPECT_EQ(app->GetProblemDocuments().size(), 1u);
  EXPECT_EQ(OpenCoaxial().Get(), raw);
}

// A client that works through problems one after another, as the variation tool does: each is
// opened, meshed, solved and analysed, then its data, model and problem are closed while the
// client still holds the objects it got. Every document of a closed problem is destroyed.
TEST_F(Documents_, TheDocumentsOfAClosedProblemGoWhileTheClientHoldsItsObjects) {
  // One round's objects as a client keeps them. They are moved into `rows`, so the objects of
  // earlier rounds are still held while later rounds run.
  struct Held {
    ComPtr<IProblem> problem;
    ComPtr<IResult> result;
    ComPtr<IModel> model;
    ComPtr<IDataDoc> data;
  };
  std::vector<Held> rows;
  // Weak references to the documents themselves: they do not keep a document alive and expire when
  // it is destroyed, which the held automation objects would not show.
  std::vector<std::weak_ptr<const void>> documents;
  for (int round = 0; round < 3; ++round) {
    Held h;
    h.problem = OpenCoaxial();
    ASSERT_TRUE(h.problem);
    ASSERT_EQ(h.problem->LoadModel(), kv::com::S_OK);
    // The state pointer may be null for a solve on the calling thread, which has no state object
    // to give.
    ASSERT_EQ(h.problem->SolveProblem(0, nullptr), kv::com::S_OK);
    ASSERT_EQ(h.problem->AnalyzeResults(), kv::com::S_OK);
    h.problem->get_Result(h.result.Put());  // none without the postprocessor's windows
    ASSERT_EQ(h.problem->get_Model(h.model.Put()), kv::com::S_OK);
    ASSERT_EQ(h.problem->get_DataDoc(h.data.Put()), kv::com::S_OK);
    // One open problem in each round: the problem of the round before has really gone.
    ASSERT_EQ(app->GetProblemDocuments().size(), 1u);
    CProblemDoc* doc = app->GetProblemDocuments().front();
    ASSERT_TRUE(doc->GetModelDocument());
    // The tokens are taken before anything is closed, because `doc` must not be used afterwards.
    documents.push_back(doc->LivenessToken());
    documents.push_back(doc->GetModelDocument()->AsDocument().LivenessToken());
    if (doc->GetResultsDocument()) documents.push_back(doc->GetResultsDocument()->LivenessToken());
    ComPtr<IDocument> data;
    // The data goes first, then the model, then the problem. The extra references made for closing
    // live to the end of the round, so the documents must go in spite of them too.
    h.data->QueryInterface(IDocument::iid, reinterpret_cast<void**>(data.Put()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
    ComPtr<IDocument> model;
    h.model->QueryInterface(IDocument::iid, reinterpret_cast<void**>(model.Put()));
    EXPECT_EQ(model->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
    EXPECT_EQ(h.problem->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
    rows.push_back(std::move(h));
    // The tokens of all rounds so far are checked, not just the latest. The message gives the
    // round and the place in the list, which tells which document stayed.
    for (std::size_t i = 0; i < documents.size(); ++i) EXPECT_TRUE(documents[i].expired()) << round << " " << i;
  }
  EXPECT_TRUE(app->GetProblemDocuments().empty());
}

// An object created from its class has no document, and it answers the same closed message as one
// that lost its document.
TEST_F(Documents_, AnObjectMadeByItsClassIsNeverAttached) {
  ComPtr<IProblem> problem;
  ASSERT_EQ(CProblemThunk::CreateInstance(problem.Put()), kv::com::S_OK);
  BString name;
  EXPECT_EQ(problem->get_Name(&name), Code(kErrorDocumentClosed));
  EXPECT_EQ(problem->SolveProblem(0, nullptr), Code(kErrorDocumentClosed));
  // Starts as a pointer that is not null, so that the check below can see the failed query clear
  // it.
  void* model = &name;
  EXPECT_EQ(problem->QueryInterface(IModel::iid, &model), kv::com::E_NOINTERFACE);
  EXPECT_EQ(model, nullptr);
  ComPtr<kv::com::ISupportErrorInfo> support;
  problem->QueryInterface(kv::com::ISupportErrorInfo::iid, reinterpret_cast<void**>(support.Put()));
  ASSERT_TRUE(support);
  // Error information is promised for the problem's own interface and for the common document one,
  // and S_FALSE is the answer for an interface this object does not have.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IProblem::iid), kv::com::S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDocument::iid), kv::com::S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IModel::iid), kv::com::S_FALSE);
}

// A circuit has the common document members and follows the same lifetime rules as a problem,
// including the one object per document.
TEST_F(Documents_, ACircuitIsServedAsACircuitDocument) {
  // The fixture wrote only the capacitor, so the coil example with its circuit is added here.
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "rl_coil"), "");
  // The fixture's application has no windows, as in batch and headless runs: its templates
  // alone serve the circuits.
  ComPtr<Documents> circuits;
  ASSERT_EQ(CoApplication::Instance().get_Circuits(circuits.Put()), kv::com::S_OK);
  const BString path = BString::FromUtf8((folder / "rl_coil.kcr").string());
  ComPtr<IDocument> circuit;
  ASSERT_EQ(circuits->Open(path, circuit.Put()), kv::com::S_OK);
  ASSERT_TRUE(circuit);
  // The circuit's own kind, the common document members, one object per document.
  std::int32_t kind = -1;
  EXPECT_EQ(circuit->get_DocumentKind(&kind), kv::com::S_OK);
  EXPECT_EQ(kind, kKindCircuit);
  BString name;
  EXPECT_EQ(circuit->get_FullName(&name), kv::com::S_OK);
  EXPECT_EQ(name.ToUtf8(), (folder / "rl_coil.kcr").string());
  kv::com::VariantBool saved = 0;
  EXPECT_EQ(circuit->get_Saved(&saved), kv::com::S_OK);
  // A circuit that was just opened counts as saved.
  EXPECT_NE(saved, 0);
  std::int32_t count = 0;
  EXPECT_EQ(circuits->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 1);
  ComPtr<IDocument> again;
  // The file is already open, so opening it again leads to the same document and the same object.
  ASSERT_EQ(circuits->Open(path, again.Put()), kv::com::S_OK);
  EXPECT_EQ(again.Get(), circuit.Get());
  // Asking a circuit for another document's interface fails.
  ComPtr<IProblem> asProblem;
  EXPECT_NE(circuit->QueryInterface(IProblem::iid, reinterpret_cast<void**>(asProblem.Put())), kv::com::S_OK);

  // Closed through its object: the document goes and the object answers the closed message.
  EXPECT_EQ(circuit->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  // The collection shows the open documents only, so the count drops while the client still holds
  // the closed circuit's object.
  EXPECT_EQ(circuits->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(circuit->get_Name(&name), Code(kErrorDocumentClosed));

  // Closed by the program while a client holds its object: detached, never dangling.
  ComPtr<IDocument> reopened;
  ASSERT_EQ(circuits->Open(path, reopened.Put()), kv::com::S_OK);
  ASSERT_TRUE(reopened);
  // The closed circuit's object is still held, so the reopened file cannot have got the same
  // address by chance.
  EXPECT_NE(reopened.Get(), circuit.Get());
  // Closes everything the way the fixture does at its end, but with a client reference still out.
  app->CloseAllDocuments(true);
  EXPECT_EQ(reopened->get_Name(&name), Code(kErrorDocumentClosed));
  EXPECT_EQ(reopened->get_DocumentKind(&kind), kv::com::S_OK);
  EXPECT_EQ(kind, kKindOther);
}

}  // namespace
}  // namespace Autoplex

namespace Autoplex {
namespace {

// The refusals of a solve and the refusals of the remaining flags, each message once; the
// quiet flags are back as they were after every path.
TEST_F(Documents_, SolveRefusalsAndTheQuietFlags) {
  // The steps run from a refusal of single settings to refusals of the solve itself, and the quiet
  // flag is looked at after each solve path.
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->put_Class(2), Code(10003));
  EXPECT_EQ(problem->put_PlaneStrain(5), Code(10009));
  EXPECT_EQ(problem->put_PolarCoordinates(5), Code(10010));

  // A background solve: the state object follows it, a second solve is refused, and the
  // settings may not change under the solve worker.
  ComPtr<SolvingState> state;
  // With 1 the call returns while the solve runs on its own thread, and the state object is the
  // client's way to follow it.
  ASSERT_EQ(problem->SolveProblem(1, state.Put()), kv::com::S_OK);
  ASSERT_TRUE(state);
  ComPtr<SolvingState> again;
  // Asked before the wait below, so the first solve still counts as running. The refusal hands out
  // no second state object.
  EXPECT_EQ(problem->SolveProblem(1, again.Put()), Code(10006));
  EXPECT_FALSE(again);
  auto* document = dynamic_cast<CProblemDoc*>(app->GetProblemDocuments().front());
  ASSERT_NE(document, nullptr);
  // Waits for the worker to end. Without this the Busy and IsSolving answers below would depend on
  // timing.
  document->WaitForSolveThread();
  // -1 is VARIANT_TRUE, so a flag that was never written would show up as busy and fail the check.
  kv::com::VariantBool busy = -1;
  problem->get_Busy(&busy);
  EXPECT_EQ(busy, kv::com::VARIANT_FALSE);
  kv::com::VariantBool solving = -1;
  state->get_IsSolving(&solving);
  EXPECT_EQ(solving, kv::com::VARIANT_FALSE);
  EXPECT_FALSE(app->IsQuiet());

  // A link to a problem that does not exist makes the problem unsuitable for solving.
  document->links[0].tag = 10;
  // The link is written straight into the document's record, and it counts only once `linkCount`
  // is raised to 1.
  document->links[0].file = "missing.pbm";
  document->linkCount = 1;
  EXPECT_EQ(problem->SolveProblem(0, state.Put()), Code(10005));
  // The link is taken out again so that the next refusal can come from the model file alone: 10004
  // and not 10005.
  document->linkCount = 0;
  EXPECT_FALSE(app->IsQuiet());

  // A problem whose model file cannot be read is refused before anything is saved or closed.
  std::filesystem::remove(folder / "coaxial_capacitor.mod");
  EXPECT_EQ(problem->SolveProblem(0, state.Put()), Code(10004));
  EXPECT_FALSE(app->IsQuiet());
  kv::com::VariantBool can = -1;
  // CanSolve agrees with the refusal, so a client can learn beforehand that a solve would not
  // start.
  problem->get_CanSolve(&can);
  EXPECT_EQ(can, kv::com::VARIANT_FALSE);
}

}  // namespace
}  // namespace Autoplex

namespace Autoplex {
namespace {

// Links: a stress problem takes the temperatures of a heat problem on the same model; the
// problem's own refusals come back with their texts and change nothing.
TEST_F(Documents_, LinksAddedByTypeAndTimeAndTheRefusedOnes) {
  namespace fs = std::filesystem;
  // Copies of one problem file name the same model, so the copies can be linked with each other
  // until one of them is given another model.
  for (const char* name : {"stress.pbm", "heat.pbm", "other.pbm"})
    fs::copy_file(folder / "coaxial_capacitor.pbm", folder / name);
  // Does for any file what OpenCoaxial does for the example, with the same rule: an empty pointer
  // when the file did not open.
  auto open = [&](const char* name) {
    ComPtr<IDocument> document;
    EXPECT_EQ(problems->Open(BString::FromUtf8((folder / name).string()), document.Put()), kv::com::S_OK);
    ComPtr<IProblem> problem;
    if (document) document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    return problem;
  };
  ComPtr<IProblem> electric = OpenCoaxial(), stress = open("stress.pbm"), heat = open("heat.pbm"),
                   other = open("other.pbm");
  ASSERT_TRUE(electric && stress && heat && other);
  // The copies start as electrostatic problems like their source. Kind 4 makes the one that
  // receives temperatures and kind 2 the ones that supply them.
  ASSERT_EQ(stress->put_ProblemType(4), kv::com::S_OK);
  ASSERT_EQ(heat->put_ProblemType(2), kv::com::S_OK);
  ASSERT_EQ(other->put_ProblemType(2), kv::com::S_OK);
  // Only the model's name is changed. This is what makes the link to this problem fail further
  // down.
  ASSERT_EQ(other->put_FileName(0, BString::FromUtf8("elsewhere.mod")), kv::com::S_OK);
  const BString heatPath = BString::FromUtf8((folder / "heat.pbm").string());

  // Electrostatics takes no link at all.
  ComPtr<Links> none;
  ASSERT_EQ(electric->get_Links(none.Put()), kv::com::S_OK);
  kv::com::VariantBool allowed = -1;
  EXPECT_EQ(none->get_LinksAllowed(&allowed), kv::com::S_OK);
  EXPECT_EQ(allowed, 0);
  ComPtr<Link> link;
  // The path and the type would be accepted by the stress problem below, so the refusal comes from
  // the kind of the receiving problem.
  EXPECT_EQ(none->Add(2, heatPath, link.Put()), Code(20004));
  EXPECT_FALSE(link);

  ComPtr<Links> links;
  ASSERT_EQ(stress->get_Links(links.Put()), kv::com::S_OK);
  EXPECT_EQ(links->get_LinksAllowed(&allowed), kv::com::S_OK);
  EXPECT_EQ(allowed, kv::com::VARIANT_TRUE);
  // The time of 5 is accepted without a complaint, though the problem is static. What becomes of
  // it is checked further down.
  ASSERT_EQ(links->AddAtTime(2, heatPath, 5.0, link.Put()), kv::com::S_OK);
  ASSERT_TRUE(link);
  std::int32_t count = 0, type = -1, kind = -1;
  ASSERT_EQ(links->Add(2, heatPath, link.Put()), kv::com::S_OK);  // the same link again replaces it
  links->get_Count(&count);
  EXPECT_EQ(count, 1);
  // Adding a link changes the problem, so it no longer counts as saved.
  kv::com::VariantBool saved = -1;
  stress->get_Saved(&saved);
  EXPECT_EQ(saved, 0);

  ComPtr<Link> first;
  ASSERT_EQ(links->get_Item(Variant::FromI4(1), first.Put()), kv::com::S_OK);
  BString name;
  first->get_Name(&name);
  // The name of a link is the full path of its source problem, as it was given to Add.
  EXPECT_EQ(name.ToUtf8(), heatPath.ToUtf8());
  first->get_LinkType(&type);
  EXPECT_EQ(type, 2);
  first->get_SourceKind(&kind);
  EXPECT_EQ(kind, 2);
  double time = -1;
  first->get_Time(&time);
  EXPECT_EQ(time, 0) << "a static problem's link carries no time";
  // By its type's name, in any letter case.
  std::string typeName = LinkTypeName(2);
  // toupper is undefined for negative values, so the character goes through unsigned char first.
  for (char& c : typeName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ComPtr<Link> byName;
  ASSERT_EQ(links->get_Item(Variant::FromUtf8(typeName), byName.Put()), kv::com::S_OK);
  byName->get_LinkType(&type);
  EXPECT_EQ(type, 2);

  // With one link in the list, 2 is just past the end. Bad indexes give numbered messages, an
  // unknown type name or an empty path gives S_FALSE, and refusals by the problem itself come as
  // an exception with its text.
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
    std::string text;  ///< the description's start, for the problem's own refusals
  } cases[] = {
      {"item 0", [&] { return links->get_Item(Variant::FromI4(0), link.Put()); }, Code(10001), ""},
      {"item 2", [&] { return links->get_Item(Variant::FromI4(2), link.Put()); }, Code(10001), ""},
      {"empty item", [&] { return links->get_Item(Variant(), link.Put()); }, Code(10000), ""},
      {"unknown type name", [&] { return links->get_Item(Variant::FromUtf8("no such"), link.Put()); },
       kv::com::S_FALSE, ""},
      {"empty path", [&] { return links->Add(2, BString::FromUtf8(""), link.Put()); }, kv::com::S_FALSE, ""},
      {"other model", [&] { return links->Add(2, BString::FromUtf8((folder / "other.pbm").string()), link.Put()); },
       kv::com::DISP_E_EXCEPTION, "The linked problem uses another model."},
      {"missing file", [&] { return links->Add(2, BString::FromUtf8((folder / "none.pbm").string()), link.Put()); },
       kv::com::DISP_E_EXCEPTION, "Cannot open the problem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
    // `link` held a link before the first case, so a refusal must also clear what was there.
    EXPECT_FALSE(link);
    if (!c.text.empty()) {
      const auto info = kv::com::GetErrorInfo();
      ASSERT_TRUE(info);
      // Finding the text at position 0 means the description starts with it. What follows may
      // vary.
      EXPECT_EQ(info->description.rfind(c.text, 0), 0u) << info->description;
      EXPECT_EQ(info->iid, Links::iid);
    }
    // Counted after each case, so a refusal that still added or removed a link is reported under
    // that case's name.
    links->get_Count(&count);
    EXPECT_EQ(count, 1);
  }

  // A Link given another model's problem writes back through the same checks.
  EXPECT_EQ(first->put_Name(BString::FromUtf8((folder / "other.pbm").string())), kv::com::DISP_E_EXCEPTION);
  EXPECT_EQ(kv::com::GetErrorInfo()->iid, Link::iid);
  // A change of one property writes the whole link back. The name refused above is still in this
  // copy, so even a valid layer fails.
  EXPECT_EQ(first->put_Layer(3), kv::com::DISP_E_EXCEPTION) << "the copy keeps the refused name";
  // A second copy of the same link, taken before the bad name was put, still has the good one, so
  // its layer goes through.
  ASSERT_EQ(byName->put_Layer(3), kv::com::S_OK);
  // Read afresh from the collection to see the stored link and not one of the copies.
  ASSERT_EQ(links->get_Item(Variant::FromI4(1), link.Put()), kv::com::S_OK);
  std::int32_t layer = 0;
  link->get_Layer(&layer);
  EXPECT_EQ(layer, 3);

  // The walk, and the removal by type name.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(links->get__NewEnum(unknown.Put()), kv::com::S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  ASSERT_EQ(unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put())), kv::com::S_OK);
  Variant items[2];
  std::uint32_t fetched = 0;
  // Two asked for with one link in the list gives that one and S_FALSE, and the walk then has
  // nothing left to skip.
  EXPECT_EQ(walk->Next(2, items, &fetched), kv::com::S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(walk->Skip(1), kv::com::S_FALSE);
  ASSERT_EQ(links->Remove(Variant::FromUtf8(LinkTypeName(2))), kv::com::S_OK);
  links->get_Count(&count);
  EXPECT_EQ(count, 0);
  // The list is empty now, so the number that was valid before is out of range.
  EXPECT_EQ(links->Remove(Variant::FromI4(1)), Code(10001));

  // The problem closed: the collection reports it, never reaches it.
  ASSERT_EQ(stress->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  // Both the collection and a single link taken from it report the closed problem. For `first`
  // this answer now comes instead of the refusal for its bad name.
  EXPECT_EQ(links->get_Count(&count), Code(kErrorDocumentClosed));
  EXPECT_EQ(first->put_Layer(5), Code(kErrorDocumentClosed));
}

}  // namespace
}  // namespace Autoplex

namespace Autoplex {
namespace {

// A circuit's devices renamed, revalued and rephased from a client: the file written equals
// the one the editor writes after the same changes.
TEST_F(Documents_, CircuitDevicesRenamedRevaluedAndRephased) {
  namespace fs = std::filesystem;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "rl_coil"), "");
  // Copied before the circuit is opened, so both files start from the same content and differ
  // later only by what each side changes.
  fs::copy_file(folder / "rl_coil.kcr", folder / "editor.kcr");
  ComPtr<Documents> circuits;
  ASSERT_EQ(CoApplication::Instance().get_Circuits(circuits.Put()), kv::com::S_OK);
  ComPtr<IDocument> document;
  ASSERT_EQ(circuits->Open(BString::FromUtf8((folder / "rl_coil.kcr").string()), document.Put()), kv::com::S_OK);
  ComPtr<ICircuit> circuit;
  ASSERT_EQ(document->QueryInterface(ICircuit::iid, reinterpret_cast<void**>(circuit.Put())), kv::com::S_OK);
  ComPtr<IProblem> problem;
  EXPECT_EQ(circuit->get_Problem(problem.Put()), kv::com::S_FALSE) << "no open problem links the circuit";

  ComPtr<Devices> devices;
  ASSERT_EQ(circuit->get_Devices(devices.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(devices->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 3) << "the wires are no devices";
  // `none` is for requests that should give nothing. It gets a device only near the end, after the
  // deletion.
  ComPtr<Device> source, resistor, rod, none;
  ASSERT_EQ(devices->get_Item(Variant::FromI4(1), source.Put()), kv::com::S_OK);
  ASSERT_EQ(devices->get_Item(Variant::FromI4(2), resistor.Put()), kv::com::S_OK);
  ASSERT_EQ(devices->get_Item(Variant::FromUtf8("Rod"), rod.Put()), kv::com::S_OK);
  ASSERT_TRUE(source && resistor && rod);
  std::int32_t type = -1;
  source->get_Type(&type);
  EXPECT_EQ(type, 3);
  resistor->get_Type(&type);
  EXPECT_EQ(type, 0);
  rod->get_Type(&type);
  EXPECT_EQ(type, 5);
  BString sourceName;
  // Kept for later, as a name that another device already has.
  source->get_Name(&sourceName);

  // Misses differ from those of the other collections. Only 0 and an empty index are errors; the
  // number 4 with three devices, or the name "rod" for "Rod", gives S_OK with no device, so a
  // client must look at the pointer and not at the code.
  struct ItemCase {
    Variant index;
    HRESULT expected;
  } items[] = {
      {Variant::FromI4(0), Code(10001)},
      {Variant(), Code(10000)},
      {Variant::FromUtf8(""), Code(10000)},
      {Variant::FromI4(4), kv::com::S_OK},
      {Variant::FromUtf8("rod"), kv::com::S_OK},  // names compare exactly
  };
  for (const ItemCase& c : items) {
    EXPECT_EQ(devices->get_Item(c.index, none.Put()), c.expected);
    EXPECT_FALSE(none);
  }

  // Names: trimmed, cut to 16 characters, the names of other devices refused (not a block's).
  BString name;
  // The blanks at both ends go before the name is stored, so a name of blanks alone ends up empty
  // and is answered with S_FALSE below.
  ASSERT_EQ(resistor->put_Name(BString::FromUtf8("  R12  ")), kv::com::S_OK);
  resistor->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "R12");
  EXPECT_EQ(resistor->put_Name(sourceName), Code(5106));
  EXPECT_EQ(kv::com::GetErrorInfo()->iid, Device::iid);
  EXPECT_EQ(resistor->put_Name(BString::FromUtf8("   ")), kv::com::S_FALSE);
  // "Rod" is in use, but by a block, so it is accepted here while the source's name is not.
  ASSERT_EQ(resistor->put_Name(BString::FromUtf8("Rod")), kv::com::S_OK);
  // The long name is accepted and cut without a message. Its first 16 characters, blanks included,
  // are "A very long resi".
  ASSERT_EQ(resistor->put_Name(BString::FromUtf8("A very long resistor name")), kv::com::S_OK);
  resistor->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "A very long resi");

  // Values: numbers as six significant digits, formulas as written, bad formulas refused.
  struct ValueCase {
    // The order matters: the bad formula "2*(t" comes right after "2*t", and the stored value must
    // still be that earlier one. The text "123456789" is treated as a number and shortened to
    // 1.23457e+08, just as the number itself is.
    Variant value;
    HRESULT expected;
    const char* stored;
  } values[] = {
      {Variant::FromI4(1000), kv::com::S_OK, "1000"},
      {Variant::FromI4(123456789), kv::com::S_OK, "1.23457e+08"},
      {Variant::FromUtf8("123456789"), kv::com::S_OK, "1.23457e+08"},
      {Variant::FromUtf8("2*t"), kv::com::S_OK, "2*t"},
      {Variant::FromUtf8("2*(t"), kv::com::DISP_E_EXCEPTION, "2*t"},
  };
  // Goes past the automation object to the circuit's own record, because the stored text shows the
  // rounding directly.
  auto* document_ = static_cast<CCircuitDocThunk*>(circuit.Get())->GetCircuit();
  ASSERT_NE(document_, nullptr);
  // The second element of the circuit is the resistor, which the collection counts as device 2:
  // elements start at 0, devices at 1.
  auto& resistorRecord = static_cast<CCircDevice&>(*document_->Elements()[1]);
  for (const ValueCase& c : values) {
    EXPECT_EQ(resistor->put_Value(c.value), c.expected);
    EXPECT_EQ(resistorRecord.value, c.stored);
  }
  // The last value stored is the formula "2*t", which is read back as a string. The plain 47 put
  // next is read back as a number.
  Variant value;
  ASSERT_EQ(resistor->get_Value(&value), kv::com::S_OK);
  EXPECT_EQ(value.Type(), kv::com::VT_BSTR);
  ASSERT_EQ(resistor->put_Value(Variant::FromR8(47)), kv::com::S_OK);
  ASSERT_EQ(resistor->get_Value(&value), kv::com::S_OK);
  ASSERT_EQ(value.Type(), kv::com::VT_R8);
  EXPECT_EQ(value.R8(), 47);
  ASSERT_EQ(source->put_Phase(Variant::FromI4(30)), kv::com::S_OK);

  // The editor makes the same changes to its copy through its properties edit.
  CCircuitDoc editor;
  // A second document on the copied file, without automation, to play the part of the editor.
  ASSERT_TRUE(editor.OnOpenDocument(folder / "editor.kcr"));
  CircuitEditTarget view;
  auto& editorResistor = static_cast<CCircDevice&>(*editor.Elements()[1]);
  auto& editorSource = static_cast<CCircDevice&>(*editor.Elements()[0]);
  // Only the final state has to match: the name already cut to 16 characters, the value 47 and the
  // resistor's phase as it was. The names and values tried in between must leave no trace in the
  // file.
  ASSERT_TRUE(ApplyDeviceProperties(editor, view, 1, "A very long resi", "47", editorResistor.phase));
  // The source keeps its name and value, and only its phase becomes 30, as through automation
  // above.
  ASSERT_TRUE(ApplyDeviceProperties(editor, view, 0, editorSource.name, editorSource.value, "30"));
  ASSERT_TRUE(editor.OnSaveDocument(folder / "editor.kcr"));
  ASSERT_EQ(circuit->Save(), kv::com::S_OK);
  // Reads the whole file in binary, so that the comparison is byte for byte and no line ending is
  // converted.
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Both carry their write time, which differs when the saves fall in different seconds.
  EXPECT_EQ(CircuitFileWithoutTimeStamps(bytes(folder / "rl_coil.kcr")),
            CircuitFileWithoutTimeStamps(bytes(folder / "editor.kcr")));
  kv::com::VariantBool saved = 0;
  // The circuit was saved just above, so a rename that counted as a change would show in the saved
  // flag.
  ASSERT_EQ(resistor->put_Name(BString::FromUtf8("A very long resi")), kv::com::S_OK);
  circuit->get_Saved(&saved);
  EXPECT_NE(saved, 0) << "the same name again changes nothing";

  // A deleted element leaves its devices answering S_FALSE; the others keep their places.
  document_->DeleteElement(1, nullptr);
  // The resistor's object does not slide over to the element that now has its place; it answers
  // S_FALSE from here on.
  EXPECT_EQ(resistor->get_Name(&name), kv::com::S_FALSE);
  EXPECT_EQ(resistor->put_Value(Variant::FromI4(1)), kv::com::S_FALSE);
  devices->get_Count(&count);
  EXPECT_EQ(count, 2);
  // The numbers close up after the deletion: the rod, third before, is now device 2.
  ASSERT_EQ(devices->get_Item(Variant::FromI4(2), none.Put()), kv::com::S_OK);
  none->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "Rod");
  // Without a circuit view there is no selection to show.
  kv::com::VariantBool selected = -1;
  // The flag starts as -1, so the 0 read below was really written although the call answered
  // S_FALSE.
  EXPECT_EQ(rod->get_Selected(&selected), kv::com::S_FALSE);
  EXPECT_EQ(selected, 0);

  ASSERT_EQ(circuit->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  // The circuit's object reports the closed document as an error, while a device answers S_FALSE
  // just as it does for a deleted element.
  EXPECT_EQ(circuit->get_Devices(devices.Put()), Code(kErrorDocumentClosed));
  EXPECT_EQ(rod->get_Name(&name), kv::com::S_FALSE);
}

}  // namespace
}  // namespace Autoplex

namespace Autoplex {
namespace {

// Walks the labels one at a time and gives their names in the order of the collection, so a
// comparison checks the order as well. The walk ends at the first answer that is not S_OK, and an
// empty collection gives an empty list.
std::vector<std::string> NamesOf(Labels* labels) {
  std::vector<std::string> names;
  ComPtr<kv::com::IUnknown> unknown;
  EXPECT_EQ(labels->get__NewEnum(unknown.Put()), kv::com::S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put()));
  Variant item;
  std::uint32_t fetched = 0;
  while (walk->Next(1, &item, &fetched) == kv::com::S_OK) {
    ComPtr<Label> label;
    // The walk gives IDispatch only, so the label's interface is asked for before its name can be
    // read.
    item.Dispatch()->QueryInterface(Label::iid, reinterpret_cast<void**>(label.Put()));
    BString name;
    label->get_Name(&name);
    names.push_back(name.ToUtf8());
  }
  return names;
}

// The labels of a problem and of its data document: listed, found, added, renamed, copied and
// removed; the refusals come with their messages and change nothing.
TEST_F(Documents_, LabelsOfAProblemAndOfItsDataDocument) {
  ComPtr<IProblem> problem = OpenCoaxial();
  ASSERT_TRUE(problem);
  ComPtr<Labels> blocks, edges, none;
  // The label types run from 1 to 3, so 0 and 4 are the nearest values on either side that must be
  // refused.
  EXPECT_EQ(problem->get_Labels(0, none.Put()), Code(10012));
  EXPECT_EQ(problem->get_Labels(4, none.Put()), Code(10012));
  ASSERT_EQ(problem->get_Labels(3, blocks.Put()), kv::com::S_OK);
  ASSERT_EQ(problem->get_Labels(2, edges.Put()), kv::com::S_OK);
  std::int32_t type = 0, count = 0;
  blocks->get_Type(&type);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(NamesOf(blocks.Get()), (std::vector<std::string>{"Polyethylene", "PTFE"}));
  EXPECT_EQ(NamesOf(edges.Get()), (std::vector<std::string>{"Inner conductor", "Outer shield"}));

  ComPtr<Label> label;
  // Here an unknown name is the error 10001, not the quiet S_FALSE of the documents collection.
  // With two labels in the list, 3 is just past the end, as a number and as a text.
  struct Case {
    Variant index;
    HRESULT expected;
  } cases[] = {
      {Variant::FromI4(0), Code(10001)},      {Variant::FromI4(3), Code(10001)},
      {Variant::FromUtf8("3"), Code(10001)},  // a number, not a label named 3
      {Variant(), Code(10000)},               {Variant::FromUtf8("Glass"), Code(10001)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocks->get_Item(c.index, label.Put()), c.expected);
    EXPECT_FALSE(label);
    EXPECT_EQ(kv::com::GetErrorInfo()->iid, Labels::iid);
  }
  // The text "2" is read as a number, so it picks the second label.
  ASSERT_EQ(blocks->get_Item(Variant::FromUtf8("2"), label.Put()), kv::com::S_OK);
  BString name;
  label->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "PTFE");

  // New labels get the free names of the label list; a rename refuses a name in use.
  ComPtr<Label> first, second;
  ASSERT_EQ(blocks->Add(first.Put()), kv::com::S_OK);
  // "Label" was taken by the first Add, so the second gets a number after its name. AddCopy below
  // does the same with the name of its source.
  ASSERT_EQ(blocks->Add(second.Put()), kv::com::S_OK);
  first->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "Label");
  second->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "Label (2)");
  EXPECT_EQ(second->put_Name(BString::FromUtf8("PTFE")), Code(10019));
  EXPECT_EQ(kv::com::GetErrorInfo()->iid, Label::iid);
  // The blanks are trimmed here as for devices, but this name is kept at its full length.
  ASSERT_EQ(second->put_Name(BString::FromUtf8("  Glass fibre  ")), kv::com::S_OK);
  second->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "Glass fibre");
  ComPtr<Label> copy;
  ASSERT_EQ(blocks->AddCopy(label.Get(), copy.Put()), kv::com::S_OK);
  copy->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "PTFE (2)");
  EXPECT_EQ(edges->AddCopy(label.Get(), nullptr), kv::com::E_POINTER);
  ComPtr<Label> wrongType;
  // The label is of type 3 and this collection of type 2, so nothing is copied. This is S_FALSE
  // and no error, unlike the null result pointer above.
  EXPECT_EQ(edges->AddCopy(label.Get(), wrongType.Put()), kv::com::S_FALSE) << "a block label is no edge label";
  blocks->get_Count(&count);
  // Two from the example, two added and one copied. The refused copies added nothing.
  EXPECT_EQ(count, 5);

  // The problem's data document shows the same list; its kind is known.
  ComPtr<IDataDoc> data;
  ASSERT_EQ(problem->get_DataDoc(data.Put()), kv::com::S_OK);
  ComPtr<Labels> dataBlocks;
  ASSERT_EQ(data->get_Labels(3, dataBlocks.Put()), kv::com::S_OK);
  EXPECT_EQ(NamesOf(dataBlocks.Get()),
            (std::vector<std::string>{"Polyethylene", "PTFE", "Label", "Glass fibre", "PTFE (2)"}));
  // This data document already has its kind from the problem, and a kind can be given only to an
  // object without a document.
  EXPECT_EQ(data->SetKind(2), Code(10033));
  ComPtr<kv::com::IDispatch> holder;
  // The label came from the problem's collection, yet its document is the data document, and it is
  // the very object the client already holds.
  ASSERT_EQ(label->get_Document(holder.Put()), kv::com::S_OK);
  EXPECT_EQ(holder.Get(), static_cast<kv::com::IDispatch*>(data.Get()));

  ASSERT_EQ(blocks->Remove(Variant::FromUtf8("Glass fibre")), kv::com::S_OK);
  ASSERT_EQ(blocks->Remove(Variant::FromUtf8("PTFE (2)")), kv::com::S_OK);
  // After the two removals by name the list is Polyethylene, PTFE, Label, so number 3 is the added
  // label that is left.
  ASSERT_EQ(blocks->Remove(Variant::FromI4(3)), kv::com::S_OK);
  EXPECT_EQ(NamesOf(blocks.Get()), (std::vector<std::string>{"Polyethylene", "PTFE"}));
  // The same number again is now past the end of the two labels that remain.
  EXPECT_EQ(blocks->Remove(Variant::FromI4(3)), Code(10001));
  // Skipping past the end.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(blocks->get__NewEnum(unknown.Put()), kv::com::S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put()));
  // Three skipped out of two answers S_FALSE and leaves the walk at its end, so the fetch that
  // follows finds nothing.
  EXPECT_EQ(walk->Skip(3), kv::com::S_FALSE);
  Variant item;
  // Starts at 9 to show that a fetch that finds nothing still writes 0.
  std::uint32_t fetched = 9;
  EXPECT_EQ(walk->Next(1, &item, &fetched), kv::com::S_FALSE);
  EXPECT_EQ(fetched, 0u);

  // A name only the model uses is listed and found; there is no record to remove.
  ASSERT_EQ(problem->LoadModel(), kv::com::S_OK);
  ComPtr<IModel> model;
  ASSERT_EQ(problem->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), kv::com::S_OK);
  ComPtr<ShapeRange> modelBlocks;
  ASSERT_EQ(shapes->get_Blocks(modelBlocks.Put()), kv::com::S_OK);
  // Puts the name on the model's blocks through the range. No label of that name is added to the
  // data, so "Glass" exists in the model only.
  ASSERT_EQ(modelBlocks->put_Label(BString::FromUtf8("Glass")), kv::com::S_OK);
  ASSERT_EQ(model->Save(), kv::com::S_OK);  // the problem reads the names from the saved model
  EXPECT_EQ(NamesOf(blocks.Get()), (std::vector<std::string>{"Glass", "Polyethylene", "PTFE"}));
  ASSERT_EQ(blocks->get_Item(Variant::FromUtf8("Glass"), label.Put()), kv::com::S_OK);
  // The label is found, so this is not the 10001 of an unknown name, but it has no record in the
  // data and the answer is S_FALSE.
  EXPECT_EQ(blocks->Remove(Variant::FromUtf8("Glass")), kv::com::S_FALSE);
}

// A data object made by its class stands for no document until it is given a kind.
TEST_F(Documents_, ADataObjectMadeByItsClassTakesAKind) {
  // Goes through the life of such an object: without a document, with one, closed, and with a new
  // one.
  ComPtr<IDataDoc> data;
  ASSERT_EQ(CDataDocThunk::CreateInstance(data.Put()), kv::com::S_OK);
  ComPtr<Labels> labels;
  // The label type is checked even without a document: 0 is refused, while 1 gives a collection
  // that is empty.
  EXPECT_EQ(data->get_Labels(0, labels.Put()), Code(10012));
  ASSERT_EQ(data->get_Labels(1, labels.Put()), kv::com::S_OK);
  std::int32_t count = -1;
  labels->get_Count(&count);
  EXPECT_EQ(count, 0);
  ComPtr<Label> label;
  EXPECT_EQ(labels->get_Item(Variant::FromI4(1), label.Put()), Code(10001));
  // There is no document to hold a new label, so nothing is added, and this is not treated as an
  // error.
  EXPECT_EQ(labels->Add(label.Put()), kv::com::S_FALSE);
  // Refused kinds give 10034, which differs from the 10033 of an object that already has a
  // document. None of them may attach anything, or SetKind(3) below would fail.
  for (std::int32_t refused : {5, 11, 0, 1, 12, -3}) EXPECT_EQ(data->SetKind(refused), Code(10034)) << refused;

  ASSERT_EQ(data->SetKind(3), kv::com::S_OK);
  std::int32_t kind = -1;
  data->get_DocumentKind(&kind);
  EXPECT_EQ(kind, 3);
  // Even the kind it already has is refused: the check is whether there is a document, not whether
  // the kind would change.
  EXPECT_EQ(data->SetKind(3), Code(10033));
  // Its labels now are those of the new document: it takes new labels.
  ASSERT_EQ(data->get_Labels(3, labels.Put()), kv::com::S_OK);
  // The same call gave S_FALSE before the object had a kind. The collection was asked for again
  // just above, since the earlier one was taken without a document.
  ASSERT_EQ(labels->Add(label.Put()), kv::com::S_OK);
  labels->get_Count(&count);
  EXPECT_EQ(count, 1);

  // Closed, it may take a kind again.
  ASSERT_EQ(data->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  // The close freed the object from its document, so a kind is accepted again, and it may be
  // another one than before.
  ASSERT_EQ(data->SetKind(2), kv::com::S_OK);
  data->get_DocumentKind(&kind);
  EXPECT_EQ(kind, 2);
}

}  // namespace
}  // namespace Autoplex
