/*
 * Implements the problem document: its file, its properties, and its ties to the model, the
 * circuit, the label libraries and linked problems. Properties are normally changed on a copy and
 * applied by SetProps, which compares file names to decide which links and libraries must be
 * replaced. Model and circuit documents are held through attach and detach pairs that also connect
 * label observers in both directions. What depends on the application goes through a replaceable
 * set of services, some of which may be empty. The input time functions at the end report unsaved
 * edits as newer than any file, so that results can be judged against what is open and not only
 * what is saved.
 */
#include "problem/document/problem_doc.h"

#include "platform/doc/frame.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

#include "common/problem_kind.h"
#include "geom3d/archive/archive_helpers.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/paths.h"
#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/view.h"
#include "data/library/data_labels.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/model_document_link.h"
#include "model/document/model_lifecycle.h"
#include "problem/document/model_label_names.h"
#include "problem/file/problem_file.h"
#include "problem/problem_texts.h"
#include "problem/solve/solving_state.h"
#include "problem/status/results_status.h"
#include "kit/format/file_signature.h"

namespace {

using kv::doc::Document;

// Only the members that have a built-in version are filled. The others may stay empty, so code
// that calls them has to test them first.
ProblemDocumentServices WithDefaults(ProblemDocumentServices s) {
  if (!s.readTimeStamp) s.readTimeStamp = [](const std::string& path) { return kv::archive::ReadArchiveTimeStamp(path.c_str()); };
  if (!s.defaultExtension) s.defaultExtension = BuiltInDefaultExtension;
  if (!s.openLabels) s.openLabels = OpenDataLabelLibrary;
  if (!s.readMeshNodeCount) s.readMeshNodeCount = ReadModelMeshNodeCount;
  if (!s.readModelLabelNames)
    s.readModelLabelNames = [](const std::string& path, int kind, bool levels, std::vector<LabelNameRecord>& names) {
      ReadModelLabelNames(path.c_str(), kind, levels, names);
    };
  return s;
}

ProblemDocumentServices& Services() {
  static ProblemDocumentServices services = WithDefaults({});
  return services;
}

bool SameFilePath(const std::string& a, const std::string& b) {
  // An empty path matches nothing, not even another empty one; otherwise an unnamed open document
  // would be taken for the file of an empty slot.
  if (a.empty() || b.empty()) return false;
  return kv::base::EqualsIgnoringCase(kv::base::NormalPath(a).string(), kv::base::NormalPath(b).string());
}

template <typename T>
T* FindOpen(const std::string& path) {
  for (Document* document : OpenDocuments())
    if (auto* found = dynamic_cast<T*>(document))
      if (SameFilePath(document->GetPathName().string(), path)) return found;
  return nullptr;
}

ProblemModelDocument* FindOpenModel(const std::string& path) {
  for (Document* document : OpenDocuments())
    if (SameFilePath(document->GetPathName().string(), path))
      if (ProblemModelDocument* model = ProblemModelOf(document)) return model;
  return nullptr;
}

}  // namespace

void SetCurrentFolderOf(const std::string& path) {
  if (path.empty()) return;
  const std::filesystem::path folder = kv::base::NormalPath(path).parent_path();
  std::error_code ignored;
  // The error-code form keeps a missing folder from throwing; the current folder then simply stays
  // as it was.
  if (!folder.empty()) std::filesystem::current_path(folder, ignored);
}

std::string BuiltInDefaultExtension(int slot, int fileKind, int dataKind) {
  if (slot == kModelSlot || slot < 0) return fileKind == -2 ? ".m3d" : fileKind == -1 ? ".pbm" : ".mod";
  if (slot == kCircuitSlot) return ".kcr";
  // Indexed by data kind code, where several codes share an extension: 2 and 3 both give ".dht". A
  // code that is not known falls back to ".des" and never reaches the table.
  static const char* const kData[10] = {".des", ".dms", ".dht", ".dht", ".dsa", ".dcf", ".dhe", ".dms", ".dec", ".dtv"};
  return IsKnownKindCode(dataKind) ? kData[dataKind] : ".des";
}

ProblemDocumentServices SetProblemDocumentServices(ProblemDocumentServices services) {
  // The old set is copied out before it is replaced, so a caller can install its own services for
  // a while and put these back. Members passed empty get their defaults.
  ProblemDocumentServices previous = Services();
  Services() = WithDefaults(std::move(services));
  return previous;
}

const ProblemDocumentServices& GetProblemDocumentServices() { return Services(); }

std::vector<Document*> OpenDocuments() {
  // The result is a snapshot of pointers, so opening a document while walking it does not disturb
  // the loop. It does not own the documents and should not be kept beyond the operation.
  std::vector<Document*> documents;
  kv::doc::Application* application = kv::doc::Application::Current();
  if (!application) return documents;
  for (kv::doc::DocTemplate* t : application->GetDocManager().Templates())
    for (Document* d : t->Documents()) documents.push_back(d);
  return documents;
}

// One state is passed through a series of saves, so the question appears once and its answer holds
// for the rest. Declining returns true, because a save the user did not want is not a failure;
// false means that DoFileSave failed.
bool AskAndSave(Document& document, SaveQuestionState& state) {
  if (!state.asked) {
    state.asked = true;
    kv::base::Prompt prompt;
    prompt.text = ProblemText(kMsgSaveAllQuestion);
    prompt.buttons = kv::base::Buttons::YesNo;
    prompt.icon = kv::base::Icon::Question;
    state.declined = kv::base::AskPrompt(prompt) == kv::base::IDNO;
  }
  if (state.declined) return true;
  return document.DoFileSave();
}

// ---------------------------------------------------------------------------------------------
// Construction and framework operations

namespace {

std::mutex& LiveProblemsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Holds the address of each problem between its constructor and destructor. It is to be used only
// with LiveProblemsMutex held.
std::set<CProblemDoc*>& LiveProblems() {
  static std::set<CProblemDoc*> problems;
  return problems;
}

/// A problem whose data or library data labels are a library hears that library's view
/// updates too: its tree shows those labels.
void InstallProblemLabelCollector() {
  // The static initialiser registers the collector once, at the first problem's construction;
  // later constructions change nothing.
  static const int handle = AddLabelDocumentCollector([](const DataLabels& labels, std::vector<kv::doc::Document*>& out) {
    std::vector<CProblemDoc*> problems;
    {
      std::lock_guard<std::mutex> lock(LiveProblemsMutex());
      // The set is copied and the lock released before methods of the problems are called, so
      // those calls cannot block on this mutex or change the set under the loop.
      problems.assign(LiveProblems().begin(), LiveProblems().end());
    }
    for (CProblemDoc* problem : problems)
      for (const auto& set : {problem->GetDataLabels(), problem->GetLibraryLabels()})
        if (set && UnwrapDataLabels(set.get()).get() == &labels) {
          out.push_back(problem);
          // One entry per problem is enough, even when its data file and its library are the same
          // label set.
          break;
        }
  });
  (void)handle;
}

}  // namespace

CProblemDoc::CProblemDoc() : ProblemProps(std::string(), std::string()) {
  SetSaveCopy(false);
  InstallProblemLabelCollector();
  std::lock_guard<std::mutex> lock(LiveProblemsMutex());
  LiveProblems().insert(this);
}

// The problem leaves the live set first so that the label collector no longer finds it. The solve
// is then stopped and its thread awaited before the links are cut, since the thread works on this
// object. The current-problem service is cleared only if it still names this problem.
CProblemDoc::~CProblemDoc() {
  {
    std::lock_guard<std::mutex> lock(LiveProblemsMutex());
    LiveProblems().erase(this);
  }
  SetSolving(false);
  WaitForSolveThread();
  const auto& services = Services();
  if (services.getCurrentProblem && services.setCurrentProblem && services.getCurrentProblem() == this)
    services.setCurrentProblem(nullptr);
  DetachLinkedDocuments();
}

bool CProblemDoc::Quiet() const {
  kv::doc::Application* application = kv::doc::Application::Current();
  return (application && application->IsQuiet()) || kv::base::PromptsQuiet();
}

void CProblemDoc::Serialize(kv::base::Archive& archive) {
  kv::base::File& file = *archive.GetFile();
  if (archive.IsStoring()) {
    // The path is handed to the writer only for an e-mail copy; an ordinary save passes an empty
    // string.
    WriteProblemFile(file, *this, emailCopy ? pathName : std::string());
    return;
  }
  // Reading goes into a separate record that starts with the present path and title. If the file
  // turns out to be bad, the exception leaves this problem's properties as they were.
  ProblemProps fresh(pathName, title);
  ReadProblemFile(file, fresh);
  static_cast<ProblemProps&>(*this) = fresh;
  if (Services().setCurrentProblem) Services().setCurrentProblem(this);
}

void CProblemDoc::SetPathName(const std::filesystem::path& path, bool addToRecentFiles) {
  Document::SetPathName(path, addToRecentFiles);
  // The path is kept twice, in the framework document and in the properties. It is copied back
  // from the document so that both hold the same text.
  pathName = GetPathName().string();
  UpdateAllViews(nullptr);
}

void CProblemDoc::SetTitle(std::string newTitle) {
  // The title is copied before the argument is moved on; in the other order the properties could
  // receive an emptied string.
  title = newTitle;
  Document::SetTitle(std::move(newTitle));
}

// A running solve counts as a modification, so a document with nothing to save still reports
// itself modified while it is being solved.
bool CProblemDoc::IsModified() const { return IsSolving() || Document::IsModified(); }

void CProblemDoc::SetModifiedFlag(bool modified) {
  Document::SetModifiedFlag(modified);
  if (modified) UpdateDataViews(0);
}

bool CProblemDoc::OnNewDocument() {
  if (!Document::OnNewDocument()) return false;
  ProblemProps working = GetProps();
  const auto& services = Services();
  // Without a sheet to show, the names are made up from the title, or "Problem" if it is empty, in
  // the current folder. With the built-in extensions the problem becomes Problem.pbm and the model
  // Problem.mod.
  if (embedded || Quiet() || !services.runNewProblemSheet) {
    std::error_code ignored;
    const std::string folder = std::filesystem::current_path(ignored).string();
    const std::string name = working.title.empty() ? std::string("Problem") : working.title;
    const std::string problemPath = MergePath(BuiltInDefaultExtension(-1, -1, 0), folder + "/" + name, "pne");
    const std::string base = problemPath;
    working.SetDefaultFileName(services.defaultExtension(kModelSlot, working.ModelFileKind(kModelSlot), 0),
                               problemPath, kModelSlot, base);
    working.SetDefaultFileName(services.defaultExtension(kDataSlot, kDataSlot, DataKindOf(working.kind)), problemPath,
                               kDataSlot, base);
  } else if (!services.runNewProblemSheet(*this, working)) {
    return false;
  }
  // Applying the record also links documents that are already open, loads the labels and makes the
  // problem current, so what follows can rely on the new names.
  SetProps(working);
  SetModifiedFlag(true);
  // A data file the new problem names but that does not exist yet is written with the problem.
  if (std::error_code absent; !GetDataPath().empty() && !std::filesystem::exists(GetDataPath(), absent)) {
    LoadDataLabels();
    if (const std::shared_ptr<DataLabels> labels = UnwrapDataLabels(dataLabels_.get())) labels->SetModified(true);
  }
  UpdateSolveFlags();
  if (!embedded && !Quiet()) {
    std::error_code absent;
    // This is asked before the model is opened, because afterwards the file's existence would no
    // longer show whether the model is new.
    const bool newModel = !GetModelPath().empty() && !std::filesystem::exists(GetModelPath(), absent);
    if (Document* document = OpenStoredDocument(kModelSlot)) {
      // Opening may already have attached a model, in which case that link is kept.
      if (auto* model = ProblemModelOf(document); model != nullptr && GetModelDocument() == nullptr) AttachModelDocument(model);
      // A model that has no file yet is written when the problem's documents are saved.
      if (newModel) document->SetModifiedFlag(true);
    }
  }
  SetCurrentFolderOf(GetPathName().string());
  return true;
}

bool CProblemDoc::OnOpenDocument(const std::filesystem::path& path) {
  const std::string text = path.string();
  SetCurrentFolderOf(text);
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    // Under the quiet flag nobody can be asked, and a problem that does not exist must not be
    // made up silently: the open fails.
    if (Quiet()) return false;
    // An embedded problem is created without a question; otherwise the user decides, and declining
    // fails the open.
    bool create = embedded;
    if (!create) {
      kv::base::Prompt prompt;
      prompt.text = ProblemText(kMsgProblemFileMissing, text);
      prompt.buttons = kv::base::Buttons::OkCancel;
      prompt.icon = kv::base::Icon::Question;
      create = kv::base::AskPrompt(prompt) == kv::base::IDOK;
    }
    if (!create) return false;
    // The path must be set before OnNewDocument, which takes its working properties from this
    // problem.
    SetPathName(path, false);
    return OnNewDocument();
  }
  if (!Document::OnOpenDocument(path)) return false;
  pathName = kv::base::NormalPath(path).string();
  // Links can be made only now, since the model and circuit names come from the file just read.
  // Only documents already open are attached; none is opened here.
  AttachOpenDocuments();
  UpdateDataViews(0);
  return true;
}

bool CProblemDoc::OnSaveDocument(const std::filesystem::path& path) {
  // The derived flags are brought up to date first, so that the file is written with flags that
  // match the present links and labels.
  UpdateSolveFlags();
  // The comparison is made before saving and ignores case. The new path is adopted only after a
  // successful save, so a failed save under another name leaves the problem with its old one.
  const bool differs = !kv::base::EqualsIgnoringCase(kv::base::NormalPath(path).string(), pathName);
  if (!Document::OnSaveDocument(path)) return false;
  if (differs) SetPathName(path, true);
  return true;
}

// Returns false when the close must not go on: the user keeps the solve running, cancels a
// question, or a save fails. The solve is dealt with before the save questions, so the data is not
// written while a worker is still changing it.
bool CProblemDoc::SaveModified() {
  if (IsSolving()) {
    kv::base::Prompt prompt;
    prompt.text = ProblemText(kMsgStopSolving);
    prompt.buttons = kv::base::Buttons::YesNo;
    prompt.icon = kv::base::Icon::Warning;
    if (kv::base::AskPrompt(prompt) != kv::base::IDYES) return false;
    SetSolving(false);
    SetSilent(false);
    // Asked from inside an inline solve (a message pumped by a solve step): the lock is this
    // thread's own, so the close is refused; the solve stops at its next checkpoint.
    if (InlineSolveOnThisThread()) return false;
    { std::lock_guard wait(lock_); }
    // The lock has been taken and released by now, which waits for a solve step in progress; this
    // wait is for the thread itself to end.
    WaitForSolveThread();
  }
  if (!Document::SaveModified()) return false;
  // The label files ask for themselves: closing the problem never writes them unasked.
  for (const auto& labels : {dataLabels_, libraryLabels_})
    if (labels && labels->IsModified() && !labels->SaveModified()) return false;
  return true;
}

void CProblemDoc::OnCloseDocument() {
  // A close that did not go through SaveModified (automation, the application's shutdown)
  // still stops a running worker and waits for it before the linked documents go.
  if (worker_.joinable()) {
    SetSolving(false);
    WaitForSolveThread();
  }
  const auto& services = Services();
  if (services.getCurrentProblem && services.setCurrentProblem && services.getCurrentProblem() == this)
    services.setCurrentProblem(nullptr);
  DetachLinkedDocuments();
  // Trouble with the results document is traced and goes no further, because the problem's own
  // close must still be completed.
  try {
    CloseResultsDocument();
  } catch (const std::exception& e) {
    kv::base::TraceLine(std::string("closing the results document failed: ") + e.what());
  } catch (...) {
    kv::base::TraceLine("closing the results document failed");
  }
  resultsDocument_ = nullptr;
  // The base close comes last, and no member is touched after it, since closing may end the
  // document's life.
  CFloatDoc::OnCloseDocument();
}

// ---------------------------------------------------------------------------------------------
// Names and properties

std::string CProblemDoc::GetDisplayName() const {
  // The kind names share one string resource with a line for each kind, and the kind code selects
  // the line.
  const std::string kindName = kv::common::GetLine(kv::common::LoadResString(kStrKindNames), kind);
  return ProblemText((flags & ProblemFlags::kNonlinear) ? kMsgDisplayNameNonlinear : kMsgDisplayNameLinear,
                     GetTitle(), kindName);
}

// Changing the kind drops both label sets, as they were opened for the old data kind, and renames
// the data and library files to the new kind's extension. With ".dht" as that extension,
// parts/coil.des becomes parts/coil.dht. Only the stored names change; no file is renamed on disk.
// Empty names stay empty.
void CProblemDoc::SetKind(int newKind) {
  if (newKind == kind) return;
  SetModifiedFlag(true);
  kind = newKind;
  dataLabels_.reset();
  libraryLabels_.reset();
  const std::string extension = Services().defaultExtension(kDataSlot, kDataSlot, DataKindOf(kind));
  for (int slot : {kDataSlot, kLibrarySlot}) {
    std::string& name = files[static_cast<std::size_t>(slot)];
    if (name.empty()) continue;
    const PathParts parts = SplitPath(name);
    name = parts.folder + parts.baseName + extension;
  }
  if (ProblemCircuitDocument* circuit = GetCircuitDocument()) circuit->ForgetProblem(this);
  UpdateSolveFlags();
  RefreshViewsAndPane();
}

bool CProblemDoc::SetStoredFileName(int slot, const std::string& path) {
  if (slot < 0 || slot > 3) return false;
  std::string name = path;
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  // Blanks and tabs at both ends are removed; a name of nothing else was refused before this.
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  const auto& services = Services();
  // A name without an extension gets the slot's default: with ".mod" for the model slot, " coil "
  // is stored as coil.mod.
  if (SplitPath(name).extension.empty())
    name += services.defaultExtension(slot, ModelFileKind(slot), DataKindOf(kind));
  std::string absolute = name;
  MakeAbsolutePathIfBase(absolute, pathName);
  // Refused before anything has changed, so a name that cannot be used leaves the problem
  // untouched and unmodified.
  if (CanCreateFile(absolute) != 0) return false;
  // The new name goes into a copy so that SetProps can see the difference from the present names
  // and replace the links. Writing to files directly would hide the change from it.
  ProblemProps copy = GetProps();
  if (!pathName.empty()) MakeRelativePathTo(absolute, pathName);
  copy.files[static_cast<std::size_t>(slot)] = absolute;
  // A problem that has a path but no data file gets a default data name along with the first other
  // file that is set.
  if (copy.files[kDataSlot].empty() && slot != kDataSlot && !pathName.empty())
    copy.SetDefaultFileName(services.defaultExtension(kDataSlot, kDataSlot, DataKindOf(kind)), pathName, kDataSlot,
                            pathName);
  SetProps(copy);
  SetModifiedFlag(true);
  UpdateSolveFlags();
  UpdateAllViews(nullptr);
  return true;
}

void CProblemDoc::RefreshViewsAndPane() {
  UpdateAllViews(nullptr);
  if (auto* application = kv::doc::Application::Current())
    application->PostCommand(nullptr, ProblemCommands::kRefreshPane);
}

void CProblemDoc::SetProps(const ProblemProps& changed) {
  timeStamp = changed.timeStamp;
  kind = changed.kind;
  geometryClass = changed.geometryClass;
  precision = changed.precision;
  flags = changed.flags;
  lengthUnit = changed.lengthUnit;
  frequency = changed.frequency;
  zLength = changed.zLength;

  bool anyChanged = false;
  // Names are compared while files still holds the old ones; each later SameFileName test likewise
  // has to come before files is replaced.
  for (int slot = 0; slot < 4; ++slot) anyChanged = anyChanged || !SameFileName(changed, slot);
  if (anyChanged) {
    // Relative names belong to the location of the changed record when it has one, and to the
    // present location otherwise.
    const std::string base = changed.pathName.empty() ? pathName : changed.pathName;
    auto resolve = [&](int slot) {
      std::string name = changed.files[static_cast<std::size_t>(slot)];
      if (!name.empty()) MakeAbsolutePath(name, base);
      return name;
    };
    if (!SameFileName(changed, kModelSlot)) {
      // The old model is let go even if no open document has the new path. The problem then stays
      // without a model document until one is opened or attached.
      if (ProblemModelDocument* old = GetModelDocument()) DetachModelDocument(old);
      const std::string path = resolve(kModelSlot);
      if (auto* model = FindOpenModel(path)) AttachModelDocument(model);
    }
    const bool dataChanged = !SameFileName(changed, kDataSlot);
    const bool libraryChanged = !SameFileName(changed, kLibrarySlot);
    if (!SameFileName(changed, kCircuitSlot)) {
      if (ProblemCircuitDocument* old = GetCircuitDocument()) DetachCircuitDocument(old);
      const std::string path = resolve(kCircuitSlot);
      if (auto* circuit = FindOpen<ProblemCircuitDocument>(path)) AttachCircuitDocument(circuit);
    }
    files = changed.files;
    if (dataChanged || libraryChanged) {
      const std::string keepPath = pathName;
      // The loaders resolve relative names against pathName, so it is switched to the new location
      // for the time of loading. It is then put back, and the actual change of path is left to
      // SetPathName below.
      if (!changed.pathName.empty()) pathName = changed.pathName;
      if (dataChanged) LoadDataLabels();
      if (libraryChanged) LoadLibraryLabels();
      pathName = keepPath;
    }
  }
  // Done after the labels are loaded, and only for a real difference, because SetPathName also
  // updates the views.
  if (!changed.pathName.empty() && changed.pathName != GetPathName().string()) SetPathName(changed.pathName, false);
  if (Services().setCurrentProblem) Services().setCurrentProblem(this);
  links = changed.links;
  linkCount = changed.linkCount;
  outputSchedule = changed.outputSchedule;
  computeSchedule = changed.computeSchedule;
  initialTemperature = changed.initialTemperature;
}

const kv::doc::CommandMap& CProblemDoc::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<CProblemDoc>(Document::GetCommandMap())
          .On(ProblemCommands::kSolve, &CProblemDoc::OnSolve)
          .OnUpdate(ProblemCommands::kSolve, &CProblemDoc::OnUpdateSolve)
          .On(ProblemCommands::kRefine, &CProblemDoc::OnRefine)
          .On(ProblemCommands::kAnalyse, &CProblemDoc::OpenResultsDocument)
          .On(ProblemCommands::kSaveAll, &CProblemDoc::OnSaveAll)
          .On(ProblemCommands::kProperties, &CProblemDoc::OnProblemProperties)
          .OnUpdate(ProblemCommands::kProperties, &CProblemDoc::OnUpdateProblemProperties)
          .On(ProblemCommands::kSendMail, &CProblemDoc::OnFileSendMail)
          .OnUpdate(ProblemCommands::kSendMail, &CProblemDoc::OnUpdateFileSendMail)
          .OnRange(ProblemCommands::kOpenStoredFirst, ProblemCommands::kOpenCircuit, &CProblemDoc::OnOpenStored)
          .OnUpdateRange(ProblemCommands::kOpenStoredFirst, ProblemCommands::kOpenCircuit, &CProblemDoc::OnUpdateOpenStored);
  return map;
}

void CProblemDoc::OnUpdateOpenStored(kv::doc::CmdUI* ui) {
  // A file that is named can be opened; the circuit when the problem has one.
  if (ui == nullptr) return;
  // The distance from the first command id is the slot number, so the ids and the slots must keep
  // the same order. The circuit is enabled by HasCircuit instead of by its name alone.
  const kv::doc::CommandId id = ui->Id();
  ui->Enable(id == ProblemCommands::kOpenCircuit ? HasCircuit()
                                                 : !GetFileName(static_cast<int>(id - ProblemCommands::kOpenStoredFirst)).empty());
}

void CProblemDoc::OnOpenStored(kv::doc::CommandId id) {
  OpenStoredDocument(static_cast<int>(id - ProblemCommands::kOpenStoredFirst));
}

void CProblemDoc::OnSaveAll() {
  UpdateSolveFlags();
  // The linked files are saved before the problem, whose flags have just been derived from them.
  SaveRelatedDocuments(false);
  DoFileSave();
}

// ---------------------------------------------------------------------------------------------
// Linked documents

Document* CProblemDoc::OpenLinkedDocument(int slot, const std::string& storedName, bool show) {
  std::string path = storedName;
  if (path.empty()) return nullptr;
  MakeAbsolutePathIfBase(path, pathName);
  for (Document* document : OpenDocuments()) {
    if (!SameFilePath(document->GetPathName().string(), path)) continue;
    // An open document at the right path must also have the type the slot needs: a problem for a
    // negative slot, a model or a circuit for theirs. Data slots accept whatever is open there. A
    // document of the wrong type is passed over and the opener is asked.
    const bool fits = slot < 0 ? dynamic_cast<CProblemDoc*>(document) != nullptr
                      : slot == kModelSlot ? ProblemModelOf(document) != nullptr
                      : slot == kCircuitSlot ? dynamic_cast<ProblemCircuitDocument*>(document) != nullptr
                                             : true;
    if (fits) return document;
  }
  const auto& services = Services();
  if (!services.openDocument) return nullptr;
  return services.openDocument(slot, ModelFileKind(slot), DataKindOf(kind), path, show);
}

Document* CProblemDoc::OpenStoredDocument(int slot) {
  if (slot < 0 || slot > 3) return nullptr;
  return OpenLinkedDocument(slot, files[static_cast<std::size_t>(slot)], true);
}

void CProblemDoc::EnsureModelDocument() {
  if (GetModelDocument()) return;
  // The model is opened without being shown, as this is for code that needs its contents and not
  // for the user.
  Document* document = OpenLinkedDocument(kModelSlot, files[kModelSlot], false);
  if (auto* model = ProblemModelOf(document))
    if (!GetModelDocument()) AttachModelDocument(model);
}

// Takes the model's observers out of the problem's own event lists. The pointers are then cleared,
// so a second call does nothing.
void CProblemDoc::DropModelObservers() {
  if (modelLabelObserver_) labelEvents_.Detach(modelLabelObserver_);
  if (modelCommandObserver_) treeCommands_.Detach(modelCommandObserver_);
  modelLabelObserver_ = nullptr;
  modelCommandObserver_ = nullptr;
}

// Connects the events in both directions: the problem's observer goes to the model, and the
// model's two observers go into the problem's lists. The previous connection is undone first, so
// an event is not delivered twice.
void CProblemDoc::SetModelDocument(ProblemModelDocument* model) {
  ProblemModelDocument* previous = GetModelDocument();
  // Null to null is not always idle: if the model document vanished, its observers may still be
  // listed here, and the call must go on to remove them.
  if (previous == model && (model || !modelLabelObserver_)) return;
  if (previous) previous->RemoveTypedLabelObserver(&labelObserver_);
  // Also the observers of a model document that went away without detaching.
  DropModelObservers();
  model_ = model;
  if (model) {
    model->AddTypedLabelObserver(&labelObserver_);
    modelLabelObserver_ = model->GetTypedLabelObserver();
    modelCommandObserver_ = model->GetCommandLabelEventObserver();
    if (modelLabelObserver_) labelEvents_.Attach(modelLabelObserver_);
    if (modelCommandObserver_) treeCommands_.Attach(modelCommandObserver_);
  }
}

void CProblemDoc::AttachModelDocument(ProblemModelDocument* model) {
  SetModelDocument(model);
  if (!model) return;
  // The model gets the problem's geometry and unit settings before it learns who its client is.
  // SetModelDocument alone does neither.
  model->SetModelSettings(GetGeometrySettings());
  model->SetActiveClient(this);
}

void CProblemDoc::DetachModelDocument(ProblemModelDocument* model) {
  // The events are disconnected first. ResetActiveClient then clears the client only if it is this
  // problem, so another problem using the same model keeps its place.
  SetModelDocument(nullptr);
  if (model) model->ResetActiveClient(this);
}

// Circuits pass label events one way only, from the circuit to this problem, so there is just one
// observer to move and nothing to drop when the circuit is already gone.
void CProblemDoc::SetCircuitDocument(ProblemCircuitDocument* circuit) {
  ProblemCircuitDocument* previous = GetCircuitDocument();
  if (previous == circuit) return;
  if (previous) previous->RemoveLabelObserver(&labelObserver_);
  circuit_ = circuit;
  if (circuit) circuit->AddLabelObserver(&labelObserver_);
}

void CProblemDoc::AttachCircuitDocument(ProblemCircuitDocument* circuit) {
  SetCircuitDocument(circuit);
  if (circuit) circuit->SetProblem(this);
}

void CProblemDoc::DetachCircuitDocument(ProblemCircuitDocument* circuit) {
  SetCircuitDocument(nullptr);
  if (circuit) circuit->ForgetProblem(this);
}

void CProblemDoc::DetachLinkedDocuments() {
  DetachModelDocument(GetModelDocument());
  DetachCircuitDocument(GetCircuitDocument());
}

bool CProblemDoc::IsLinkedDocument(int slot, const Document* document) const {
  if (!document) return false;
  const bool model = GetModelDocument() && &GetModelDocument()->AsDocument() == document;
  const bool circuit = GetCircuitDocument() && &GetCircuitDocument()->AsDocument() == document;
  // A negative slot means either linked document. The data and library slots give false, as label
  // files are held as libraries and not as linked documents.
  if (slot < 0) return model || circuit;
  if (slot == kModelSlot) return model;
  if (slot == kCircuitSlot) return circuit;
  return false;
}

ModelSettings CProblemDoc::GetGeometrySettings() const {
  ModelSettings s;
  s.geometryClass = geometryClass;
  s.lengthUnit = lengthUnit;
  s.polar = (flags & ProblemFlags::kPolar) != 0;
  s.extended3D = geometryClass == 2;
  s.zLength = zLength;
  return s;
}

void CProblemDoc::AttachOpenDocuments() {
  // An empty or unmatched model path finds nothing and leaves the present link alone.
  if (auto* model = FindOpenModel(GetModelPath())) AttachModelDocument(model);
  if (HasCircuit())
    if (auto* circuit = FindOpen<ProblemCircuitDocument>(GetCircuitPath())) AttachCircuitDocument(circuit);
}

bool CProblemDoc::SaveLinkedDocuments(SaveQuestionState& state) {
  // Each save stands in front of "&& ok", so the circuit is still saved after the model's save has
  // failed, and one message covers both.
  bool ok = true;
  if (ProblemModelDocument* model = GetModelDocument())
    if (model->AsDocument().IsModified()) ok = AskAndSave(model->AsDocument(), state) && ok;
  if (ProblemCircuitDocument* circuit = GetCircuitDocument())
    if (circuit->AsDocument().IsModified()) ok = AskAndSave(circuit->AsDocument(), state) && ok;
  if (!ok && !Quiet()) {
    kv::base::Prompt prompt;
    prompt.text = ProblemText(kMsgSaveFailed);
    kv::base::AskPrompt(prompt);
  }
  return ok;
}

CProblemDoc* CProblemDoc::OpenLinkedProblem(int link) const {
  // The stored link count is limited to 0 to 3 before it is used: with a count of 7, link 2 is
  // accepted and link 3 refused.
  if (link < 0 || link >= std::clamp(linkCount, 0, 3)) return nullptr;
  const std::string path = GetLinkPath(link);
  if (path.empty()) return nullptr;
  return OpenProblemForReading(path);
}

// Returns the open problem for this path, or loads one that has no views and no template. The
// caller cannot tell which it got and should hand it to CloseUnviewedProblem when done, which
// deletes only the second sort. Null means an empty path, no regular file or a failed read.
CProblemDoc* OpenProblemForReading(const std::string& path) {
  if (path.empty()) return nullptr;
  if (auto* open = FindOpen<CProblemDoc>(path)) return open;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return nullptr;
  const auto& services = Services();
  CProblemDoc* previous = services.getCurrentProblem ? services.getCurrentProblem() : nullptr;
  auto problem = std::make_unique<CProblemDoc>();
  problem->embedded = true;
  problem->autoDelete = false;
  // The framework's version is called directly so that the override's view update is skipped; the
  // path and title in the properties are therefore filled in by hand.
  problem->Document::SetPathName(path, false);
  problem->pathName = problem->GetPathName().string();
  problem->title = problem->GetTitle();
  bool ok = false;
  try {
    kv::base::File file(path, kv::base::File::modeRead | kv::base::File::shareDenyWrite);
    kv::base::Archive archive(file, kv::base::Archive::load);
    problem->Serialize(archive);
    problem->pathName = problem->GetPathName().string();
    ok = true;
  } catch (const kv::base::FileException& e) {
    kv::base::TraceLine("cannot read the linked problem: " + e.GetErrorMessage());
  } catch (const kv::base::ArchiveException& e) {
    kv::base::TraceLine("cannot read the linked problem: " + e.GetErrorMessage());
  }
  // Serialize makes the loaded problem current, so the earlier one is put back. This happens
  // before a problem that failed to load is destroyed at the return.
  if (services.setCurrentProblem && services.getCurrentProblem) services.setCurrentProblem(previous);
  return ok ? problem.release() : nullptr;
}

void CloseUnviewedProblem(CProblemDoc* problem) {
  // A problem with views or a template belongs to the application and is left alone; deleting it
  // would leave the application with a dangling document.
  if (!problem || !problem->Views().empty() || problem->GetDocTemplate()) return;
  delete problem;
}

std::optional<ProblemProps> ReadLinkedProblemProps(const std::string& path, std::string* error) {
  const auto& services = Services();
  CProblemDoc* current = services.getCurrentProblem ? services.getCurrentProblem() : nullptr;
  std::optional<ProblemProps> props;
  if (CProblemDoc* linked = OpenProblemForReading(path)) {
    linked->LoadDataLabels();
    linked->LoadLibraryLabels();
    // The properties are copied out because the linked problem may be deleted by the next call.
    props = linked->GetProps();
    CloseUnviewedProblem(linked);
  } else if (error) {
    *error = ProblemText(kMsgCannotOpenLinkedProblem, path);
  }
  // Loading or closing the linked problem may have changed the current one, so the one noted at
  // the start is set again if it differs.
  if (services.setCurrentProblem && services.getCurrentProblem && services.getCurrentProblem() != current)
    services.setCurrentProblem(current);
  return props;
}

void InstallLinkedProblemLookup() { SetLinkedProblemLookup(&ReadLinkedProblemProps); }

// ---------------------------------------------------------------------------------------------
// Labels

void CProblemDoc::LoadDataLabels() {
  const std::string path = GetDataPath();
  const auto& services = Services();
  // The previous library is released in each case. Without a path or an opener the result is null,
  // which the users of dataLabels_ test for.
  dataLabels_ = path.empty() || !services.openLabels ? nullptr : services.openLabels(DataKindOf(kind), path);
}

void CProblemDoc::LoadLibraryLabels() {
  const std::string path = GetLibraryPath();
  const auto& services = Services();
  libraryLabels_ = path.empty() || !services.openLabels ? nullptr : services.openLabels(DataKindOf(kind), path);
}

ProblemLabelLibrary* CProblemDoc::FindLabel(std::string_view name, int labelKind) const {
  // The problem's own data file is searched first, so a label there hides one of the same name and
  // kind in the library file.
  if (dataLabels_ && dataLabels_->HasLabel(name, labelKind)) return dataLabels_.get();
  if (libraryLabels_ && libraryLabels_->HasLabel(name, labelKind)) return libraryLabels_.get();
  return nullptr;
}

void CProblemDoc::UpdateDataViews(long hint, kv::doc::HintObject object) {
  // A set is used because one document can show both label files and should be updated once.
  std::set<Document*> documents;
  for (const auto& labels : {dataLabels_, libraryLabels_})
    if (labels)
      for (Document* d : labels->CollectDocuments()) documents.insert(d);
  // Its own views are the problem's to update.
  documents.erase(this);
  for (Document* d : documents) d->UpdateAllViews(nullptr, hint, object);
}

void CProblemDoc::MakeCurrent() {
  if (ProblemModelDocument* model = GetModelDocument()) model->SetActiveClient(this);
  if (HasCircuit())
    if (ProblemCircuitDocument* circuit = GetCircuitDocument()) circuit->SetProblem(this);
  if (Services().setCurrentProblem) Services().setCurrentProblem(this);
}

void CProblemDoc::MakeCurrentIfVisible() {
  for (kv::doc::View* view : Views()) {
    // The first shown view decides: its frame must be shown too, or be absent, for the problem to
    // become current. Later views are not looked at.
    if (!view->IsShown()) continue;
    const kv::doc::Frame* frame = view->GetParentFrame();
    if (frame == nullptr || frame->IsShown()) MakeCurrent();
    return;
  }
}

void CProblemDoc::NotifyLabelEvent(const TypedLabelEvent& event) {
  // If the model document is gone, its observers must leave the list before the event is sent, or
  // the call would go to objects that no longer exist.
  if (!GetModelDocument()) DropModelObservers();
  const bool was = labelObserver_.enabled;
  // The problem's own observer is switched off while the event goes out, so a reply from the model
  // or circuit does not come back as a new event. The earlier value is restored, also after an
  // exception, so nested calls keep it off until the outermost one ends.
  labelObserver_.enabled = false;
  try {
    labelEvents_.Notify(event);
  } catch (...) {
    labelObserver_.enabled = was;
    throw;
  }
  labelObserver_.enabled = was;
}

void CProblemDoc::NotifyTreeCommand(const TreeCommandEvent& event) {
  if (!GetModelDocument()) DropModelObservers();
  treeCommands_.Notify(event);
}

void CProblemDoc::LabelObserver::Notify(const TypedLabelEvent& event) {
  if (!enabled) return;
  const bool named = event.name[0] != '\0';
  if (event.type == 1 && named) {
    // Type 1 hints are shifted by 4 to keep them apart from type 2: for an edge, kind 1, the views
    // get hint 5 here and hint 1 for type 2. A type 1 event without a name is ignored.
    owner_.UpdateAllViews(nullptr, 4 + event.kind, kv::doc::HintObject::Of(&event));
  } else if (event.type == 2) {
    // The problem uses its libraries too: its own views (the tree's labels that the model uses)
    // follow the model's assignments at once, saved or not.
    if (named) {
      owner_.UpdateDataViews(event.kind, kv::doc::HintObject::Of(&event));
      owner_.UpdateAllViews(nullptr, event.kind, kv::doc::HintObject::Of(&event));
    } else {
      // Without a name there is no single label to point at, so hint 0 is sent with no event
      // attached.
      owner_.UpdateDataViews(0);
      owner_.UpdateAllViews(nullptr, 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Model labels and derived flags

void CProblemDoc::CollectModelLabelNames(std::vector<LabelNameRecord>& names, int labelKind) {
  // An attached model answers for itself, so labels of unsaved edits count. Only without one is
  // the saved file read, and geometry class 3 has no such reading.
  if (ProblemModelDocument* model = GetModelDocument()) {
    model->CollectLabelNames(names, labelKind);
    return;
  }
  if (geometryClass == 3) return;
  const auto& services = Services();
  if (services.readModelLabelNames) services.readModelLabelNames(GetModelPath(), labelKind, geometryClass == 2, names);
}

void CProblemDoc::UpdateSolveFlags() {
  const std::int32_t before = flags;
  // The three derived flags are cleared and worked out afresh, so a flag whose cause has gone does
  // not linger; the other bits are kept.
  flags &= ~(ProblemFlags::kNonlinear | ProblemFlags::kHasLinks | ProblemFlags::kHasCircuit);
  if (linkCount > 0) flags |= ProblemFlags::kHasLinks;
  if (HasCircuit()) flags |= ProblemFlags::kHasCircuit;
  const bool decides = kind == ProblemKind::Magnetostatics || kind == ProblemKind::SteadyHeat || kind == ProblemKind::TransientHeat || kind == ProblemKind::AcMagnetics || kind == ProblemKind::TransientMagnetics || kind == ProblemKind::TransientElectric;
  // Labels are examined only for the listed kinds, and not when there is a link of type 5; in the
  // other cases the nonlinear flag stays clear.
  if (decides && !HasLinkOfType(5)) {
    auto anyNonlinear = [&](int labelKind) {
      std::vector<LabelNameRecord> names;
      CollectModelLabelNames(names, labelKind);
      for (const LabelNameRecord& record : names) {
        const std::string name = record.Name();
        // A name that neither label file knows does not count, and the search ends at the first
        // nonlinear item.
        if (ProblemLabelLibrary* labels = FindLabel(name, labelKind))
          if (labels->HasNonlinearItem(name, labelKind, kind)) return true;
      }
      return false;
    };
    // Block labels count for each of these kinds, edge labels only for those that are not
    // magnetic. The edges are not read once a block has decided.
    if (anyNonlinear(0) || (!IsMagnetic() && anyNonlinear(1))) flags |= ProblemFlags::kNonlinear;
  }
  // Views are updated only on a real change, as this runs on each save and on many edits.
  if (flags != before) UpdateAllViews(nullptr);
}

int CProblemDoc::ReadMeshNodeCount() const {
  const std::string path = GetModelPath();
  const auto& services = Services();
  if (path.empty() || !services.readMeshNodeCount) return 0;
  return services.readMeshNodeCount(path);
}

// The return value is true when the count is zero, so true means there is no mesh to use. The
// count itself goes out through the pointer, which may be null.
bool CProblemDoc::GetMeshNodeCount(int* count) {
  int n = 0;
  ProblemModelDocument* model = GetModelDocument();
  // Unsaved edits make the file's header out of date, so a modified model is asked directly;
  // otherwise the header is enough.
  if (model && model->AsDocument().IsModified())
    n = model->GetModelStatistic(0);
  else
    n = ReadMeshNodeCount();
  if (count) *count = n;
  return n == 0;
}

// ---------------------------------------------------------------------------------------------
// Time stamps of the inputs

std::int32_t CProblemDoc::ModelTime() const {
  const std::string path = GetModelPath();
  if (path.empty()) throw ResultStatusException{-2, 20};
  if (ProblemModelDocument* model = GetModelDocument())
    if (SameFilePath(model->AsDocument().GetPathName().string(), path) && model->AsDocument().IsModified())
      return kNewerThanAnyFile;
  if (auto* open = FindOpenModel(path))
    if (open->AsDocument().IsModified()) return kNewerThanAnyFile;
  const auto t = static_cast<std::int32_t>(Services().readTimeStamp(path));
  // The stamp is read as a signed number, so an all-ones value appears as -1 and has its own
  // status; zero and the other negative values count as an absent model.
  if (t == -1) throw ResultStatusException{-2, 21};
  if (t <= 0) throw ResultStatusException{-2, 20};
  // A problem on the model's 3D extension: an edited extension kept beside the model file is
  // an input too.
  if (geometryClass == 2) {
    const auto stored = static_cast<std::int32_t>(Services().readTimeStamp(ModelSpace::Model3dCompanionPath(path).string()));
    // The later of the two stamps counts: model 100 and extension 150 give 150. An extension
    // without a stamp gives 0 and changes nothing.
    if (stored > t) return stored;
  }
  return t;
}

namespace {
std::int32_t LabelsTime(const std::shared_ptr<ProblemLabelLibrary>& labels, const std::string& path) {
  // Zero stands for an input the problem does not have, which is older than any result. A named
  // file without a stamp throws instead, so the two cases stay apart.
  if (path.empty()) return 0;
  // A loaded set answers from memory, so edits not yet saved already count as newer than the
  // results.
  if (labels) return labels->IsModified() ? kNewerThanAnyFile : labels->SavedStamp();
  const auto t = static_cast<std::int32_t>(GetProblemDocumentServices().readTimeStamp(path));
  if (t == 0) throw ResultStatusException{-2, 23};
  return t;
}
}  // namespace

std::int32_t CProblemDoc::DataTime() const { return LabelsTime(dataLabels_, GetDataPath()); }
std::int32_t CProblemDoc::LibraryTime() const { return LabelsTime(libraryLabels_, GetLibraryPath()); }

std::int32_t CProblemDoc::CircuitTime() const {
  if (!HasCircuit()) return 0;
  const std::string path = GetCircuitPath();
  // Any open circuit document with this path is considered, attached or not, so unsaved edits
  // count even before the link is made.
  if (auto* open = FindOpen<ProblemCircuitDocument>(path))
    if (open->AsDocument().IsModified()) return kNewerThanAnyFile;
  const auto t = static_cast<std::int32_t>(Services().readTimeStamp(path));
  if (t == 0) throw ResultStatusException{-2, 41};
  return t;
}

std::int32_t CProblemDoc::LinkedResultsTime(int link) const {
  const std::string linkPath = GetLinkPath(link);
  if (auto* open = FindOpen<CProblemDoc>(linkPath))
    if (open->IsSolving()) return kNewerThanAnyFile;
  const std::string results = MergePath(".res", linkPath, "pn");
  const auto t = static_cast<std::int32_t>(Services().readTimeStamp(results));
  if (t == 0)
    throw ResultStatusDetailedException{-3, 30,
                                        ProblemText(kMsgLinkedResultsMissing, MakeRelativePath(results, pathName))};
  CProblemDoc* linked = OpenLinkedProblem(link);
  if (!linked)
    throw ResultStatusDetailedException{-3, 30,
                                        ProblemText(kMsgLinkedProblemMissing, MakeRelativePath(linkPath, pathName))};
  // The stamp is copied before the linked problem is closed, since closing may delete it.
  const std::int32_t linkedStamp = linked->timeStamp;
  CloseUnviewedProblem(linked);
  // The linked results must be at least as new as this problem's model and the linked problem
  // itself. Results of 200 with a model of 150 and a problem of 180 return 200; a problem stamp of
  // 210 makes them stale and throws.
  if (t >= ModelTime() && t >= linkedStamp) return t;
  throw ResultStatusDetailedException{-3, 32,
                                      ProblemText(kMsgLinkedResultsStale, MakeRelativePath(linkPath, pathName))};
}
