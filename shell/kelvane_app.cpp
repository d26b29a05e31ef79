/*
 * Registers the document templates, links problems to their models and circuits, and hands the
 * document classes the functions through which they call back into the application.
 * RegisterDocTemplates walks TemplateTable, and SetTemplateOfRow files the results in the arrays
 * that the template lookups read, so opening a document needs registration first.
 * GetProblemDocuments reads the open problems from the problem template; relinking, label
 * collection and the search for the current problem build on it. InstallDocumentServices stores
 * functions holding this object in shared service tables, and the destructor takes them out again.
 * currentProblem_ is a plain pointer without ownership.
 */
#include "shell/kelvane_app.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "circuit/document/circuit_doc.h"
#include "core/progress/messages.h"
#include "data/documents/data_doc.h"
#include "data/kinds/kinds.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/services/model_services.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/host.h"
#include "platform/doc/strings.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/view.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_document_link.h"
#include "problem/document/problem_doc.h"
#include "shell/model_extension.h"
#include "shell/process_holders.h"

namespace kv::shell {
namespace {

using kv::doc::DocTemplate;
using kv::doc::Document;

constexpr const char* kProblemDocClass = "CProblemDoc";
// These repeat row numbers of TemplateTable; a renumbered row has to be changed in both places or
// the lookups below return another template.
constexpr int kRowProblem = 1, kRowModel2d = 2, kRowCircuit = 14, kRowResults3dView = 15, kRowModel3d = 19;

// Replaces a leading "$HOME" and nothing else: with HOME=/h, "$HOME/Docs" becomes "/h/Docs".
// Without HOME the text comes back unchanged and then fails the caller's test for a leading '/'.
std::string ExpandHome(const std::string& text) {
  const char* home = std::getenv("HOME");
  if (text.rfind("$HOME", 0) == 0 && home != nullptr) return std::string(home) + text.substr(5);
  return text;
}

// The documents folder: $XDG_DOCUMENTS_DIR, else its line in the user-dirs file, else ~/Documents.
std::string DocumentsFolder() {
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents != nullptr && documents[0] == '/')
    return documents;
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path dirs = config != nullptr && config[0] == '/' ? std::filesystem::path(config)
                               : home != nullptr                   ? std::filesystem::path(home) / ".config"
                                                                   : std::filesystem::path();
  if (!dirs.empty()) {
    std::ifstream in(dirs / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("XDG_DOCUMENTS_DIR=", 0) != 0) continue;
      // 18 is the length of "XDG_DOCUMENTS_DIR=". The quotes go before ExpandHome, which looks for
      // "$HOME" at the very start. A value that does not end up absolute is passed over and
      // reading goes on with later lines.
      std::string value = line.substr(18);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      value = ExpandHome(value);
      if (!value.empty() && value.front() == '/') return value;
    }
  }
  return home != nullptr ? (std::filesystem::path(home) / "Documents").string() : std::string();
}

}  // namespace

// A row holds its number, resource id, document, frame and view class, and data kind (-1 for
// none). The number doubles as an index into rows_, limited to 1 to 20. Resource id 0 leaves the
// row to registrar functions. CProblemDoc stands in several rows, but row 1 alone becomes
// problemTemplate_.
const std::vector<TemplateRow>& TemplateTable() {
  static const std::vector<TemplateRow> rows = {
      {1, 129, kProblemDocClass, "CDockingFrame", "CProblemTreeView", -1},
      {2, ModelSpace::kModel2dTemplateId, ModelSpace::kModelDocClass, ModelSpace::kModelFrame2dClass,
       ModelSpace::kModelView2dClass, -1},
      {3, 131, "CDataDocES", "CChildFrame", "CDataTreeView", 0},
      {4, 132, "CDataDocMS", "CChildFrame", "CDataTreeView", 1},
      {5, 133, "CDataDocHT", "CChildFrame", "CDataTreeView", 2},
      {6, 134, "CDataDocCF", "CChildFrame", "CDataTreeView", 5},
      {7, 135, "CDataDocHE", "CChildFrame", "CDataTreeView", 6},
      {8, 136, "CDataDocSA", "CChildFrame", "CDataTreeView", 4},
      {9, 137, "CDataDocEC", "CChildFrame", "CDataTreeView", 8},
      {10, 157, "CDataDocTV", "CChildFrame", "CDataTreeView", 9},
      {11, 0, "", "", "", -1},  // general postprocessor: its own templates
      {12, 0, "", "", "", -1},  // stress postprocessor
      {13, 0, "", "", "", -1},  // harmonic postprocessor
      {14, 145, "CCircuitDoc", "CCircuitFrame", "CCircuitView", -1},
      {15, 1341, kProblemDocClass, "kv::plot3d::Frame3D", "kv::plot3d::CView3D", -1},
      {16, 1344, kProblemDocClass, "kv::plot3d::Frame2D", "kv::plot3d::CView2D", -1},
      {17, 1345, kProblemDocClass, "kv::plot3d::Frame1D", "kv::plot3d::CView1D", -1},
      {18, ModelSpace::kModel3dViewTemplateId, ModelSpace::kModelDocClass, ModelSpace::kModelFrame3dClass,
       ModelSpace::kModelView3dClass, -1},
      {19, 1355, ModelSpace::kModel3dDocClass, ModelSpace::kModelFrame3dClass, ModelSpace::kModelView3dClass, -1},
      {20, 1358, kProblemDocClass, "kv::plot3d::FrameTable", "kv::plot3d::CViewTable", -1},
  };
  return rows;
}

// Type codes and kind codes are separate numberings. A code without a data document, such as 5,
// gives kKindCount, which TemplateForType reads as "none".
int ProblemKindOfType(int typeCode) {
  switch (typeCode) {
    case 2: return KindCode(ProblemKind::Electrostatics);
    case 3: return KindCode(ProblemKind::Magnetostatics);
    case 4: return KindCode(ProblemKind::SteadyHeat);
    case 6: return KindCode(ProblemKind::Stress);
    case 7: return KindCode(ProblemKind::DcConduction);
    case 8: return KindCode(ProblemKind::AcMagnetics);
    case 9: return KindCode(ProblemKind::AcConduction);
    case 10: return KindCode(ProblemKind::TransientElectric);
    default: return kKindCount;  // no data document
  }
}

std::string DefaultDocumentsProblemFolder() {
  const std::string documents = DocumentsFolder();
  if (documents.empty()) return {};
  return (std::filesystem::path(documents) / "Kelvane").string();
}

// Leaves null and a document that still has views alone. The template lets go of the document
// before it is deleted, so its list keeps no dead pointer. The caller must not use the pointer
// afterwards unless it knows that views remained.
void DeleteDocumentWithoutViews(Document* document) {
  if (document == nullptr || !document->Views().empty()) return;
  if (DocTemplate* owner = document->GetDocTemplate()) owner->RemoveDocument(document);
  delete document;
}

// ---- the application object ----

CKelvaneApp::CKelvaneApp() = default;

CKelvaneApp::~CKelvaneApp() {
  // The functions cleared here hold this object, and documents outlive this destructor body, so a
  // remaining function could call into a destroyed application. The other model services set here
  // capture nothing and stay, which is why that set is read, changed and written back. The flag
  // keeps an application that installed nothing from emptying the tables.
  if (servicesInstalled_) {
    SetProblemDocumentServices({});
    SetLinkedProblemLookup({});
    ModelSpace::ModelDocumentServices model = ModelSpace::GetModelDocumentServices();
    model.bindModelToProblems = nullptr;
    model.releaseProblems3d = nullptr;
    ModelSpace::SetModelDocumentServices(model);
    CCircuitDoc::SetRelinkHook({});
  }
  // The documents go with the document manager of the base; none may call back in here.
  currentProblem_ = nullptr;
}

CKelvaneApp* CKelvaneApp::Instance() { return dynamic_cast<CKelvaneApp*>(kv::doc::Application::Current()); }

Lcid CKelvaneApp::ChooseThreadLocale() {
  // 0 means not chosen yet. The first non-zero choice is kept, so inputs passed later have no
  // effect.
  if (threadLocale_ != 0) return threadLocale_;
  return ChooseThreadLocale(ProcessLocaleInputs());
}

Lcid CKelvaneApp::ChooseThreadLocale(const LocaleInputs& inputs) {
  // The identifier is kept for the code that reads it; it never changes the C library's
  // numeric locale, so numbers in files and texts stay in the C form.
  if (threadLocale_ == 0) threadLocale_ = kv::shell::ChooseThreadLocale(inputs);
  return threadLocale_;
}

void CKelvaneApp::LoadSettings() {
  SetProfile(std::make_unique<kv::base::Profile>(kv::common::ProgramProfileKey()));
  LoadStdProfileSettings(8);
  settings_.Load();
  SetDefaultProblemLengthUnit(settings_.GetDefaultLengthUnit());
}

kv::doc::DocTemplate* CKelvaneApp::RegisterDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
  DocTemplate* raw = docTemplate.get();
  AddDocTemplate(std::move(docTemplate));
  return raw;
}

namespace {
DocTemplateFactory& TemplateFactory() {
  // Created on first use, so SetDocTemplateFactory works during static initialization too,
  // whatever the order of the source files.
  static DocTemplateFactory factory;
  return factory;
}
}  // namespace

void SetDocTemplateFactory(DocTemplateFactory factory) { TemplateFactory() = std::move(factory); }

// Classes are registered first because the loop asks RuntimeClass::Find whether a row's document
// class is there. Rows without a resource id or a known class go to their registrar functions, and
// if those set nothing the row stays null. Without frames the plain template gets empty frame and
// view names.
void CKelvaneApp::RegisterDocTemplates(bool withFrames) {
  kv::doc::RuntimeClass::Register<CProblemDoc>(kProblemDocClass);
  // The circuit document is engine code: batch and headless runs get its template too, so that
  // clients find their circuits without any window (the desktop adds the editor's classes).
  kv::doc::RuntimeClass::Register<CCircuitDoc>("CCircuitDoc");
  ModelSpace::RegisterModelDocumentClasses();
  RegisterDataDocumentClasses();
  for (const TemplateRow& row : TemplateTable()) {
    if (rows_[static_cast<std::size_t>(row.row)] != nullptr) continue;  // registered by its own code
    if (row.resourceId == 0) {
      for (const TemplateRegistrarFunction& registrar : TemplateRegistrars(row.row)) registrar(*this, row.row);
      continue;
    }
    // A document whose code is not part of this build gets no template (the circuit editor).
    if (kv::doc::RuntimeClass::Find(row.documentClass) == nullptr) {
      for (const TemplateRegistrarFunction& registrar : TemplateRegistrars(row.row)) registrar(*this, row.row);
      continue;
    }
    std::unique_ptr<DocTemplate> docTemplate;
    // The factory may return null for a row; the plain template below is then used, as it is when
    // no factory is set.
    if (withFrames && TemplateFactory()) docTemplate = TemplateFactory()(row);
    if (!docTemplate)
      docTemplate = std::make_unique<DocTemplate>(row.resourceId, row.documentClass, withFrames ? row.frameClass : "",
                                                  withFrames ? row.viewClass : "");
    DocTemplate* made = RegisterDocTemplate(std::move(docTemplate));
    SetTemplateOfRow(row.row, made);
  }
}

bool CKelvaneApp::OnIdle(long count) {
  const bool more = kv::doc::Application::OnIdle(count);
  // The hook runs after the base and has no say in the result: whether more idle work is wanted is
  // the base's answer.
  if (idleHook_) idleHook_(count);
  return more;
}

// One registration feeds several lookups. Row 5 with data kind 2 sets rows_[5] and
// dataTemplates_[2]; row 1 sets rows_[1] and problemTemplate_. Passing null clears the same
// entries, and numbers outside 1 to 20 are ignored.
void CKelvaneApp::SetTemplateOfRow(int row, DocTemplate* docTemplate) {
  if (row < 1 || row > 20) return;
  rows_[static_cast<std::size_t>(row)] = docTemplate;
  if (row == kRowProblem) problemTemplate_ = docTemplate;
  for (const TemplateRow& r : TemplateTable())
    if (r.row == row && r.dataKind > kNoKindCode) dataTemplates_[static_cast<std::size_t>(r.dataKind)] = docTemplate;
}

kv::doc::DocTemplate* CKelvaneApp::TemplateOfRow(int row) const {
  return row >= 1 && row <= 20 ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

kv::doc::DocTemplate* CKelvaneApp::GetDataTemplate(int kind) const {
  // The check keeps unknown codes from reaching the array. DataKind then picks the kind whose data
  // template is used, so the index may differ from the code passed in.
  if (!IsKnownKindCode(kind)) return nullptr;
  kind = KindCode(ProblemKinds::DataKind(KindFromCode(kind)));
  return dataTemplates_[static_cast<std::size_t>(kind)];
}

kv::doc::DocTemplate* CKelvaneApp::GetTemplateForFileKind(int linkCode) const {
  switch (linkCode) {
    case kFileKindProblem: return problemTemplate_;
    case kFileKindModel2d: return TemplateOfRow(kRowModel2d);
    case kFileKindCircuit: return TemplateOfRow(kRowCircuit);
    case kFileKindModel3d: return TemplateOfRow(kRowModel3d);
    // Any other code means the 3D results view, unlike TemplateForType, which answers null for a
    // code it does not know.
    default: return TemplateOfRow(kRowResults3dView);
  }
}

kv::doc::DocTemplate* CKelvaneApp::TemplateForType(int typeCode) const {
  switch (typeCode) {
    case 0: return problemTemplate_;
    case 1: return TemplateOfRow(kRowModel2d);
    case 12: return TemplateOfRow(kRowCircuit);
    case 13: return TemplateOfRow(kRowModel3d);
    default: break;
  }
  const int kind = ProblemKindOfType(typeCode);
  return kind == kKindCount ? nullptr : GetDataTemplate(kind);
}

// ---- current and active problem ----

void CKelvaneApp::SetCurrentProblem(CProblemDoc* problem) { currentProblem_ = problem; }

CProblemDoc* CKelvaneApp::GetCurrentProblem() {
  // A problem set or found earlier wins over the active window until SetCurrentProblem or
  // ForgetCurrentProblem changes it. A search that finds nothing stores null, so the next call
  // searches again.
  if (currentProblem_ != nullptr) return currentProblem_;
  CProblemDoc* found = nullptr;
  bool decided = false;
  if (kv::doc::Frame* main = GetMainFrame()) {
    kv::doc::Frame* child = main->GetActiveFrame();
    kv::doc::View* view = child != nullptr && child != main ? child->GetActiveView() : nullptr;
    if (Document* document = view != nullptr ? view->GetDocument() : nullptr) {
      // An active document settles the question even when no problem links to it: the result is
      // then null, not the first open problem. That fallback is for the case where no child window
      // offers a document.
      decided = true;
      if (auto* problem = dynamic_cast<CProblemDoc*>(document)) {
        found = problem;
      } else {
        for (CProblemDoc* candidate : GetProblemDocuments())
          if (candidate->IsLinkedDocument(-1, document)) {
            found = candidate;
            break;
          }
      }
    }
  }
  if (!decided) {
    const std::vector<CProblemDoc*> problems = GetProblemDocuments();
    if (!problems.empty()) found = problems.front();
  }
  currentProblem_ = found;
  return found;
}

void CKelvaneApp::ForgetCurrentProblem(const Document* document) {
  // Needed for a document about to go, or GetCurrentProblem would go on returning its old address.
  if (document != nullptr && currentProblem_ == document) currentProblem_ = nullptr;
}

// ---- relinking ----

void CKelvaneApp::RelinkModel(ProblemModelDocument* model, const std::filesystem::path& path) {
  if (model == nullptr) return;
  // Collect first and act afterwards: linking may change the problem list.
  std::vector<CProblemDoc*> linked, naming;
  for (CProblemDoc* problem : GetProblemDocuments())
    if (problem->GetModelDocument() == model) linked.push_back(problem);
  // Links to the model are cut first, then remade by file name. When a model moves from a.mod to
  // b.mod, problems naming a.mod lose it and problems naming b.mod get it; a linked problem that
  // already names b.mod is detached and attached again. An empty path stops after the cutting.
  for (CProblemDoc* problem : linked) problem->DetachModelDocument(model);
  if (path.empty()) return;
  for (CProblemDoc* problem : GetProblemDocuments())
    if (problem->RefersToFile(path.string(), kModelSlot)) naming.push_back(problem);
  for (CProblemDoc* problem : naming) {
    problem->AttachModelDocument(model);
    problem->UpdateAllViews(nullptr);
  }
}

void CKelvaneApp::RelinkCircuit(ProblemCircuitDocument* circuit, const std::filesystem::path& path) {
  if (circuit == nullptr) return;
  std::vector<CProblemDoc*> linked, naming;
  for (CProblemDoc* problem : GetProblemDocuments())
    if (problem->GetCircuitDocument() == circuit) linked.push_back(problem);
  // Same order as in RelinkModel: detach, stop on an empty path, then attach where the circuit
  // slot names the file.
  for (CProblemDoc* problem : linked) problem->DetachCircuitDocument(circuit);
  if (path.empty()) return;
  // Only the circuit-linked kinds name a circuit (the rule of RefersToFile for slot 3).
  for (CProblemDoc* problem : GetProblemDocuments())
    if (problem->RefersToFile(path.string(), kCircuitSlot)) naming.push_back(problem);
  for (CProblemDoc* problem : naming) {
    problem->AttachCircuitDocument(circuit);
    problem->UpdateAllViews(nullptr);
  }
}

// Builds a new list on every call, so callers may loop over it while the template's own list
// changes; the pointers in it do not keep a document alive. Empty until the problem template is
// registered.
std::vector<CProblemDoc*> CKelvaneApp::GetProblemDocuments() const {
  std::vector<CProblemDoc*> problems;
  if (problemTemplate_ == nullptr) return problems;
  for (Document* document : problemTemplate_->Documents())
    if (auto* problem = dynamic_cast<CProblemDoc*>(document)) problems.push_back(problem);
  return problems;
}

void CKelvaneApp::CollectDataLabelNames(std::vector<LabelNameRecord>& names, int objectKind,
                                        const std::string& modelPath) const {
  // The caller's names are not cleared first. For each problem whose model slot names modelPath,
  // data labels are handled before library labels.
  for (CProblemDoc* problem : GetProblemDocuments()) {
    if (!problem->RefersToFile(modelPath, kModelSlot)) continue;
    AppendLabelNames(problem->GetDataLabels().get(), objectKind, names);
    AppendLabelNames(problem->GetLibraryLabels().get(), objectKind, names);
  }
}

// ---- texts and folders ----

void CKelvaneApp::GetDefaultProblemFolder(std::string& folder) const {
  // The profile key is itself a resource string; when it is missing the profile is not asked.
  const std::string key = kv::base::LoadResString(570);
  const std::string fallback = DefaultDocumentsProblemFolder();
  if (key.empty()) {
    folder = fallback;
    return;
  }
  folder = kv::common::ProfileSection().GetString(key, fallback);
  // The Options dialog stores an empty folder when none was chosen: the default stands then.
  if (folder.empty()) folder = fallback;
}

void CKelvaneApp::SetStatusText(unsigned stringId, const std::string& argument) {
  const unsigned id = stringId == 0 ? 57345u : stringId;
  const std::string text = argument.empty() ? kv::base::LoadResString(id) : kv::base::FormatResString(id, argument);
  kv::lib::ReportStatus(text);
}

// ---- services for the documents ----

void CKelvaneApp::InstallDocumentServices() {
  // Runs before the model services are read below, so that whatever it sets is part of the copy
  // that is changed here and written back.
  ModelSpace::InstallModelServices();
  ProblemDocumentServices services = GetProblemDocumentServices();
  services.setCurrentProblem = [this](CProblemDoc* problem) { SetCurrentProblem(problem); };
  // Returns the stored pointer without the search of GetCurrentProblem, so it can be null while
  // problems are open.
  services.getCurrentProblem = [this]() { return currentProblem_; };
  services.openDocument = [this](int slot, int fileKind, int dataKind, const std::string& path,
                                 bool show) -> Document* {
    // Data and library slots go by dataKind and ignore fileKind; the other slots do the opposite.
    DocTemplate* owner = slot == kDataSlot || slot == kLibrarySlot ? GetDataTemplate(dataKind)
                                                                   : GetTemplateForFileKind(fileKind);
    if (owner == nullptr) return nullptr;
    return owner->OpenDocumentFile(path, false, show);
  };
  SetProblemDocumentServices(std::move(services));
  // Links are judged by the linked problem as the document layer opens it (an open problem
  // with unsaved changes as it stands).
  InstallLinkedProblemLookup();

  ModelSpace::ModelDocumentServices model = ModelSpace::GetModelDocumentServices();
  model.bindModelToProblems = [this](ModelSpace::CModelDocBase& document, const std::filesystem::path* path) {
    // A null path becomes an empty one, on which RelinkModel detaches and links nothing.
    RelinkModel(ProblemModelOf(&document), path != nullptr ? *path : std::filesystem::path());
  };
  // A 3D model that changes leaves no problem of its file holding a solution of the old one.
  model.releaseProblems3d = [this](const std::filesystem::path& path) {
    // Goes by the file a problem names, not by the model document it is linked to, so a problem
    // without such a link is reached too.
    for (CProblemDoc* problem : GetProblemDocuments())
      if (problem->RefersToFile(path.string(), kModelSlot)) problem->Release3DData();
  };
  // A stand-alone 3D model document reads and writes the 3D model file.
  model.loadModel3d = [](const std::filesystem::path& path) -> std::shared_ptr<kv::geom3d::Model> {
    auto m = std::make_shared<kv::geom3d::Model>();
    std::error_code error;
    // A path that is empty or names no file gives a new empty model and no message. Null is kept
    // for a file that is there but does not read, after its error has been reported.
    if (path.empty() || !std::filesystem::exists(path, error)) return m;
    std::string message, meshNote;
    if (kv::geom3d::loadModelFile(path.string(), *m, &message, &meshNote)) {
      // The model is whole; only its stored mesh is lost.
      if (!meshNote.empty()) kv::lib::ReportWarning(meshNote + ".");
      return m;
    }
    kv::lib::ReportError(message);
    return nullptr;
  };
  model.saveModel3d = [](kv::geom3d::Model& m, const std::filesystem::path& path) {
    std::string message;
    if (kv::geom3d::saveModelFile(m, path.string(), &message)) return true;
    kv::lib::ReportError(message);
    return false;
  };
  // The 3D window's Import geometry and the opening of a STEP file read the file into a model
  // (a file that does not read leaves the model as it was).
  model.importGeometry = [](kv::geom3d::Model& m, const std::filesystem::path& path, std::string& why) {
    // Failures go back in why and are not reported here, unlike those of loading and saving above.
    if (!ModelSpace::IsStepFile(path)) {
      why = "Only STEP files (.step, .stp) can be imported.";
      return false;
    }
    if (!m.kernel().importStep(path.string(), m, &why)) {
      if (why.empty()) why = "The file does not read as STEP.";
      return false;
    }
    // Makes isModel3dModified answer true for the model, so the imported geometry counts as not
    // yet saved.
    m.modified = true;
    return true;
  };
  // A 3D model with edits not yet saved keeps its document modified (asked about on closing).
  model.isModel3dModified = [](const kv::geom3d::Model& m) { return m.modified; };
  // The problems list the labels of an open 3D model as it stands, saved or not.
  model.labelsOfModel3d = [](const kv::geom3d::Model& m, int dimension) {
    // The set sorts the names and drops repeats: three edges labelled "a" give one entry. A
    // dimension outside 0 to 3 gives an empty list.
    std::set<std::string> labels;
    auto collect = [&labels](const auto& entities) {
      for (const auto* e : entities)
        if (!e->label.empty()) labels.insert(e->label);
    };
    const kv::geom3d::UserModel& user = m.userModel();
    if (dimension == 3) collect(user.regions());
    else if (dimension == 2) collect(user.faces());
    else if (dimension == 1) collect(user.edges());
    else if (dimension == 0) collect(user.vertices());
    return std::vector<std::string>(labels.begin(), labels.end());
  };
  // The 2D/3D switch of a 2D model extends its areas and levels into a 3D model.
  model.buildExtension = [](ModelSpace::CModelDocImpl& document) { return BuildModelExtension(document); };
  // model is a copy; nothing assigned to it above takes effect before this call.
  ModelSpace::SetModelDocumentServices(model);
  CCircuitDoc::SetRelinkHook([this](CCircuitDoc* circuit, const std::filesystem::path& path) { RelinkCircuit(circuit, path); });
  servicesInstalled_ = true;
}

kv::doc::Document* CKelvaneApp::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles) {
  if (path.empty() || !ModelSpace::IsStepFile(path)) return Application::OpenDocumentFile(path, addToRecentFiles);
  // A STEP file opens as a new 3D model made from it, however it is opened.
  std::string why;
  kv::doc::DocTemplate* t = GetTemplateForFileKind(kFileKindModel3d);
  kv::doc::Document* document = t ? ModelSpace::OpenGeometryAsModel3d(*t, path, why) : nullptr;
  if (document == nullptr) {
    if (t == nullptr) why = kv::base::LoadResString(ModelSpace::model_msg::kModel3dUnavailable);
    while (!why.empty() && (why.back() == '.' || why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // The loop above strips closing dots, blanks and line ends, so a reason such as "No solids."
    // is shown with one full stop, not two.
    kv::doc::ReportFailure("Cannot open " + path.string() + ": " + why + ".");
  }
  return document;
}

bool CKelvaneApp::DoPromptFileName(std::filesystem::path& fileName, unsigned titleId, unsigned flags, bool openFile,
                                   kv::doc::DocTemplate* docTemplate) {
  // The base dialog serves saving, a given template, and a program without the 3D model template,
  // where OpenDocumentFile could not open a STEP file.
  if (!openFile || docTemplate != nullptr || GetTemplateForFileKind(kFileKindModel3d) == nullptr)
    return Application::DoPromptFileName(fileName, titleId, flags, openFile, docTemplate);
  kv::doc::Host* host = kv::doc::CurrentHost();
  if (host == nullptr) return false;
  kv::doc::FileDialogRequest request;
  request.open = true;
  request.title = kv::doc::FrameworkText(titleId);
  request.initialPath = fileName;
  // The STEP entry goes before the last one (all files).
  std::string filter = GetDocManager().FilterText(nullptr);
  const std::string step = kv::base::LoadResString(ModelSpace::model_msg::kStepFilter);
  // Entries read "name|pattern|" and one more bar ends the text, so the fourth bar from the end
  // stands before the last entry. In "P|*.p|All|*.*||" it is the one before "All", and step, which
  // must be a whole entry with its bars, goes in behind it. With fewer than four bars the filter
  // stays as it is.
  std::size_t bars = 0, at = std::string::npos;
  for (std::size_t k = filter.size(); k-- > 0;)
    if (filter[k] == '|' && ++bars == 4) {
      at = k + 1;
      break;
    }
  if (at != std::string::npos && !step.empty()) filter.insert(at, step);
  request.filter = filter;
  request.flags = flags;
  std::optional<std::filesystem::path> chosen = host->PromptFileName(request);
  // A cancelled dialog leaves fileName as it came in.
  if (!chosen || chosen->empty()) return false;
  fileName = *chosen;
  return true;
}

int CKelvaneApp::ExitInstance() {
  // The running-object registration of an automation start is removed before anything else
  // of the process goes.
  RunningObjectRegistration::Replace(nullptr);
  return kv::doc::Application::ExitInstance();
}

}  // namespace kv::shell
