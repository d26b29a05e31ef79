/*
 * Drives a study through the main program's COM objects: a CLProblem record opens the base
 * problem, copies it to the next numbered files, applies its changes to geometry, labels, circuit
 * or problem, and later solves it and collects the values of its row. Generating runs in the order
 * Open, CreateNext, CopyChanges, the drawing or setting of values, ApplyChanges and SaveChanged.
 * The open problem, the numbered path and the changed flags carry the state between these steps,
 * while StudyDocument supplies folders, messages and the application. CLSolvingQueue solves
 * several problems side by side. Failed COM calls travel as ComError, whereas a false result
 * mostly follows a message shown to the user.
 */
#include "variation/model/generated_problem.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "geom3d/archive/archive_helpers.h"
#include "platform/base/io/atomic_file.h"
#include "variation/model/automation_labels.h"
#include "variation/model/automation_results.h"
#include "variation/model/data_file_labels.h"
#include "platform/com/values/variant.h"
#include "problem/file/problem_file.h"
#include "problem/props/problem_props.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"

namespace tvl {

using namespace Autoplex;
using kv::com::BString;
using kv::com::IDispatch;
using kv::com::IUnknown;
using kv::com::Variant;
using kv::com::VARIANT_FALSE;
using kv::com::VARIANT_TRUE;
namespace fs = std::filesystem;

namespace {

constexpr double kDegToRad = 0.017453292519943295;

/// Runs a step of work with the busy status shown, ending it on every path.
class BusyStatus {
public:
  // Both a null document and an unset busyStatus callback leave the guard without effect. The
  // document is used again by the destructor, so it must outlive the guard.
  BusyStatus(StudyDocument* d, const std::string& text) : d_(d) {
    if (d_ && d_->busyStatus) d_->busyStatus(text);
  }
  ~BusyStatus() {
    if (d_ && d_->busyStatus) d_->busyStatus({});
  }

private:
  StudyDocument* d_;
};

// The slots used below are 0 for the model, 1 for the data and 3 for the circuit.
std::string StoredName(IProblem* problem, int which) {
  BString name;
  Check(problem->get_FileName(which, &name), "FileName");
  return FromBString(name);
}

// COM's true is -1, so the test is against zero and not for equality with 1.
bool IsTrue(kv::com::VariantBool b) { return b != 0; }

/// The document interface of a problem, model, data or circuit document.
ComPtr<IDocument> AsDocument(IUnknown* object) {
  // The result of QueryInterface is not examined: a null object, or one without the interface,
  // leaves the returned pointer null, and callers tell the absence from that.
  ComPtr<IDocument> document;
  if (object) object->QueryInterface(IDocument::iid, reinterpret_cast<void**>(document.Put()));
  return document;
}

void CloseDocument(IUnknown* object) {
  ComPtr<IDocument> document = AsDocument(object);
  // Code that needs the changes kept calls Save first, as SolveLinkedProblem and CloseAll do.
  if (document) Check(document->Close(VARIANT_FALSE, BString::FromUtf8("")), "Close");
}

// Labeled takes a name for each kind of label, so the name goes into the first, second or third
// place for kind 1, 2 or 3. GeometricApplication calls this once for each label and counts on the
// selections adding up.
void SelectShapesByLabel(const std::string& name, int kind, IModel* model) {
  ComPtr<Shapes> shapes;
  Check(model->get_Shapes(shapes.Put()), "Shapes");
  const BString none = BString::FromUtf8("");
  const BString label = ToBString(name);
  ComPtr<ShapeRange> range;
  Check(Need(shapes, "Shapes")->Labeled(kind == 1 ? label : none, kind == 2 ? label : none, kind == 3 ? label : none, range.Put()),
        "Labeled");
  Check(Need(range, "Labeled")->Select(), "Select");
}

template <typename T>
ComPtr<T> Query(IUnknown* object) {
  ComPtr<T> result;
  if (object) object->QueryInterface(T::iid, reinterpret_cast<void**>(result.Put()));
  return result;
}

std::array<double, 2> PositionOf(Vertex* vertex) {
  ComPtr<Point> p;
  Check(vertex->get_Position(p.Put()), "Position");
  double x = 0, y = 0;
  Check(Need(p, "Position")->get_X(&x), "X");
  Check(p->get_Y(&y), "Y");
  return {x, y};
}

/// Whether a background solve still runs: the state says so once the solve window is up, the
/// problem from the start (the state reads "not solving" before the worker has begun).
bool StillSolving(SolvingState* state, IProblem* problem) {
  kv::com::VariantBool solving = VARIANT_FALSE, busy = VARIANT_FALSE;
  Check(state->get_IsSolving(&solving), "IsSolving");
  if (IsTrue(solving)) return true;
  Check(problem->get_Busy(&busy), "Busy");
  return IsTrue(busy);
}

}  // namespace

// ---- the study document

bool StudyDocument::UpdateBaseProblemInfo(CLProblem& record) {
  // Acts on the base problem (step 0) while it is open and does nothing for other records. The
  // answer is true in each case; a failed save leaves as ComError.
  if (record.step != 0 || !record.Problem()) return true;
  ComPtr<IDocument> document = AsDocument(record.Problem());
  if (document) Check(document->Save(), "Save");
  return true;
}

// ---- the record

CLProblem& CLProblem::operator=(const CLProblem& other) {
  if (this == &other) return *this;
  step = other.step;
  repeat = other.repeat;
  row = other.row;
  document_ = other.document_;
  path_ = other.path_;
  results = other.results;
  changes = other.changes;
  reserved = other.reserved;
  messages = other.messages;
  messagesOneLine = other.messagesOneLine;
  // The open problem is not taken over: the target drops its own pointer and receives none, so it
  // must call Open before it can work on the main program's objects again.
  problem_ = {};
  return *this;
}

std::string CLProblem::Folder() const { return document_ ? document_->workingFolder : std::string(); }

// Step 12 gives 12.pbm in the working folder, and its third repeat gives 12_3.pbm; repeats 0 and 1
// both give the plain number.
std::string CLProblem::Numbered(const char* extension) const {
  const std::string base = repeat > 1 ? Format("%u_%u", step, repeat) : Format("%u", step);
  return (fs::path(Folder()) / (base + extension)).string();
}

std::string CLProblem::GetProblemFileName() {
  // The base problem keeps its own path and generated steps get a numbered one. The answer is also
  // kept in path_, which RegisterFiles reads later.
  path_ = step == 0 ? (document_ ? document_->basePath : std::string()) : Numbered(".pbm");
  return path_;
}

std::string CLProblem::GetModelFileName() const {
  // The base problem's file names are asked of the main program, so they are empty while it is not
  // open; a generated step builds them from its number and needs no open problem.
  if (step == 0) return problem_ ? StoredName(problem_.Get(), 0) : std::string();
  return Numbered(".mod");
}

std::string CLProblem::GetCircuitFileName() const {
  if (step == 0) return problem_ ? StoredName(problem_.Get(), 3) : std::string();
  return Numbered(".kcr");
}

std::string CLProblem::GetDataFileName() const {
  if (step == 0) return problem_ ? StoredName(problem_.Get(), 1) : std::string();
  const std::string extension = "." + dataExtension_;
  return Numbered(extension.c_str());
}

// For step 4 the prefix ends in 4_L, from which SaveModelAs makes 4_L1.pbm for the first linked
// problem and CopyLinkedProblem makes 4_L1_L1.pbm for the first link of that one.
std::string CLProblem::GetLinkPrefix() const {
  if (step == 0) return {};
  return Numbered("_L");
}

std::string CLProblem::GetDisplayName(bool capitalise, int variant) const {
  std::string text;
  if (step == 0) text = LoadResString(variant == 1 ? 303 : 439);
  else if (repeat > 1) text = LoadResString(variant == 1 ? 188 : 199) + Format(" %u_%u", step, repeat);
  else text = LoadResString(variant == 1 ? 188 : 199) + Format(" %u", step);
  return capitalise ? Capitalised(text) : text;
}

std::string CLProblem::GetRowText() const {
  if (step == 0) return "0";
  return repeat > 1 ? Format("%u_%u", step, repeat) : Format("%u", step);
}

// Two versions are kept: messages holds the text as given, while messagesOneLine has each carriage
// return and line feed turned into a space so that it fits a list cell. A pair of them therefore
// leaves two spaces.
void CLProblem::AddMessage(const std::string& text) {
  hasErrors = true;
  if (!messages.empty()) messages += "; ";
  messages += text;
  std::string line = text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  if (!messagesOneLine.empty()) messagesOneLine += "; ";
  messagesOneLine += line;
}

void CLProblem::ClearMessages() {
  messages.clear();
  messagesOneLine.clear();
  hasErrors = false;
}

// SaveChanged goes by these flags, and ApplyAction does not set them itself. An action without
// labels counts as a change of the data.
void CLProblem::MarkChanged(const CLAction& action) {
  if (action.kind == kGeometric) {
    modelChanged = true;
    return;
  }
  const int source = action.labels.empty() ? kDataLabel : action.labels.front().source;
  if (source == kDataLabel) dataChanged = true;
  else if (source == kCircuitElement) circuitChanged = true;
  else if (source == kProblemItself) problemChanged = true;
}

void CLProblem::Serialize(Archive& ar, int mode, int version) {
  if (ar.IsStoring()) {
    ar << step << repeat << row;
    ar.WriteCount(results.size());
  } else {
    ar >> step >> repeat >> row;
    results.resize(static_cast<std::size_t>(ar.ReadCountWithin(24)));
  }
  for (CLResult& r : results) r.Serialize(ar);
  // The changes are in the archive for these two modes alone, so reading needs the mode the record
  // was written with, or the fields after them would be taken from the wrong place.
  if (mode == kToleranceStudy || mode == kOptimisationStudy) {
    if (ar.IsStoring()) {
      ar.WriteCount(changes.size());
    } else {
      // Cleared before resizing so that the elements read into are fresh and keep nothing of
      // earlier changes.
      changes.clear();
      changes.resize(static_cast<std::size_t>(ar.ReadCountWithin(4)));
    }
    for (CLChange& c : changes) c.Serialize(ar, document_ ? (document_->fileVersion == kOldestStudyFormat ? kOldestStudyFormat : 0) : 0);
  }
  // Records before version 2 end at this point, so the fields are reset and not read; reading on
  // would eat into whatever follows. Storing writes them whatever version is passed.
  if (ar.IsLoading() && version < 2) {
    reserved = 0;
    messages.clear();
    messagesOneLine.clear();
  } else if (ar.IsStoring()) {
    ar << reserved;
    ar.WriteString(messages);
    ar.WriteString(messagesOneLine);
  } else {
    ar >> reserved;
    messages = ar.ReadString();
    messagesOneLine = ar.ReadString();
  }
  // The path follows from the step, the repeat and the document, so the old one is dropped and
  // GetProblemFileName builds it again.
  path_.clear();
}

// ---- opening and closing

bool CLProblem::Open(bool checkModel, bool useBasePath) {
  // With useBasePath the base problem is opened whatever the record's own step is. GenerateSample
  // starts that way before CreateNext moves the record on to its own files.
  const std::string path = useBasePath && document_ ? document_->basePath : GetProblemFileName();
  if (useBasePath) path_ = path;
  std::error_code error;
  if (!fs::exists(path, error)) {
    ReportMissingFile(193, path);
    return false;
  }
  try {
    problem_ = FindOrOpenProblem(Need(document_->application, "application"), path);
    std::int32_t kind = 0, geometryClass = 0;
    Check(problem_->get_ProblemType(&kind), "ProblemType");
    Check(problem_->get_Class(&geometryClass), "Class");
    // The kind and the class go into state shared between records, so after several calls they
    // describe the problem opened last.
    Registry().kind = kind;
    GetCurrentProblemClass() = geometryClass;
    SetDataFileOf(StoredName(problem_.Get(), 1));
  } catch (const ComError& e) {
    if (document_) document_->ShowMessage(FormatResString(195, GetDisplayName(false, 1).c_str()) + "\n\n" + e.what());
    return false;
  }
  // A model that is missing or fails to load is reported by CheckModelFile, and Open still answers
  // true because the problem itself is open.
  if (checkModel) CheckModelFile();
  return true;
}

void CLProblem::ReportMissingFile(int textId, const std::string& path) {
  std::string text = FormatResString(textId, GetDisplayName(false, 1).c_str(), path.c_str());
  // A generated step gets an extra text and raises generatedMissing in the document; a missing
  // base problem does neither.
  if (step > 0) {
    text += LoadResString(302);
    if (document_) document_->generatedMissing = true;
  }
  if (document_) document_->ShowMessage(text);
}

bool CLProblem::CheckModelFile() {
  // Declared outside the try block so that the handler can put the name into its message; it is
  // still empty there when asking for the name is what failed.
  std::string model;
  try {
    model = StoredName(Need(problem_, "problem"), 0);
    std::error_code error;
    if (!fs::exists(model, error)) {
      ReportMissingFile(194, model);
      return false;
    }
    Check(problem_->LoadModel(), "LoadModel");
  } catch (const ComError& e) {
    if (document_) document_->ShowMessage(FormatResString(194, GetDisplayName(false, 1).c_str(), model.c_str()) + "\n\n" + e.what());
    return false;
  }
  if (MainAppAtLeast(kVersion50)) {
    // Bringing the model's window forward is not needed for the work, so a failure here is
    // swallowed and the model still counts as loaded.
    try {
      ComPtr<IModel> m;
      Check(problem_->get_Model(m.Put()), "Model");
      if (ComPtr<IDocument> d = AsDocument(m.Get())) d->Activate();
    } catch (const ComError&) {
    }
  }
  return true;
}

bool CLProblem::Close() {
  bool ok = true;
  if (!problem_) return true;
  // Each document is closed in a guarded step of its own, so one failure turns the answer to false
  // and the others still get their turn. The problem comes last because data, circuit and model
  // are reached through it. The pointer problem_ stays set; CreateProblemCopy clears it itself.
  auto step = [&](const std::function<void()>& f) {
    try {
      f();
    } catch (const ComError&) {
      ok = false;
    }
  };
  step([&] {
    ComPtr<IDataDoc> data;
    Check(problem_->get_DataDoc(data.Put()), "DataDoc");
    CloseDocument(data.Get());
  });
  step([&] {
    kv::com::VariantBool has = VARIANT_FALSE;
    problem_->get_HasCircuit(&has);
    if (!IsTrue(has)) return;
    ComPtr<ICircuit> circuit;
    Check(problem_->get_Circuit(circuit.Put()), "Circuit");
    CloseDocument(circuit.Get());
  });
  step([&] {
    ComPtr<IModel> model;
    Check(problem_->get_Model(model.Put()), "Model");
    CloseDocument(model.Get());
  });
  step([&] { CloseDocument(problem_.Get()); });
  return ok;
}

// ---- making the next problem

bool CLProblem::CreateProblemCopy(const std::string& newProblem, const std::string& newData) {
  ComPtr<IDocument> document = AsDocument(problem_.Get());
  BString source;
  Check(Need(document, "problem")->get_FullName(&source), "FullName");
  // The files copied must be current. The base problem and its data are written only when
  // they have changes:
  // rewritten for every copy made from it (each random problem of a tolerance study), it
  // would make the study's results look out of date.
  kv::com::VariantBool unchanged = VARIANT_FALSE;
  // For a source other than the base, Saved is not asked and both "unchanged" variables stay
  // false, so the problem and its data are written in every case.
  const bool isBase = document_ && SameFileName(FromBString(source), document_->basePath);
  if (isBase) Check(document->get_Saved(&unchanged), "Saved");
  if (!IsTrue(unchanged)) Check(document->Save(), "Save");
  ComPtr<IDataDoc> data;
  Check(problem_->get_DataDoc(data.Put()), "DataDoc");
  if (ComPtr<IDocument> d = AsDocument(data.Get())) {
    kv::com::VariantBool dataUnchanged = VARIANT_FALSE;
    if (isBase) Check(d->get_Saved(&dataUnchanged), "Saved");
    if (!IsTrue(dataUnchanged)) Check(d->Save(), "Save");
  }
  BString full;
  Check(document->get_FullName(&full), "FullName");
  std::string error;
  std::optional<ProblemProps> props = ReadProblemPropsFromFile(FromBString(full), &error);
  if (!props) {
    if (document_) document_->ShowMessage(error);
    return false;
  }
  const std::string oldData = props->GetDataPath();
  try {
    if (!oldData.empty()) {
      fs::copy_file(oldData, newData, fs::copy_options::overwrite_existing);
      // copy_file carries the permissions over, so the copy of a read-only data file would refuse
      // later edits without the owner's write permission added here.
      fs::permissions(newData, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
    props->pathName = fs::absolute(newProblem).string();
    // The copy's own moment of change: the stamp of the problem copied may lie after its own
    // results (a second ahead), which would make the copy's results look out of date.
    props->timeStamp = CurrentTimeStamp32();
    props->title = fs::path(newProblem).stem().string();
    // The data file gets a copy of its own, but the model slot is left alone: the new problem
    // shares its source's model until GeometricApplication sends it through SaveModelAs.
    if (!oldData.empty()) props->files[kDataSlot] = fs::absolute(newData).string();
    kv::base::AtomicSaveFile file(props->pathName);
    WriteProblemFile(file, *props);
    file.Commit();
  } catch (const std::exception& e) {
    if (document_) document_->ShowMessage(std::string("Cannot create ") + newProblem + ".\n\n" + e.what());
    return false;
  }
  // The source is closed and released once the copy is on disk, and the Open that follows in
  // CreateNext binds the record to the new file. After a failure above, the source stays open.
  Close();
  problem_ = {};
  return true;
}

void CLProblem::RegisterFiles() {
  if (!document_ || !problem_) return;
  std::int32_t kind = 0;
  Check(problem_->get_ProblemType(&kind), "ProblemType");
  // path_ must already name the new problem; CreateNext sees to that through GetProblemFileName
  // and Open.
  document_->generated.push_back(
      {kind, path_, StoredName(problem_.Get(), 0), StoredName(problem_.Get(), 1), StoredName(problem_.Get(), 3)});
}

bool CLProblem::CreateNext(bool substep) {
  // From step 3 a substep leads to 3_2, while a new step leads to 4 with the repeat back at 1. The
  // names built further down depend on these numbers, so they advance first.
  if (substep) {
    ++repeat;
  } else {
    ++step;
    repeat = 1;
  }
  path_.clear();
  BusyStatus busy(document_, FormatResString(269, GetDisplayName(false, 1).c_str()));
  if (!document_ || !problem_) return false;
  std::error_code error;
  if (!fs::is_directory(document_->configuredFolder, error)) fs::create_directory(document_->configuredFolder, error);
  // The error of the creation is not looked at; this second test decides, and it also catches an
  // ordinary file standing at that path.
  if (!fs::is_directory(document_->configuredFolder, error)) {
    document_->ShowMessage(FormatResString(195, document_->configuredFolder.c_str()));
    return false;
  }
  // Set once the folder is known to exist and before the file names below, which are built from
  // Folder().
  document_->workingFolder = document_->configuredFolder;
  // Read while the source problem is still open, and before GetDataFileName, which needs the
  // extension of the data file; CreateProblemCopy closes and releases that problem.
  SetDataFileOf(StoredName(problem_.Get(), 1));
  const std::string newData = GetDataFileName();
  const std::string newProblem = GetProblemFileName();
  if (!CreateProblemCopy(newProblem, newData)) return false;
  if (!Open(true, false)) return false;
  RegisterFiles();
  return true;
}

namespace {

/// Copies the problem file `source` to `target`: a fresh change stamp, every name absolute, the
/// model at `newModel`, and its own linked problems copied likewise to "<prefix><i>.pbm" (theirs
/// under "<prefix><i>_L") with the links pointing at the copies. Returns the problem files written.
std::vector<std::string> CopyLinkedProblem(const std::string& source, const std::string& target, const std::string& newModel,
                                           const std::string& prefix, int depth) {
  // Links cannot go round in a circle through the solve order, but a damaged file could.
  if (depth > 8) throw ComError(kEFail, "The problems are linked too deeply: " + source + ".");
  std::string error;
  std::optional<ProblemProps> props = ReadProblemPropsFromFile(source, &error);
  if (!props) throw ComError(kEFail, error);
  std::vector<std::string> written;
  // The paths are resolved while the properties still carry the source's own path. Once pathName
  // is changed below, a relative name would be looked for beside the copy.
  for (int slot = 0; slot < 4; ++slot) props->files[static_cast<std::size_t>(slot)] = props->GetStoredPath(slot);
  // The second condition bounds the index whatever link count a damaged file holds.
  for (int k = 0; k < props->linkCount && k < 3; ++k) {
    const std::string linked = Format("%s%d.pbm", prefix.c_str(), k + 1);
    const std::vector<std::string> more =
        CopyLinkedProblem(props->GetLinkPath(k), linked, newModel, Format("%s%d_L", prefix.c_str(), k + 1), depth + 1);
    written.insert(written.end(), more.begin(), more.end());
    props->links[static_cast<std::size_t>(k)].file = fs::absolute(linked).string();
  }
  props->files[kModelSlot] = fs::absolute(newModel).string();
  props->pathName = fs::absolute(target).string();
  props->timeStamp = CurrentTimeStamp32();
  props->title = fs::path(target).stem().string();
  kv::base::AtomicSaveFile file(props->pathName);
  WriteProblemFile(file, *props);
  file.Commit();
  // A problem is listed after the ones it links to, since the recursion above has already added
  // theirs.
  written.push_back(props->pathName);
  return written;
}

}  // namespace

bool CLProblem::SaveModelAs(const std::string& modelPath) {
  Check(problem_->LoadModel(), "LoadModel");
  ComPtr<IModel> model;
  Check(problem_->get_Model(model.Put()), "Model");
  ComPtr<IDocument> document = AsDocument(Need(model, "Model"));
  // A model document already open under the new name (an earlier study's) would be the one
  // the main program saves over.
  if (document_ && document_->application) {
    ComPtr<Documents> open;
    Check(document_->application->get_Models(open.Put()), "Models");
    std::int32_t count = 0;
    if (open) Check(open->get_Count(&count), "Count");
    // Counted downwards because closing a document shortens the list, and an upward loop would
    // then step over the next one.
    for (std::int32_t i = count; i >= 1; --i) {
      ComPtr<IDocument> other;
      Check(open->get_Item(Variant::FromI4(i), other.Put()), "Item");
      BString name;
      if (!other || other.Get() == document.Get() || other->get_FullName(&name) < 0) continue;
      if (SameFileName(FromBString(name), modelPath)) other->Close(VARIANT_FALSE, BString());
    }
  }
  // The model is written under its new name before the problem is pointed at it, so the problem
  // does not name a file that is not there yet.
  Check(Need(document, "Model")->SaveAs(ToBString(modelPath)), "SaveAs");
  Check(problem_->put_FileName(0, ToBString(modelPath)), "FileName");
  // The linked problems go with the problem onto its model, so that a changed geometry reaches them too.
  ComPtr<Links> links;
  Check(problem_->get_Links(links.Put()), "Links");
  std::int32_t count = 0;
  if (links) Check(links->get_Count(&count), "Count");
  const std::string prefix = GetLinkPrefix();
  std::int32_t kind = 0;
  Check(problem_->get_ProblemType(&kind), "ProblemType");
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Link> link;
    Check(links->get_Item(Variant::FromI4(i), link.Put()), "Item");
    BString name;
    Check(Need(link, "Link")->get_Name(&name), "Name");
    const std::string copy = Format("%s%d.pbm", prefix.c_str(), i);
    // The copies are listed as generated under the kind of the problem that links to them, with
    // the model, data and circuit names left empty. The link is renamed after its copy has been
    // written.
    for (const std::string& written : CopyLinkedProblem(FromBString(name), copy, modelPath, Format("%s%d_L", prefix.c_str(), i), 0))
      if (document_) document_->generated.push_back({kind, written, {}, {}, {}});
    Check(link->put_Name(ToBString(fs::absolute(copy).string())), "Name");
  }
  // The new model name and link names are held by the open problem until this save puts them into
  // its file.
  Check(AsDocument(problem_.Get())->Save(), "Save");
  return true;
}

bool CLProblem::SaveChanged() {
  // Each document is written by its own flag. The flags are not cleared here; ApplyChanges does
  // that when its next pass begins.
  ComPtr<IModel> model;
  Check(problem_->get_Model(model.Put()), "Model");
  if (modelChanged && model) Check(AsDocument(model.Get())->Save(), "Save");
  if (circuitChanged && MainAppAtLeast(kVersion54)) {
    kv::com::VariantBool has = VARIANT_FALSE;
    Check(problem_->get_HasCircuit(&has), "HasCircuit");
    if (IsTrue(has)) {
      ComPtr<ICircuit> circuit;
      Check(problem_->get_Circuit(circuit.Put()), "Circuit");
      if (ComPtr<IDocument> d = AsDocument(circuit.Get())) Check(d->Save(), "Save");
    }
  }
  if (problemChanged) Check(AsDocument(problem_.Get())->Save(), "Save");
  if (dataChanged) {
    ComPtr<IDataDoc> data;
    Check(problem_->get_DataDoc(data.Put()), "DataDoc");
    if (ComPtr<IDocument> d = AsDocument(data.Get())) {
      kv::com::VariantBool saved = VARIANT_TRUE;
      Check(d->get_Saved(&saved), "Saved");
      if (!IsTrue(saved)) {
        // The main program stamps the change at least a second after the stamp the file was
        // read with (the copy's); saved within that second the stamp would lie ahead of the
        // clock, and the results of a solve in the same second would read as older than the
        // data for good. The save waits for the clock to pass the read stamp.
        WaitForClockToPass(kv::archive::ReadArchiveTimeStamp(StoredName(problem_.Get(), 1).c_str()));
        Check(d->Save(), "Save");
      }
    }
  }
  return true;
}

// ---- property access

PropertyAccess::~PropertyAccess() = default;

// Finds the object that the label names and then the property. The owner's source decides which of
// label_, device_ and problem_ is filled, and GetValue and SetValue choose by that source again,
// so they have an effect only after a successful Bind.
bool PropertyAccess::Bind(const CLLabel& owner, int propertyId) {
  owner_ = owner;
  StudyDocument* d = record_.document_;
  // Answers false so that each refusal can show its text and leave in one statement. Without a
  // document the refusal is silent.
  auto show = [d](const std::string& text) {
    if (d) d->ShowMessage(text);
    return false;
  };
  IProblem* problem = Need(record_.problem_, "problem");
  if (owner.source == kDataLabel) {
    if (StoredName(problem, 1).empty()) return show(LoadResString(145));
    label_ = FindAutomationLabel(problem, owner.kind, owner.name);
    if (!label_) return show(FormatResString(146, owner.name.c_str()));
  } else if (owner.source == kCircuitElement) {
    if (!MainAppAtLeast(kVersion54)) return show(FormatResString(150, "5.4"));
    Check(problem->LoadCircuit(), "LoadCircuit");
    ComPtr<ICircuit> circuit;
    Check(problem->get_Circuit(circuit.Put()), "Circuit");
    if (!circuit) return show(LoadResString(810));
    // A generated problem starts out sharing its source's circuit file. Before a circuit property
    // is reached, the circuit is saved under the record's own name and the problem is pointed at
    // it and saved, or the change would land in the shared file. Binding just to read a value does
    // this too. For step 0 the own name is the stored one, so nothing is copied.
    const std::string own = record_.GetCircuitFileName();
    if (!SameFileName(StoredName(problem, 3), own)) {
      ComPtr<IDocument> document = AsDocument(circuit.Get());
      Check(Need(document, "Circuit")->SaveAs(ToBString(own)), "SaveAs");
      Check(problem->put_FileName(3, ToBString(own)), "FileName");
      Check(AsDocument(problem)->Save(), "Save");
    }
    ComPtr<Devices> devices;
    Check(circuit->get_Devices(devices.Put()), "Devices");
    if (!devices) return show(LoadResString(810));
    ComPtr<Device> device = FindDevice(devices.Get(), owner.name);
    if (!device) return show(FormatResString(811, owner.name.c_str()));
    device_ = std::make_unique<AutomationDevice>(std::move(device));
  } else {
    problem_ = std::make_unique<AutomationProblem>(problem);
  }
  property_ = Registry().GetPropertyById(propertyId, component_);
  if (!property_) return show(FormatResString(147, propertyId));
  return true;
}

double PropertyAccess::GetValue() {
  // Starts as the no-value code, which the caller gets when nothing is bound.
  double value = kCannotCalculate;
  if (!property_) return value;
  if (owner_.source == kDataLabel && label_) property_->GetLabelValue(*label_, &value, component_);
  else if (owner_.source == kCircuitElement && device_) {
    if (!MainAppAtLeast(kVersion54)) return kCannotCalculate;
    property_->GetCircuitValue(*device_, &value, component_);
  } else if (problem_) property_->GetProblemValue(*problem_, &value, component_);
  return value;
}

void PropertyAccess::SetValue(double value) {
  if (!property_) return;
  if (owner_.source == kDataLabel && label_) property_->SetLabelValue(*label_, &value, component_);
  else if (owner_.source == kCircuitElement && device_) {
    if (MainAppAtLeast(kVersion54)) property_->SetCircuitValue(*device_, &value, component_);
  } else if (problem_) property_->SetProblemValue(*problem_, &value, component_);
}

CurrentValueReader CLProblem::ValueReader() {
  // The reader keeps the address of this record, so it must not outlive the record. Each call
  // binds anew, and both a record without an open problem and a failed Bind answer with no value.
  return [this](const CLLabel& label, int id) -> std::optional<double> {
    PropertyAccess access(*this);
    if (!problem_ || !access.Bind(label, id)) return std::nullopt;
    return access.GetValue();
  };
}

// ---- applying actions and changes

void MarkShape(Shape* shape, ComPtr<Shape> (&marked)[2], int& count) {
  if (!shape) return;
  std::int32_t flags = 0;
  Check(shape->get_Flags(&flags), "Flags");
  // 56 and 57 mark the first and the second vertex taken. A shape that carries either is passed
  // over, so a vertex shared by two selected edges is not taken twice.
  if (flags == 56 || flags == 57 || count < 0 || count >= 2) return;
  Check(shape->put_Flags(56 + count), "Flags");
  marked[count] = ComPtr<Shape>(shape);
  ++count;
}

bool CLProblem::GeometricApplication(const std::vector<CLLabel>& labels, const std::string& description, int kind,
                                     double x, double y, double value, bool& keptVertices, bool& anyMoved,
                                     std::int32_t& movedCount) {
  keptVertices = anyMoved = false;
  movedCount = 0;
  IProblem* problem = Need(problem_, "problem");
  const std::string own = GetModelFileName();
  // A generated step gets a model file of its own before its first geometric change, so the shared
  // model is not altered. Afterwards the names agree and later changes skip this.
  if (step > 0 && !SameFileName(StoredName(problem, 0), own)) SaveModelAs(own);
  ComPtr<IModel> model;
  Check(problem->get_Model(model.Put()), "Model");
  Need(model, "Model");
  ComPtr<Shapes> shapes;
  Check(model->get_Shapes(shapes.Put()), "Shapes");
  ComPtr<ShapeRange> selection;
  Check(model->get_Selection(selection.Put()), "Selection");
  std::int32_t count = 0;
  Check(Need(selection, "Selection")->get_Count(&count), "Count");
  // The old selection must go first, or shapes left selected from earlier work would move along
  // with the labelled ones.
  if (count >= 1) Check(Need(shapes, "Shapes")->SelectAll(VARIANT_FALSE), "SelectAll");
  for (const CLLabel& l : labels) SelectShapesByLabel(l.name, l.kind, model.Get());
  ComPtr<ShapeRange> s;
  Check(model->get_Selection(s.Put()), "Selection");
  IApplication* application = Need(document_->application, "application");
  // No zero move before counting: a move of this server leaves the selection empty.
  Check(Need(s, "Selection")->get_Count(&count), "Count");
  if (count == 0) {
    document_->ShowMessage(FormatResString(148, description.c_str()));
    return false;
  }
  // Up to two vertices of the selection, marked, to tell afterwards whether anything moved.
  std::vector<ComPtr<Vertex>> kept;
  std::vector<std::array<double, 2>> before;
  ComPtr<Shape> marked[2];
  int markedCount = 0;
  // Takes a vertex together with its position before the move. MarkShape gives no answer, so an
  // unchanged markedCount is the sign that it refused. kept and before grow together, so one index
  // means the same vertex in both.
  auto offer = [&](ComPtr<Vertex> v) {
    if (!v || markedCount >= 2) return;
    const int was = markedCount;
    MarkShape(v.Get(), marked, markedCount);
    if (markedCount == was) return;
    before.push_back(PositionOf(v.Get()));
    kept.push_back(std::move(v));
  };
  for (std::int32_t i = 1; i <= count && kept.size() < 2; ++i) {
    ComPtr<IDispatch> item;
    Check(s->get_Item(Variant::FromI4(i), item.Put()), "Item");
    if (ComPtr<Vertex> v = Query<Vertex>(item.Get())) {
      offer(v);
    } else if (ComPtr<Edge> e = Query<Edge>(item.Get())) {
      ComPtr<Vertex> a, b;
      Check(e->get_StartVertex(a.Put()), "StartVertex");
      Check(e->get_EndVertex(b.Put()), "EndVertex");
      offer(a);
      offer(b);
    } else if (ComPtr<Block> block = Query<Block>(item.Get())) {
      // One boundary edge is enough for a block, since two distinct ends fill both places.
      ComPtr<ShapeRange> boundary;
      Check(block->BoundaryEdges(2, boundary.Put()), "BoundaryEdges");
      std::int32_t edges = 0;
      if (boundary) Check(boundary->get_Count(&edges), "Count");
      if (edges > 0) {
        ComPtr<IDispatch> first;
        Check(boundary->get_Item(Variant::FromI4(1), first.Put()), "Item");
        if (ComPtr<Edge> e = Query<Edge>(first.Get())) {
          ComPtr<Vertex> a, b;
          Check(e->get_StartVertex(a.Put()), "StartVertex");
          Check(e->get_EndVertex(b.Put()), "EndVertex");
          offer(a);
          offer(b);
        }
      }
    }
  }
  // A rotation is given in degrees and passed on in radians, so 90 becomes about 1.5708; for the
  // other kinds the value goes through unchanged.
  const double amount = kind == kRotate ? value * kDegToRad : value;
  ComPtr<Point> point;
  Check(application->MakePoint(x, y, point.Put()), "MakePoint");
  ComPtr<ShapeRange> moved;
  Check(s->Move(kind, point.Get(), amount, moved.Put()), "Move");
  Need(moved, "Move");
  Check(moved->get_Count(&movedCount), "Count");
  keptVertices = !kept.empty();
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::array<double, 2> now = PositionOf(kept[k].Get());
    // A shift of 0.0001 or more in X or Y counts as movement: from (2, 5) to (2.00005, 5) the
    // vertex still counts as unmoved.
    if (std::fabs(now[0] - before[k][0]) >= 1e-4 || std::fabs(now[1] - before[k][1]) >= 1e-4) anyMoved = true;
    // Takes the mark off again; left in place, it would make MarkShape pass over this vertex in
    // the next application.
    Check(kept[k]->put_Flags(0), "Flags");
  }
  return true;
}

bool CLProblem::ApplyAction(const CLAction& action) {
  BusyStatus busy(document_, LoadResString(268));
  if (action.kind == kGeometric) {
    bool kept = false, moved = false;
    std::int32_t count = 0;
    if (!GeometricApplication(action.labels, action.text, action.geometricKind, action.x, action.y, action.angleOrFactor,
                              kept, moved, count))
      return false;
    // Without a kept vertex there is nothing to compare and the action counts as done; otherwise
    // at least one of the kept vertices must have moved.
    return !kept || moved;
  }
  int component = 0;
  // An unknown property is refused before Bind runs, because binding a circuit element may already
  // save the circuit under a new name.
  if (!Registry().GetPropertyById(action.propertyId, component)) {
    if (document_) document_->ShowMessage(FormatResString(147, action.propertyId));
    return false;
  }
  if (action.labels.empty()) return false;
  PropertyAccess access(*this);
  // An action works on the first of its labels, unlike ApplyChange, which goes through all labels
  // of its variation.
  if (!access.Bind(action.labels.front(), action.propertyId)) return false;
  // With a current value of 200 and an action value of 5, kIncreaseBy sets 205 and
  // kIncreaseByPercent sets 200 * 1.05 = 210; any other operation sets 5 itself.
  double value = action.value;
  if (action.operation == kIncreaseBy) value = access.GetValue() + action.value;
  else if (action.operation == kIncreaseByPercent) value = access.GetValue() * (action.value * 0.01 + 1);
  access.SetValue(value);
  return true;
}

bool CLProblem::ApplyChange(CLChange& change) {
  const CLVariation& v = change.variation;
  if (v.kind == kGeometric) {
    modelChanged = true;
    if (change.IsNoChange()) return true;
    const bool move = v.geometricKind == kMove;
    bool kept = false, moved = false;
    std::int32_t count = 0;
    // For a move the point carries the change's own offsets dx and dy. For the other kinds it is
    // the variation's fixed point, and the amount lies in angleOrFactor.
    if (!GeometricApplication(v.labels, v.description, v.geometricKind, move ? change.dx : v.first, move ? change.dy : v.second,
                              change.angleOrFactor, kept, moved, count))
      return false;
    // Refused when three signs agree: there were vertices to compare, none of them moved, and the
    // move answered an empty range. ApplyAction is stricter and goes by the vertices alone.
    if (kept && !moved && count == 0) {
      if (document_) document_->ShowMessage(LoadResString(812));
      return false;
    }
    return true;
  }
  if (v.kind != kPropertyChange) return true;
  for (const CLLabel& label : v.labels) {
    PropertyAccess access(*this);
    if (!access.Bind(label, v.propertyId)) return false;
    double value = change.propertyValue;
    // In a tolerance study or a relative variation the number is an offset: 0.5 on a current 10
    // sets 10.5, while elsewhere 0.5 itself is set. The value starts afresh for each label, so
    // each one adds its own current value.
    if (v.relative || (document_ && document_->mode == kToleranceStudy)) value += access.GetValue();
    access.SetValue(value);
    if (access.Target() == kDataLabel) dataChanged = true;
    else if (access.Target() == kCircuitElement) circuitChanged = true;
    else problemChanged = true;
  }
  return true;
}

bool CLProblem::ApplyChanges() {
  BusyStatus busy(document_, LoadResString(501));
  ClearChangedFlags();
  // The first change that fails ends the pass; the changes made before it stay in the open
  // documents.
  for (CLChange& c : changes)
    if (!ApplyChange(c)) return false;
  return true;
}

void CLProblem::CopyChanges(const CLVariationList& variations) {
  // Elements that remain after the resize keep their old numbers, since just the variation is
  // replaced. Callers therefore follow up with DrawRandom, SetParameter, SetBaseParameter or Reset
  // on each change.
  changes.resize(variations.items.size());
  for (std::size_t i = 0; i < variations.items.size(); ++i) changes[i].variation = variations.items[i];
}

bool CLProblem::GenerateSample(const CLVariationList& variations) {
  // Each sample starts from the base path because CreateNext copies whichever problem is open;
  // started from the previous sample, the random changes would pile up.
  if (!Open(true, true)) return false;
  if (!CreateNext(false)) return false;
  CopyChanges(variations);
  const CurrentValueReader reader = ValueReader();
  // Drawn before ApplyChanges, so the current values the reader supplies are still those copied
  // from the base.
  for (CLChange& c : changes) c.DrawRandom(document_->random, reader);
  const bool applied = ApplyChanges();
  // Saved even when a change failed, so the files hold what was applied up to then; the caller
  // learns of the failure from the result.
  SaveChanged();
  return applied;
}

void CLProblem::SetChangeParameters(const std::vector<double>& values, const CLVariationList& variations,
                                    bool valuesAreOffsets) {
  CopyChanges(variations);
  std::size_t needed = 0;
  // A move in any direction takes two values and other changes take one, so such a move and a
  // rotation need three. The count is checked first because SetParameter walks a bare pointer
  // through the values and could run past their end.
  for (const CLChange& c : changes) needed += c.variation.IsAnyDirectionMove() ? 2 : 1;
  if (values.size() < needed) throw std::invalid_argument("fewer parameter values than the changes take");
  const double* cursor = values.data();
  for (CLChange& c : changes) cursor = c.SetParameter(cursor, valuesAreOffsets);
}

void CLProblem::RandomizeChanges(const CLVariationList& variations) {
  CopyChanges(variations);
  const CurrentValueReader reader = ValueReader();
  for (CLChange& c : changes) c.DrawRandom(document_->random, reader);
}

bool CLProblem::GenerateFromParameters(const std::vector<double>& values, const CLVariationList& variations,
                                       bool valuesAreOffsets) {
  if (!Open(true, true)) return false;
  if (!CreateNext(false)) return false;
  SetChangeParameters(values, variations, valuesAreOffsets);
  const bool applied = ApplyChanges();
  SaveChanged();
  return applied;
}

// No copy is made here: the base problem itself stays open and each change takes its parameter
// from the values that problem holds now. PrepareBaseNominal goes the same way but resets the
// changes.
bool CLProblem::PrepareBaseParameters(const CLVariationList& variations) {
  if (!Open(true, true)) return false;
  document_->UpdateBaseProblemInfo(*this);
  CopyChanges(variations);
  const CurrentValueReader reader = ValueReader();
  for (CLChange& c : changes) c.SetBaseParameter(reader);
  return true;
}

bool CLProblem::PrepareBaseNominal(const CLVariationList& variations) {
  if (!Open(true, true)) return false;
  document_->UpdateBaseProblemInfo(*this);
  CopyChanges(variations);
  for (CLChange& c : changes) c.Reset();
  return true;
}

void CLProblem::GetBaseParameters(std::vector<double>& values, bool& allValid) {
  allValid = true;
  values.clear();
  // Without an open problem GetRange is handed an empty reader and has to manage without current
  // values.
  const CurrentValueReader reader = problem_ ? ValueReader() : CurrentValueReader();
  for (const CLChange& c : changes) {
    std::vector<double> own;
    c.GetParameters(own);
    double lower = 0, upper = 0;
    c.variation.GetRange(lower, upper, reader);
    // A first value that was not computed or lies outside its range is replaced by the middle of
    // the range, and allValid turns false: 7 in a range from 2 to 6 becomes 4.
    if (own[0] == kNotComputed || own[0] < lower || own[0] > upper) {
      own[0] = (lower + upper) * 0.5;
      allValid = false;
    }
    values.insert(values.end(), own.begin(), own.end());
  }
}

// With a rotation followed by a move in any direction, parameter 0 belongs to change 0 and
// parameters 1 and 2 to change 1; parameter 3 gives -1.
int CLProblem::ChangeIndexOfParameter(int parameter) const {
  int at = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const int width = changes[i].variation.IsAnyDirectionMove() ? 2 : 1;
    if (parameter >= at && parameter < at + width) return static_cast<int>(i);
    at += width;
  }
  return -1;
}

int CLProblem::ParameterCount() const {
  int count = 0;
  for (const CLChange& c : changes) count += c.variation.IsAnyDirectionMove() ? 2 : 1;
  return count;
}

// ---- solving and results

void CLProblem::PrepareMesh(Progress* progress) {
  // Pumps the waiting messages and turns a wish to cancel into CCancelException. It is called
  // between the steps, as nothing in this method polls while one of them runs.
  auto cancelled = [&] {
    if (progress && progress->PumpMessages()) throw CCancelException();
  };
  cancelled();
  if (progress) progress->SetText(FormatResString(271, GetDisplayName(false, 1).c_str()));
  if (!Open(false, false)) return;
  kv::com::VariantBool done = VARIANT_FALSE;
  Check(problem_->get_Solved(&done), "Solved");
  if (IsTrue(done)) {
    // A problem that already has results needs no mesh; the flag leaves that finding in the
    // record.
    solved = true;
    return;
  }
  cancelled();
  if (!CheckModelFile()) return;
  cancelled();
  if (progress) progress->SetText(FormatResString(488, GetDisplayName(false, 1).c_str()));
  ComPtr<IModel> model;
  Check(problem_->get_Model(model.Put()), "Model");
  ComPtr<Shapes> shapes;
  Check(Need(model, "Model")->get_Shapes(shapes.Put()), "Shapes");
  Check(Need(shapes, "Shapes")->BuildMesh(VARIANT_TRUE, VARIANT_TRUE), "BuildMesh");
  if (progress) progress->StepIt();
  cancelled();
  kv::com::VariantBool saved = VARIANT_TRUE;
  ComPtr<IDocument> document = AsDocument(model.Get());
  Check(document->get_Saved(&saved), "Saved");
  if (!IsTrue(saved)) Check(document->Save(), "Save");
}

// Works depth first: when the problem is unsolved, those it links to are solved before it. A
// problem that is already solved is closed at once without a look at its links.
bool SolveLinkedProblem(IApplication* application, const std::string& path) {
  ComPtr<IProblem> problem = FindOrOpenProblem(application, path);
  kv::com::VariantBool solved = VARIANT_FALSE;
  Check(problem->get_Solved(&solved), "Solved");
  if (!IsTrue(solved)) {
    ComPtr<Links> links;
    Check(problem->get_Links(links.Put()), "Links");
    std::int32_t count = 0;
    if (links) Check(links->get_Count(&count), "Count");
    for (std::int32_t i = 1; i <= count; ++i) {
      ComPtr<Link> link;
      Check(links->get_Item(Variant::FromI4(i), link.Put()), "Item");
      BString name;
      Check(Need(link, "Link")->get_Name(&name), "Name");
      SolveLinkedProblem(application, FromBString(name));
    }
    ComPtr<SolvingState> none;
    // Unlike Solve, which passes 1 and polls the state it gets, this call passes 0 and goes
    // straight on to the save, so it relies on the solve having ended on return.
    Check(problem->SolveProblem(0, none.Put()), "SolveProblem");
    Check(AsDocument(problem.Get())->Save(), "Save");
  }
  CloseDocument(problem.Get());
  return true;
}

// Answers 0 when the problem is solved, 1 when it or its model cannot be opened and 2 when the
// user cancelled. A solve that ends without results throws CTVLException with the solver's last
// text.
int CLProblem::Solve(Progress* progress, const std::string& title) {
  if (!Open(false, false)) return 1;
  kv::com::VariantBool done = VARIANT_FALSE;
  Check(problem_->get_Solved(&done), "Solved");
  if (IsTrue(done)) {
    document_->UpdateBaseProblemInfo(*this);
    return 0;
  }
  if (!CheckModelFile()) return 1;
  if (progress) progress->SetText(title);
  ComPtr<IModel> model;
  Check(problem_->get_Model(model.Put()), "Model");
  if (progress) progress->SetText(FormatResString(443, title.c_str()));
  ComPtr<Shapes> shapes;
  Check(Need(model, "Model")->get_Shapes(shapes.Put()), "Shapes");
  Check(Need(shapes, "Shapes")->BuildMesh(VARIANT_TRUE, VARIANT_TRUE), "BuildMesh");
  ComPtr<IDocument> modelDocument = AsDocument(model.Get());
  kv::com::VariantBool saved = VARIANT_TRUE;
  Check(modelDocument->get_Saved(&saved), "Saved");
  if (!IsTrue(saved)) Check(modelDocument->Save(), "Save");
  ComPtr<Links> links;
  Check(problem_->get_Links(links.Put()), "Links");
  std::int32_t count = 0;
  if (links) Check(links->get_Count(&count), "Count");
  // The linked problems are solved first because this problem draws on their results.
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Link> link;
    Check(links->get_Item(Variant::FromI4(i), link.Put()), "Item");
    BString name;
    Check(Need(link, "Link")->get_Name(&name), "Name");
    SolveLinkedProblem(document_->application.Get(), FromBString(name));
  }
  ComPtr<SolvingState> state;
  Check(problem_->SolveProblem(1, state.Put()), "SolveProblem");
  std::string solverText;
  // Without a state there is nothing to poll, and the question after the loop whether the problem
  // is solved decides alone.
  if (state) {
    state->put_Visible(VARIANT_TRUE);
    for (;;) {
      if (!StillSolving(state.Get(), problem_.Get())) break;
      BString status;
      // The status, step and iteration serve the display, so their return codes are not checked
      // and a failed query does not end the solve.
      state->get_StatusText(&status);
      solverText = FromBString(status);
      std::string text = title + "\n\n";
      std::int32_t outer = 0, inner = 0;
      state->get_Step(&outer);
      state->get_Iteration(&inner);
      if (outer > 0) text += FormatResString(444, static_cast<long>(outer));
      text += solverText;
      if (progress) {
        progress->SetText(text);
        if (progress->PumpMessages()) {
          // Stop is requested and the method leaves at once, without waiting for the solver to
          // come to rest.
          state->Stop();
          return 2;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A solve that ends between two polls, or before the first, leaves its last word (the
    // reason of a failure) in the state's final text.
    BString last;
    if (state->get_StatusText(&last) >= 0 && !FromBString(last).empty()) solverText = FromBString(last);
  }
  Check(problem_->get_Solved(&done), "Solved");
  if (IsTrue(done)) {
    document_->UpdateBaseProblemInfo(*this);
    return 0;
  }
  const std::string message = solverText.empty() ? LoadResString(559) : LoadResString(180) + solverText;
  throw CTVLException(message, solverText);
}

bool CLProblem::CollectResults(const CLValueList& values) {
  CheckModelFile();
  std::int32_t kind = 0;
  Check(problem_->get_ProblemType(&kind), "ProblemType");
  GetCurrentProblemKind() = kind;
  AutomationResults source(problem_.Get(), document_ ? document_->contours : std::vector<CLContour>{});
  // Result i belongs to value i of the list, the order on which the column numbers in GetValue
  // rest.
  results.resize(values.items.size());
  for (std::size_t i = 0; i < values.items.size(); ++i) values.items[i].Evaluate(source, results[i]);
  return true;
}

double CLProblem::GetValue(int column) const {
  if (column == -1) return row;
  // With three values and the changes move and rotation, columns 0 to 2 are results, 3 is empty, 4
  // and 5 are the offsets of the move and 6 is the rotation; 7 gives kNotComputed.
  const int v = document_ ? static_cast<int>(document_->values.items.size()) : 0;
  // An empty column separates the values from the changes.
  if (column == v) return kNotComputed;
  if (column > v) {
    // Each variation has one column, a move two (its X and Y offsets).
    int at = v + 1;
    for (const CLChange& c : changes) {
      // The width goes by whether the change is a move, whereas ParameterCount asks
      // IsAnyDirectionMove, so a column must not be used as a parameter number.
      const int width = c.variation.kind == kGeometric && c.variation.geometricKind == kMove ? 2 : 1;
      if (column < at + width) return c.GetValue(column - at);
      at += width;
    }
    return kNotComputed;
  }
  if (column >= 0 && static_cast<std::size_t>(column) < results.size()) return results[static_cast<std::size_t>(column)].value;
  return kNotComputed;
}

double CLProblem::GetSecondValue(int column) const {
  if (column == -1) return row;
  if (column >= 0 && static_cast<std::size_t>(column) < results.size()) return results[static_cast<std::size_t>(column)].secondValue;
  return kNotComputed;
}

std::string CLProblem::FormatValue(int column) const {
  if (column == -1) return GetRowText();
  const double a = GetValue(column);
  const double b = GetSecondValue(column);
  std::string text = FormatCellNumber(a, 5);
  const int v = document_ ? static_cast<int>(document_->values.items.size()) : static_cast<int>(results.size());
  // The second number is added in value columns when the first is a real value and the second
  // exists and differs, as in "1.5 / 2"; two equal numbers are shown once.
  if (column < v && !IsNoValueCode(a) && b != kNoSecondValue && b != a && b != kNotComputed) text += " / " + FormatNumber(b, 5);
  return text;
}

std::string CLProblem::FormatRowText() const {
  std::string text = GetRowText();
  const int v = document_ ? static_cast<int>(document_->values.items.size()) : static_cast<int>(results.size());
  for (int i = 0; i < v; ++i) text += "\t" + FormatValue(i);
  // A tab stands before each value and one more after the last, so a row with two values has three
  // tabs before its line end. The changes are not part of this text.
  return text + "\t\r\n";
}

int CLProblem::InsertRow(ListSink& list) const {
  const int at = list.AppendRow(GetRowText(), 0);
  for (std::size_t i = 0; i < changes.size(); ++i) WriteChangeCell(list, at, static_cast<int>(i));
  for (std::size_t i = 0; i < results.size(); ++i) WriteValueCell(list, at, static_cast<int>(i));
  if (!messagesOneLine.empty()) WriteMessagesCell(list, at);
  return at;
}

void CLProblem::WriteChangeCell(ListSink& list, int row, int index) const {
  list.SetCell(row, 1 + index, changes[static_cast<std::size_t>(index)].FormatValue());
}

void CLProblem::WriteValueCell(ListSink& list, int row, int index) const {
  // The list puts the changes before the results, the reverse of the columns in GetValue: with two
  // changes in cells 1 and 2, result 0 goes to cell 3. Each change takes one cell here, a move
  // included.
  list.SetCell(row, 1 + static_cast<int>(changes.size()) + index, FormatValue(index));
}

void CLProblem::WriteMessagesCell(ListSink& list, int row) const {
  const int last = list.ColumnCount() - 1;
  if (last < 0) return;
  // A column of width 10 or less is too narrow to read, so the first message opens it to 200; a
  // wider one keeps its width.
  if (list.ColumnWidth(last) <= 10) list.SetColumnWidth(last, 200);
  list.SetCell(row, last, messagesOneLine);
}

CLProblem& CLProblemList::AddProblem(const CLProblem& problem) {
  problems_.push_back(problem);
  CLProblem& added = problems_.back();
  added.SetDocument(problem.Document());
  added.row = static_cast<std::int32_t>(problems_.size()) - 1;
  // The row number is set before the row is shown. Without a list the record is stored and nothing
  // is displayed.
  if (list_) list_->EnsureVisible(added.InsertRow(*list_));
  return added;
}

std::string CLProblemList::WriteText() const {
  std::string text;
  for (const CLProblem& p : problems_) text += p.FormatRowText();
  return text;
}

// ---- the solving queue

void CLSolvingQueue::Item::UpdateStatus() {
  // On the poll that finds the solve ended, the closing text goes to finalText, where the reason
  // of a failure can be found, and the status is emptied. While it runs, the status is put
  // together anew from the name, the step and the solver's text.
  if (!StillSolving(Need(state, "SolvingState"), problem.Get())) {
    BString last;
    if (state->get_StatusText(&last) >= 0) finalText = FromBString(last);
    finished = true;
    status.clear();
    return;
  }
  status = FormatResString(422, name.c_str());
  std::int32_t outer = 0;
  Check(state->get_Step(&outer), "Step");
  if (outer > 0) status += FormatResString(480, static_cast<long>(outer));
  BString text;
  Check(state->get_StatusText(&text), "StatusText");
  status += FromBString(text) + "\n";
}

void CLSolvingQueue::AddProblem(CLProblem& record) {
  Item item;
  item.name = record.GetDisplayName(true, 1);
  item.problem = ComPtr<IProblem>(record.Problem());
  // The item holds its own reference to the problem but a bare pointer to the record, so the
  // record must stay where it is while the queue uses it.
  item.record = &record;
  items_.push_back(std::move(item));
}

void CLSolvingQueue::AddLinkedProblems(CLProblem& record) {
  // A ComError is shown and not passed on, so the caller can go on to queue the record itself.
  // Linked problems queued before the failure stay in the queue.
  try {
    ComPtr<Links> links;
    Check(Need(ComPtr<IProblem>(record.Problem()), "problem")->get_Links(links.Put()), "Links");
    std::int32_t count = 0;
    if (links) Check(links->get_Count(&count), "Count");
    for (std::int32_t i = 1; i <= count; ++i) {
      ComPtr<Link> link;
      Check(links->get_Item(Variant::FromI4(i), link.Put()), "Item");
      BString name;
      Check(Need(link, "Link")->get_Name(&name), "Name");
      AddLinkedProblem(FromBString(name), record);
    }
  } catch (const ComError& e) {
    if (record.Document()) record.Document()->ShowMessage(e.what());
  }
}

void CLSolvingQueue::AddLinkedProblem(const std::string& path, CLProblem& record) {
  IApplication* application = Need(record.Document()->application, "application");
  ComPtr<IProblem> problem = FindOrOpenProblem(application, path);
  kv::com::VariantBool solved = VARIANT_FALSE;
  Check(problem->get_Solved(&solved), "Solved");
  if (IsTrue(solved)) {
    CloseDocument(problem.Get());
    return;
  }
  ComPtr<Links> links;
  Check(problem->get_Links(links.Put()), "Links");
  std::int32_t count = 0;
  if (links) Check(links->get_Count(&count), "Count");
  for (std::int32_t i = 1; i <= count; ++i) {
    if (progress_ && progress_->PumpMessages()) throw CCancelException();
    ComPtr<Link> link;
    Check(links->get_Item(Variant::FromI4(i), link.Put()), "Item");
    BString name;
    Check(Need(link, "Link")->get_Name(&name), "Name");
    // Links of a linked problem are solved here one after another, so the problem queued below has
    // its own inputs ready and need not wait for another item.
    SolveLinkedProblem(application, FromBString(name));
  }
  Item item;
  const std::string file = fs::path(path).filename().string();
  // Cuts the four characters of an extension such as .pbm, so 4_L1.pbm is shown as 4_L1; a name of
  // four characters or fewer is left whole.
  item.name = LoadResString(188) + " " + (file.size() > 4 ? file.substr(0, file.size() - 4) : file);
  item.problem = problem;
  item.record = &record;
  items_.push_back(std::move(item));
}

// Up to four unfinished problems are shown with their full status. From five on, the first three
// have it and the others are named in one line with commas between. Items not started yet count as
// well, since finished is the one test.
std::string CLSolvingQueue::ProgressText(const std::vector<Item>& items) {
  std::vector<const Item*> running;
  for (const Item& i : items)
    if (!i.finished) running.push_back(&i);
  std::string text;
  if (running.size() < 5) {
    for (const Item* i : running) text += i->status;
    return text;
  }
  for (std::size_t k = 0; k < 3; ++k) text += running[k]->status;
  text += LoadResString(427) + ": ";
  for (std::size_t k = 3; k < running.size(); ++k) text += (k > 3 ? ", " : "") + running[k]->name;
  return text;
}

void CLSolvingQueue::SolveAll() {
  for (Item& i : items_) i.model = StoredName(Need(i.problem, "problem"), 0);
  // Starts the waiting items whose model no running item uses, so problems on one model file take
  // turns. With A and B on one model and C on another, the first call starts A and C, and B starts
  // after A has finished.
  auto startWaiting = [&] {
    for (Item& i : items_) {
      if (i.started) continue;
      bool shared = false;
      for (const Item& other : items_)
        if (&other != &i && other.started && !other.finished && SameFileName(other.model, i.model)) shared = true;
      if (shared) continue;
      i.started = true;
      Check(i.problem->SolveProblem(1, i.state.Put()), "SolveProblem");
      if (i.state) Check(i.state->put_Visible(VARIANT_TRUE), "Visible");
      else i.finished = true;  // solved at once (nothing to wait for)
    }
  };
  startWaiting();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
    if (items_.empty()) return;
    int runningCount = 0;
    bool someFinished = false;
    for (Item& i : items_) {
      if (!i.started || i.finished) continue;
      i.UpdateStatus();
      if (i.finished) {
        someFinished = true;
        if (progress_) progress_->StepIt();
      } else {
        ++runningCount;
      }
    }
    if (someFinished) {
      startWaiting();
      // Items started just now were not seen by the loop above, so they are counted here. One that
      // was already running is counted twice, which does no harm because the number is just
      // compared with zero.
      for (const Item& i : items_)
        if (i.started && !i.finished) ++runningCount;
    }
    bool waiting = false;
    for (const Item& i : items_) waiting = waiting || !i.started;
    if (runningCount == 0 && !waiting) return;
    if (progress_) {
      progress_->SetText(ProgressText());
      if (progress_->PumpMessages()) {
        // The running solves are asked to stop before the exception leaves, or they would go on in
        // the main program after the study has given up.
        for (Item& i : items_)
          if (i.state && !i.finished) i.state->Stop();
        throw CCancelException();
      }
    }
  }
}

void CLSolvingQueue::CloseAll() {
  for (Item& i : items_) {
    ComPtr<IDocument> document = AsDocument(i.problem.Get());
    if (!document) continue;
    // Saved before closing so that the state reached by the solve is in the file.
    Check(document->Save(), "Save");
    Check(document->Close(VARIANT_FALSE, BString::FromUtf8("")), "Close");
  }
}

}  // namespace tvl
