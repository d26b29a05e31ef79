/*
 * Holds a study, decides whether its generated problems are still current, and moves it to and
 * from its file. The three document classes share CTVLDoc and its pieces of the file format; each
 * Serialize calls them in a fixed order that is the file layout, for reading and writing alike.
 * Opening chooses the class from the file extension and fills it through ReadStudyBytes; saving
 * goes through StudyBytes. Row 0 of the problems stands for the base problem, and the times
 * recorded when it is opened are what later changes are measured against.
 */
#include "variation/study/study_doc.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/base/io/atomic_file.h"
#include "platform/base/io/paths.h"
#include "platform/com/values/variant.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"
#include "variation/study/connection.h"

namespace tvl {

namespace fs = std::filesystem;
using namespace Autoplex;
using kv::com::BString;
using kv::com::Variant;

// ---- history

namespace {
constexpr const char* kHistorySection = "History";
}

// With a profile the entries go to it, and without one to a map in memory that lasts as long as
// this object. The getters make the same choice, so a value set before a profile is attached is
// not found afterwards.
void History::Set(const std::string& key, const std::string& value) {
  if (profile_) profile_->WriteProfileString(kHistorySection, key, value);
  else values_[key] = value;
}

void History::Set(const std::string& key, int value) {
  if (profile_) profile_->WriteProfileInt(kHistorySection, key, value);
  else values_[key] = std::to_string(value);
}

int History::GetInt(const std::string& key, int fallback) const {
  // The fallback passes through unsigned and back, so that a negative one such as -1 comes out
  // unchanged.
  if (profile_) return static_cast<int>(profile_->GetProfileInt(kHistorySection, key, static_cast<unsigned>(fallback)));
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  try {
    // stoi throws for text that starts with no number and for a number out of range, and both give
    // the fallback. Text after the digits is ignored.
    return std::stoi(it->second);
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string History::GetString(const std::string& key, const std::string& fallback) const {
  if (profile_) return profile_->GetProfileString(kHistorySection, key, fallback);
  const auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

// Created at the first call and shared by all callers, so what one study stores is what the next
// new study starts with.
History& ToolHistory() {
  static History history;
  return history;
}

// Whole seconds since the epoch, the same unit as the file times that GetOutOfDateReason compares
// with it.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- relative paths

std::string StudyFolderOf(const fs::path& path) {
  // The result is either empty or ends in a separator, and the two path functions below rely on
  // it. "/work/coil.tvl" gives "/work/", and a bare "coil.tvl" gives an empty text, which turns
  // relative paths off.
  if (path.empty() || !path.has_filename()) return {};
  std::string folder = path.parent_path().string();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string RelativeForm(const std::string& path, const std::string& folder) {
  // For the folder "/work/" the path "/work/sub/a.pbm" becomes "./sub/a.pbm". The separator at the
  // end of the folder keeps "/workshop/a.pbm" from matching. The case of the folder is ignored,
  // but the rest of the path keeps its own.
  if (!folder.empty() && path.size() > folder.size() && kv::base::EqualsIgnoringCase(path.substr(0, folder.size()), folder))
    return "./" + path.substr(folder.size());
  return path;
}

std::string AbsoluteForm(const std::string& stored, const std::string& folder) {
  // Only texts that begin with "./" or ".\" are relative forms; others come back unchanged, as
  // does any text when no folder is known.
  if (folder.empty() || stored.size() < 3 || stored[0] != '.' || (stored[1] != '/' && stored[1] != '\\')) return stored;
  std::string rest = stored.substr(2);
  // A study written where the separator is the backslash.
  if (stored[1] == '\\')
    for (char& c : rest)
      if (c == '\\') c = '/';
  return folder + rest;
}

namespace {

// Storing leaves the path in memory untouched; only the text in the file is relative. The folder
// is that of the study file, so a study moved together with its problems still finds them.
void SerializePath(Archive& ar, std::string& path, const std::string& folder) {
  if (ar.IsStoring()) {
    ar.WriteString(RelativeForm(path, folder));
  } else {
    path = AbsoluteForm(ar.ReadString(), folder);
  }
}

// One function serves both directions, so the order of the fields can't differ between saving and
// loading.
void SerializeInt(Archive& ar, std::int32_t& value) {
  if (ar.IsStoring())
    ar << value;
  else
    ar >> value;
}

void SerializeTime(Archive& ar, std::int64_t& value) {
  if (ar.IsStoring())
    ar << value;
  else
    ar >> value;
}

void SerializeText(Archive& ar, std::string& text) {
  if (ar.IsStoring())
    ar.WriteString(text);
  else
    text = ar.ReadString();
}

void SerializeDouble(Archive& ar, double& value) {
  if (ar.IsStoring())
    ar << value;
  else
    ar >> value;
}

/// Closes the first document of the collection with that full name, without saving.
void CloseDocumentByPath(Documents* documents, const std::string& path) {
  if (!documents || path.empty()) return;
  std::int32_t count = 0;
  Check(documents->get_Count(&count), "Count");
  // The collection counts from 1. The loop ends right after a close, because closing changes the
  // count and the positions it runs over.
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<IDocument> document;
    Check(documents->get_Item(Variant::FromI4(i), document.Put()), "Item");
    if (!document) continue;
    BString name;
    Check(document->get_FullName(&name), "FullName");
    if (SameFileName(FromBString(name), path)) {
      Check(document->Close(kv::com::VARIANT_FALSE, BString()), "Close");
      return;
    }
  }
}

/// Removes the generated files of one extension (names that begin with a digit), closing each
/// in the main program first; errors are passed over file by file.
void CleanWorkingFolder(const std::string& folder, const std::string& extension, Documents* documents) {
  std::error_code error;
  // The names are gathered first and the files removed afterwards, so that the folder doesn't
  // change while it is being read.
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    // "12.mod" is removed while "coil.mod" stays, so files that the user named with a letter first
    // survive the cleaning. The extension has to match in case as well.
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;
    if (p.extension().string() != "." + extension) continue;
    files.push_back(p);
  }
  for (const fs::path& p : files) {
    if (documents) {
      // A document that can't be closed doesn't keep its file from being removed.
      try {
        CloseDocumentByPath(documents, p.string());
      } catch (const ComError&) {
      }
    }
    fs::remove(p, error);
  }
}

// ok tells a file that can't be examined from one whose time is 0.
std::time_t ModificationTime(const std::string& path, bool& ok) {
  struct stat st{};
  ok = ::stat(path.c_str(), &st) == 0;
  return ok ? st.st_mtime : 0;
}

}  // namespace

// ---- the common document

CTVLDoc::CTVLDoc() { fileVersion = formatId; }
CTVLDoc::~CTVLDoc() = default;

void CTVLDoc::ShowMessage(const std::string& text) {
  ReportMessage(text);
  // Kept as well: the views show the last message of a refused operation.
  shown.push_back(text);
}

bool CTVLDoc::UpdateBaseProblemInfo(CLProblem& record) {
  // Only the base problem, step 0, carries this information; for other rows there is nothing to do
  // and that counts as success. SolveBatch can therefore call it for any row.
  if (record.step != 0) return true;
  StudyDocument::UpdateBaseProblemInfo(record);
  basePathAtGeneration = basePath;
  if (IProblem* p = record.Problem()) {
    // The order of the three targets has to match the indices 0, 1 and 2 of get_FileName.
    std::string* files[] = {&modelPath, &dataPath, &libraryPath};
    for (int i = 0; i < 3; ++i) {
      BString name;
      Check(p->get_FileName(i, &name), "FileName");
      *files[i] = FromBString(name);
    }
  }
  // The moment against which GetOutOfDateReason measures the settings and the files. A change
  // after this point makes the generated problems out of date.
  generationTime = Now();
  modified = true;
  return true;
}

bool CTVLDoc::OnNewDocument() {
  formatId = 2003;
  fileVersion = formatId;
  viewPage = 0;
  plotKind = 0;
  // -1 stands for the column with the problem's name, as in GetResultColumnName.
  xColumn = -1;
  yColumn = 0;
  values.items.clear();
  problems.clear();
  variations.items.clear();
  contours.clear();
  settingsTime = Now();
  generationTime = 0;
  basePathAtGeneration.clear();
  modelPath.clear();
  dataPath.clear();
  libraryPath.clear();
  generatedWithoutErrors = true;
  generatedMissing = false;
  runStatus = kNeverRun;
  selectionText = LoadResString(337);
  // A new study starts from the base problem last accepted by SetBaseProblem, with its kind and
  // folder.
  basePath = ToolHistory().GetString("BaseProblem");
  problemKind = ToolHistory().GetInt("ProblemType", 0);
  configuredFolder = ToolHistory().GetString("PathForGeneratedFiles");
  mode = GetStudyKind();
  if (!basePath.empty()) AddBaseProblemRow();
  return true;
}

bool CTVLDoc::SetBaseProblem(const std::string& path) {
  // Opening the file tests that it can be read, not merely that it exists.
  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    // The cause is kept before fs::exists runs, since that call may change errno.
    const int cause = errno;
    std::error_code error;
    if (!fs::exists(path, error))
      ShowMessage(FormatResString(151, path.c_str()));
    else
      ShowMessage(FormatResString(152, path.c_str(), std::strerror(cause)));
    return false;
  }
  basePath = path;
  const fs::path p(path);
  const std::string name = p.filename().string();
  // The last four characters of the name are taken as the extension: "coil.pbm" gives the folder
  // "coil_TVL_Files" beside the problem. CleanGeneratedFiles empties only folders with this
  // ending, so the two have to agree.
  configuredFolder = StudyFolderOf(p) + (name.size() > 4 ? name.substr(0, name.size() - 4) : std::string()) + "_TVL_Files";
  if (problems.empty()) AddBaseProblemRow();
  if (!problems[0].Open(false, true)) return false;
  std::int32_t kind = 0;
  Check(Need(ComPtr<IProblem>(problems[0].Problem()), "IProblem")->get_ProblemType(&kind), "ProblemType");
  problemKind = kind;
  // The history is written only after the problem was opened and its kind read, so a new study
  // never starts from a problem that failed here.
  ToolHistory().Set("BaseProblem", path);
  ToolHistory().Set("ProblemType", kind);
  ToolHistory().Set("PathForGeneratedFiles", configuredFolder);
  modified = true;
  return true;
}

void CTVLDoc::ReplaceValue(int index, const CLValDescr& edited) {
  if (index < 0 || static_cast<std::size_t>(index) >= values.items.size()) return;
  CLValDescr& old = values.items[static_cast<std::size_t>(index)];
  if (GetStudyKind() == kToleranceStudy) {
    // Both comparisons have to come before the assignment, which overwrites the old value.
    const bool renamed = edited.name != old.name, limitChanged = edited.maxDeviation != old.maxDeviation;
    old = edited;
    if (renamed) {
      // After a new name the stored results of this value count as not computed in the rows that
      // have one. A new limit needs only the defects again, which come from the statistics already
      // there.
      for (CLProblem& p : problems)
        if (static_cast<std::size_t>(index) < p.results.size()) p.results[static_cast<std::size_t>(index)].value = kNotComputed;
    } else if (limitChanged) {
      old.ComputeDefects();
    }
    return;
  }
  if (GetStudyKind() == kOptimisationStudy) {
    // A new settings time makes the generated problems out of date; other edits of a value leave
    // them current.
    if (edited.goalKind != old.goalKind) settingsTime = Now();
    // Only one value keeps a goal. The old goal is cleared before the edited value is stored
    // below, or the new goal would be cleared with it.
    if (old.goalKind == kNoGoal && edited.goalKind != kNoGoal) values.ClearGoal();
  }
  values.items[static_cast<std::size_t>(index)] = edited;
}

bool CTVLDoc::CopySettingsFrom(const CTVLDoc& source) {
  basePath = source.basePath;
  configuredFolder = source.configuredFolder;
  contours = source.contours;
  // Values, variations and steps are added to those already here, while the base path, the folder
  // and the contours are replaced.
  for (const CLValDescr& value : source.values.items) values.items.push_back(value);
  std::size_t copiedVariations = 0;
  auto* serial = dynamic_cast<CSADoc*>(this);
  const auto* serialSource = dynamic_cast<const CSADoc*>(&source);
  if (source.GetStudyKind() != kSerialStudy && GetStudyKind() != kSerialStudy) {
    // Taken by value, because Normalize and UpdateDescription change the variation and the source
    // must stay as it is.
    for (CLVariation variation : source.variations.items) {
      if (source.GetStudyKind() == kToleranceStudy && GetStudyKind() == kOptimisationStudy) variation.Normalize();
      variation.UpdateDescription(GetStudyKind());
      variations.items.push_back(variation);
      ++copiedVariations;
    }
  } else if (source.GetStudyKind() != kSerialStudy && serial) {
    // Each variation becomes a step of one action.
    for (const CLVariation& variation : source.variations.items) {
      CLStep step;
      // Steps are numbered from 1, following those the study already has.
      step.number = static_cast<std::int32_t>(serial->steps.steps.size()) + 1;
      step.actions.push_back(ActionFromVariation(variation, source.GetStudyKind()));
      serial->steps.steps.push_back(std::move(step));
      ++copiedVariations;
    }
  } else if (serialSource && GetStudyKind() != kSerialStudy) {
    // Every action of every step becomes a variation.
    for (const CLStep& step : serialSource->steps.steps)
      for (const CLAction& action : step.actions) {
        variations.items.push_back(VariationFromAction(action, GetStudyKind()));
        ++copiedVariations;
      }
  }
  // The copied values bring the statistics of the other study's runs, which say nothing about this
  // one.
  ResetValueStatistics();
  if (!basePath.empty() && problems.empty()) AddBaseProblemRow();
  // A base path alone doesn't count as copied, so the settings time is then left alone and the
  // caller is told false.
  const bool copied = !source.contours.empty() || !source.values.items.empty() || copiedVariations > 0;
  if (copied) TouchSettings();
  return copied;
}

void CTVLDoc::UpdateView() {
  if (!view) return;
  view->SelectStudyKindTab(GetStudyKind());
  view->SetBaseProblemText(basePath.empty() ? LoadResString(299) : basePath);
  view->RefillStudyItems();
  view->RefillValueList();
  view->RefillStatistics();
}

void CTVLDoc::AddBaseProblemRow() {
  CLProblem base(this);
  base.Clear();
  AddProblem(base);
}

CLProblem& CTVLDoc::AddProblem(const CLProblem& record, ResultsList* list) {
  problems.push_back(record);
  // The returned reference points into the list, so it must not be kept past the next added row.
  // The copy gets this document and its position as row number, whatever the record held before.
  CLProblem& added = problems.back();
  added.SetDocument(this);
  added.row = static_cast<std::int32_t>(problems.size()) - 1;
  if (list) list->AddRow(added);
  return added;
}

bool CTVLDoc::GetOutOfDateReason(std::string& reason) const {
  if (basePath.empty() || generationTime == 0) return false;
  // The comma form assigns the text and then returns true. The tests run in order and the first
  // that applies gives the reason, so the caller sees one even if several hold.
  if (!generatedWithoutErrors) return reason = LoadResString(367), true;
  if (generatedMissing) return reason = LoadResString(368), true;
  if (settingsTime > generationTime) return reason = FormatResString(369, GetSettingsName().c_str()), true;
  if (basePath != basePathAtGeneration) return reason = LoadResString(370), true;
  const struct {
    const std::string* path;
    int text;
    bool optional;
  } files[] = {{&basePath, 371, false}, {&modelPath, 372, false}, {&dataPath, 373, true}, {&libraryPath, 374, true}};
  for (const auto& f : files) {
    // The data and library names may be empty and are then skipped; the base problem and the model
    // are always looked up.
    if (f.optional && f.path->empty()) continue;
    bool ok = false;
    const std::time_t t = ModificationTime(*f.path, ok);
    if (!ok) return false;
    // A file saved in the same second as the generation still counts as unchanged.
    if (t > generationTime) return reason = LoadResString(f.text), true;
  }
  if (runStatus == kRunCancelled) return reason = LoadResString(425), true;
  if (CountProblemsWithMessages() > 0) return reason = LoadResString(426), true;
  return false;
}

bool CTVLDoc::CleanGeneratedFiles() {
  static const std::string suffix = "_TVL_Files";
  // Files are removed only from a folder whose name ends in the suffix with something before it. A
  // folder the user chose under another name is left alone and the answer is false.
  if (configuredFolder.size() <= suffix.size() || configuredFolder.compare(configuredFolder.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  if (busyStatus) busyStatus(LoadResString(272));
  try {
    ComPtr<IApplication>& app = application ? application : GetMainApp();
    IApplication* a = Need(app, "Kelvane.Application");
    ComPtr<Documents> models, problemsOpen, circuits;
    Check(a->get_Models(models.Put()), "Models");
    Check(a->get_Problems(problemsOpen.Put()), "Problems");
    CleanWorkingFolder(configuredFolder, "mod", models.Get());
    CleanWorkingFolder(configuredFolder, "pbm", problemsOpen.Get());
    // Result files have no collection of open documents here, so they are removed without closing
    // anything first.
    CleanWorkingFolder(configuredFolder, "res", nullptr);
    if (MainAppAtLeast(kVersion54)) {
      Check(a->get_Circuits(circuits.Put()), "Circuits");
      CleanWorkingFolder(configuredFolder, "kcr", circuits.Get());
    }
    const struct {
      const char* extension;
      int kind;
    } data[] = {{"dcf", 5}, {"des", 0}, {"dhe", 6}, {"dht", 2}, {"dms", 1}, {"dsa", 4}};
    for (const auto& d : data) {
      ComPtr<Documents> documents;
      Check(a->get_DataDocuments(d.kind, documents.Put()), "DataDocuments");
      CleanWorkingFolder(configuredFolder, d.extension, documents.Get());
    }
  } catch (const ComError&) {
    // Cleaning ends quietly when the main program refuses.
  }
  // Reached after a refusal by the main program as well, so the busy text doesn't stay on. The
  // answer is true in that case too.
  if (busyStatus) busyStatus({});
  return true;
}

void CTVLDoc::CloseViewedDocuments() {
  for (const ClosePaths& c : closePaths) {
    // The try is inside the loop, so a refusal for one entry doesn't keep the following ones from
    // being closed. The list is emptied afterwards in any case, and no entry is tried twice.
    try {
      IApplication* a = Need(application, "Kelvane.Application");
      ComPtr<Documents> models, data, circuits, problemsOpen;
      Check(a->get_Models(models.Put()), "Models");
      CloseDocumentByPath(models.Get(), c.model);
      Check(a->get_DataDocuments(c.kind, data.Put()), "DataDocuments");
      CloseDocumentByPath(data.Get(), c.data);
      Check(a->get_Circuits(circuits.Put()), "Circuits");
      CloseDocumentByPath(circuits.Get(), c.circuit);
      Check(a->get_Problems(problemsOpen.Put()), "Problems");
      CloseDocumentByPath(problemsOpen.Get(), c.problem);
    } catch (const ComError&) {
    }
  }
  closePaths.clear();
}

int CTVLDoc::CountProblemsWithMessages() const {
  int n = 0;
  for (const CLProblem& p : problems)
    if (!p.messages.empty()) ++n;
  return n;
}

void CTVLDoc::ResetValueStatistics() {
  for (CLValDescr& v : values.items) v.ResetStatistics();
}

// ---- the results table

std::string CTVLDoc::GetResultColumnName(int column) const {
  const int v = static_cast<int>(values.items.size());
  if (column == -1) return LoadResString(243);
  if (column >= 0 && column < v) return values.items[static_cast<std::size_t>(column)].name;
  // Columns from 0 are the values. The one right after them belongs to no variation and gets an
  // empty name here, as does a column past the end.
  int second = 0;
  const int variation = ColumnToVariation(column, second);
  if (variation < 0) return {};
  return variations.items[static_cast<std::size_t>(variation)].GetParameterName(second == 1);
}

int CTVLDoc::ColumnToVariation(int column, int& second) const {
  second = 0;
  const int v = static_cast<int>(values.items.size());
  if (column <= v) return -2;
  // A move takes two columns, for its two parameters, and other variations one. With two values, a
  // move and then a property change, columns 3 and 4 are the move (second is 0 and 1) and column 5
  // is the property.
  int at = v + 1;
  for (std::size_t i = 0; i < variations.items.size(); ++i) {
    const CLVariation& var = variations.items[i];
    const int width = var.kind == kGeometric && var.geometricKind == kMove ? 2 : 1;
    if (column < at + width) {
      second = column - at;
      return static_cast<int>(i);
    }
    at += width;
  }
  return -1;
}

std::string CTVLDoc::ResultsText() const {
  std::string text = LoadResString(243) + "\t";
  for (const CLValDescr& v : values.items) text += v.name + "\t";
  text += "\r\n";
  for (const CLProblem& p : problems) text += p.FormatRowText();
  return text;
}

bool CTVLDoc::WriteResultsFile(const std::string& path) {
  const std::string text = ResultsText();
  const std::string error = kv::base::WriteFileAtomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (error.empty()) return true;
  ShowMessage(FormatResString(845, path.c_str(), error.c_str()));
  return false;
}

std::string CTVLDoc::GetBaseName() const {
  std::string path = filePath;
  // Cut at the last point or separator, whichever comes first from the end.
  const auto cut = path.find_last_of("./");
  // "/work/coil.tvl" gives "/work/coil", to which RunBatch adds its own extensions. A study
  // without a path uses its title.
  if (cut != std::string::npos) path.erase(cut);
  return path.empty() ? title : path;
}

// ---- the study files

void CTVLDoc::SerializeHead(Archive& ar, const std::string& folder) {
  // Saving always writes the current format, even for a study that was read from an older one.
  if (ar.IsStoring()) {
    formatId = 2003;
    formatVersion = 2;
  }
  SerializeInt(ar, formatId);
  SerializeInt(ar, formatVersion);
  // A version outside 1 to 999 is read as version 1. The tail and the problem records depend on
  // this number, so the head has to come first.
  if (ar.IsLoading() && (formatVersion < 1 || formatVersion > 999)) formatVersion = 1;
  fileVersion = formatId;
  mode = GetStudyKind();
  SerializePath(ar, basePath, folder);
  SerializeInt(ar, problemKind);
}

void CTVLDoc::SerializeProblemsAndContours(Archive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(problems.size());
  } else {
    problems.clear();
    // A record holds at least its step, repeat, row and counts.
    problems.resize(static_cast<std::size_t>(ar.ReadCountWithin(14)), CLProblem(this));
  }
  for (CLProblem& p : problems) {
    // The document is set before the record is read or written, so that Serialize can use it.
    p.SetDocument(this);
    p.Serialize(ar, GetStudyKind(), formatVersion);
  }
  SerializeArray(ar, contours);
}

void CTVLDoc::SerializeTail(Archive& ar, const std::string& folder) {
  SerializePath(ar, configuredFolder, folder);
  SerializePath(ar, workingFolder, folder);
  SerializeTime(ar, settingsTime);
  SerializeTime(ar, generationTime);
  // These four paths are stored in full, as they were at generation, while basePath is stored
  // relative. A study opened from another folder therefore compares as having a changed base
  // problem.
  SerializeText(ar, basePathAtGeneration);
  SerializeText(ar, modelPath);
  SerializeText(ar, dataPath);
  SerializeText(ar, libraryPath);
  SerializeFlag(ar, generatedWithoutErrors);
  SerializeFlag(ar, generatedMissing);
  SerializeText(ar, selectionText);
  SerializeInt(ar, viewPage);
  // Version 1 has no run status in the file. Such a study is taken as finished, so it isn't
  // reported as cancelled.
  if (formatVersion >= 2)
    SerializeInt(ar, runStatus);
  else if (ar.IsLoading())
    runStatus = kRunFinished;
}

void CTVLDoc::SerializeReservedInts(Archive& ar) {
  // The same array passes four times. Saving writes four equal groups; loading reads the four and
  // keeps the last.
  for (int group = 0; group < 4; ++group)
    for (std::int32_t& r : reservedInts) SerializeInt(ar, r);
}

void CTVLDoc::SerializeReservedEnd(Archive& ar) {
  for (int i = 0; i < 2; ++i) {
    // The reserved fields live in locals: fixed contents are written, and what is read is dropped,
    // but reading them still moves the archive on to the end of the study.
    std::string reserved = "Reserved";
    SerializeText(ar, reserved);
  }
  for (int i = 0; i < 2; ++i) {
    std::int32_t reserved = 56;
    SerializeInt(ar, reserved);
  }
}

void CTVLDoc::Serialize(Archive& ar, const std::string& folder) {
  SerializeHead(ar, folder);
  values.Serialize(ar, GetStudyKind());
  SerializeProblemsAndContours(ar);
  SerializeTail(ar, folder);
  SerializeInt(ar, xColumn);
  SerializeInt(ar, yColumn);
  SerializeReservedInts(ar);
  SerializeReservedEnd(ar);
}

// ---- the serial study

CSADoc::CSADoc() { mode = kSerialStudy; }
std::string CSADoc::GetSettingsName() const { return LoadResString(340); }

bool CSADoc::OnNewDocument() {
  if (!CTVLDoc::OnNewDocument()) return false;
  steps.steps.clear();
  stepType = ToolHistory().GetInt("StepType", 0);
  propertyChangeMethod = ToolHistory().GetInt("PropertyChangeMethod", 1);
  return CTVLDoc::OnNewDocument();
}

void CSADoc::OnCloseDocument() {
  // The choices made in this study become the starting values of the next new one.
  ToolHistory().Set("StepType", stepType);
  ToolHistory().Set("PropertyChangeMethod", propertyChangeMethod);
}

void CSADoc::Serialize(Archive& ar, const std::string& folder) {
  SerializeHead(ar, folder);
  // The steps stand between the head and the values, where the other two kinds have their
  // variations.
  steps.Serialize(ar);
  values.Serialize(ar, kSerialStudy);
  SerializeProblemsAndContours(ar);
  SerializeTail(ar, folder);
  SerializeInt(ar, stepType);
  SerializeInt(ar, propertyChangeMethod);
  SerializeInt(ar, xColumn);
  SerializeInt(ar, yColumn);
  SerializeReservedInts(ar);
  SerializeReservedEnd(ar);
}

// ---- the tolerance study

CTADoc::CTADoc() { mode = kToleranceStudy; }
std::string CTADoc::GetSettingsName() const { return LoadResString(509); }

bool CTADoc::OnNewDocument() {
  if (!CTVLDoc::OnNewDocument()) return false;
  // The common part has to run first, since it resets the fields; the values set after it are
  // those special to this kind. "VariationType" is shared with the optimisation study, so the last
  // choice in either serves both.
  defaultVariationKind = ToolHistory().GetInt("VariationType", 1);
  runs = ToolHistory().GetInt("NRuns", 20);
  plotKind = 0;
  chosenValue = 0;
  failedRuns = 0;
  return true;
}

void CTADoc::OnCloseDocument() {
  ToolHistory().Set("VariationType", defaultVariationKind);
  ToolHistory().Set("NRuns", runs);
}

void CTADoc::Serialize(Archive& ar, const std::string& folder) {
  SerializeHead(ar, folder);
  variations.Serialize(ar, formatId);
  values.Serialize(ar, kToleranceStudy);
  SerializeProblemsAndContours(ar);
  SerializeTail(ar, folder);
  // The order of this list is the order in the file, so moving or inserting an entry makes
  // existing studies unreadable.
  for (std::int32_t* f : {&defaultVariationKind, &runs, &failedRuns, &plotKind, &xColumn, &yColumn, &chosenValue})
    SerializeInt(ar, *f);
  SerializeReservedInts(ar);
  SerializeReservedEnd(ar);
}

// ---- the optimisation study

COPDoc::COPDoc() { mode = kOptimisationStudy; }
std::string COPDoc::GetSettingsName() const { return LoadResString(598); }

bool COPDoc::OnNewDocument() {
  if (!CTVLDoc::OnNewDocument()) return false;
  defaultVariationKind = ToolHistory().GetInt("VariationType", 1);
  defaultGoalKind = ToolHistory().GetInt("GoalType", 0);
  maxProblems = ToolHistory().GetInt("GoalNRuns", 100);
  variations.items.clear();
  return true;
}

void COPDoc::OnCloseDocument() {
  ToolHistory().Set("VariationType", defaultVariationKind);
  ToolHistory().Set("GoalType", defaultGoalKind);
  ToolHistory().Set("GoalNRuns", maxProblems);
}

void COPDoc::Serialize(Archive& ar, const std::string& folder) {
  SerializeHead(ar, folder);
  variations.Serialize(ar, formatId);
  values.Serialize(ar, kOptimisationStudy);
  SerializeProblemsAndContours(ar);
  SerializeTail(ar, folder);
  for (std::int32_t* f : {&defaultVariationKind, &maxProblems, &failedProblems, &plotKind, &xColumn, &yColumn})
    SerializeInt(ar, *f);
  SerializeReservedInts(ar);
  // The two doubles stand between the reserved numbers and the reserved end, unlike in the other
  // kinds, where these follow each other directly.
  SerializeDouble(ar, bestValue);
  SerializeDouble(ar, bestGoal);
  SerializeReservedEnd(ar);
}

// ---- opening and saving

int StudyKindOfFile(const fs::path& path) {
  // The extension alone decides the kind, in any case of letters; -1 means it is no study.
  const std::string e = path.extension().string();
  if (kv::base::EqualsIgnoringCase(e, ".tvl")) return kSerialStudy;
  if (kv::base::EqualsIgnoringCase(e, ".kta")) return kToleranceStudy;
  if (kv::base::EqualsIgnoringCase(e, ".kva")) return kOptimisationStudy;
  return -1;
}

std::unique_ptr<CTVLDoc> NewStudyDocument(int kind) {
  switch (kind) {
    case kSerialStudy: return std::make_unique<CSADoc>();
    case kToleranceStudy: return std::make_unique<CTADoc>();
    case kOptimisationStudy: return std::make_unique<COPDoc>();
    default: return nullptr;
  }
}

std::vector<std::uint8_t> StudyBytes(CTVLDoc& document, const std::string& folder) {
  kv::base::MemFile file;
  {
    // The archive ends with its block, before the bytes are taken from the file, so nothing is
    // still held back in it.
    Archive ar(file, Archive::store);
    document.Serialize(ar, folder);
  }
  const auto data = file.Data();
  return {data.begin(), data.end()};
}

std::string ReadStudyBytes(CTVLDoc& document, std::span<const std::uint8_t> bytes, const std::string& folder) {
  // The memory file gets a buffer of its own, because the bytes passed in are read-only.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  kv::base::MemFile file(copy.data(), copy.size());
  try {
    Archive ar(file, Archive::load);
    document.Serialize(ar, folder);
    // Bytes left over mean that the content doesn't match the layout, so this counts as an error
    // even though the fields were read. An empty text means success; after any other the document
    // may be half filled and should be dropped.
    if (ar.BytesLeft() != 0) return Format("The file holds %llu bytes after the end of the study.", static_cast<unsigned long long>(ar.BytesLeft()));
  } catch (const kv::base::ArchiveException& e) {
    return e.GetErrorMessage().empty() ? "The file ends before the study does." : e.GetErrorMessage();
  } catch (const kv::base::FileException& e) {
    return e.GetErrorMessage();
  } catch (const std::invalid_argument& e) {
    return std::string("The file is damaged: ") + e.what();
  } catch (const std::length_error& e) {
    return std::string("The file is damaged: ") + e.what();
  } catch (const std::bad_alloc&) {
    // A damaged count can ask for more memory than there is, which is reported like other damage
    // instead of ending the program.
    return "The file is damaged: a count is too large.";
  }
  return {};
}

std::unique_ptr<CTVLDoc> OpenStudyFile(const fs::path& path, std::string& error) {
  const int kind = StudyKindOfFile(path);
  const std::string name = path.string();
  if (kind < 0) {
    error = FormatResString(195, name.c_str()) + "\n\nThe file is no study of Travelo (.tvl, .kta or .kva).";
    return nullptr;
  }
  std::error_code code;
  const std::uintmax_t size = fs::file_size(path, code);
  if (code) {
    error = FormatResString(195, name.c_str()) + "\n\n" + code.message();
    return nullptr;
  }
  // The size is tested before the buffer is allocated, so a huge file costs no memory.
  if (size > kMaxStudyFileBytes) {
    error = FormatResString(195, name.c_str()) + "\n\nThe file is too large for a study.";
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    error = FormatResString(195, name.c_str()) + "\n\n" + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<CTVLDoc> document = NewStudyDocument(kind);
  // Relative paths are resolved against the folder the file lies in now, not the one it was saved
  // in.
  const std::string reason = ReadStudyBytes(*document, bytes, StudyFolderOf(path));
  if (!reason.empty()) {
    error = FormatResString(195, name.c_str()) + "\n\n" + reason;
    return nullptr;
  }
  document->filePath = name;
  document->title = path.filename().string();
  // Cleared last, so a study just opened doesn't ask to be saved.
  document->modified = false;
  error.clear();
  return document;
}

std::string SaveStudyFile(CTVLDoc& document, const fs::path& path) {
  // The paths are made relative to the target folder, so saving a study elsewhere writes them
  // anew.
  const std::vector<std::uint8_t> bytes = StudyBytes(document, StudyFolderOf(path));
  const std::string error = kv::base::WriteFileAtomically(path, bytes);
  // A failed save leaves the path, the title and the modified mark as they were, so the study
  // still counts as unsaved.
  if (!error.empty()) return error;
  document.filePath = path.string();
  document.title = path.filename().string();
  document.modified = false;
  return {};
}

}  // namespace tvl
