/*
 * Ties each open data document to the shared label library of its file. Creating, opening or
 * renaming a document picks the library in labels_; saving and the modified state are then passed
 * on to it. Live documents are kept in a process-wide set, through which a library's view updates
 * find the documents showing it. A separate lock count decides whether closing a document may also
 * delete it.
 */
#include "data/documents/data_doc.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "data/kinds/kinds.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "platform/doc/runtime_class.h"

namespace {

std::set<CDataDoc*>& LiveDocuments() {
  static std::set<CDataDoc*> documents;
  return documents;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

/// Data documents of a library's kind and path receive its view updates.
void InstallCollector() {
  // The static handle makes the registration happen once, at the first document, however many are
  // built later.
  static const int handle = AddLabelDocumentCollector(
      [](const DataLabels& labels, std::vector<kv::doc::Document*>& out) {
        if (labels.Path().empty()) return;
        for (CDataDoc* doc : LiveDocuments()) {
          if (DataKindOf(doc->GetKind()) != labels.Kind() || doc->GetPathName().empty()) continue;
          std::error_code error;
          // Made absolute and normalised so that a relative path or one with ".." still matches; a
          // path that can't be resolved skips the document.
          const auto path = std::filesystem::absolute(doc->GetPathName(), error).lexically_normal();
          if (!error && SameIgnoringCase(path.string(), labels.Path())) out.push_back(doc);
        }
      });
  (void)handle;
}

}  // namespace

CDataDoc::CDataDoc(int kind) : kind_(kind) {
  InstallCollector();
  LiveDocuments().insert(this);
}

CDataDoc::~CDataDoc() {
  // Leaves the set before anything else, so the collector can't hand out a document that is being
  // destroyed.
  LiveDocuments().erase(this);
  observers_.Notify(this);
}

bool CDataDoc::OnNewDocument() {
  std::string name = GetTitle();
  if (name.empty()) {
    static int untitled = 0;
    name = std::string("Data") + std::to_string(++untitled);
  }
  labels_ = DataLabels::Open(kind_, GetPathName().string().c_str(), name.c_str());
  return true;
}

bool CDataDoc::OnOpenDocument(const std::filesystem::path& path) {
  if (path.empty()) return false;
  try {
    SetPathName(path, false);
  } catch (const kv::base::FileException&) {
    return false;
  }
  return labels_ != nullptr;
}

void CDataDoc::SetPathName(const std::filesystem::path& path, bool addToRecentFiles) {
  const bool changed = path != GetPathName();
  std::shared_ptr<DataLabels> next;
  // A plain save under the same path keeps the library; a document without one gets it here, which
  // is how OnOpenDocument loads.
  if (changed || !labels_) {
    const std::string text = path.string();
    if (labels_) {
      next = labels_->CloneForPath(text.c_str());
      if (!next) {
        // Another holder has this file open: it takes what was just written, so the file
        // and every holder of its path agree.
        next = DataLabels::Find(kind_, text);
        if (next) next->TakeContentOf(*labels_);
      }
    } else {
      next = DataLabels::Open(kind_, text.c_str(), GetTitle().c_str());
    }
  }
  kv::doc::Document::SetPathName(path, addToRecentFiles);
  // Swapped in last: if opening the library or the base call throws, the document still holds its
  // previous one.
  if (next) labels_ = std::move(next);
}

void CDataDoc::Serialize(kv::base::Archive& archive) {
  // The library writes to the file itself, past the archive's buffer, so buffered bytes must go
  // out first to keep their place.
  archive.Flush();
  if (archive.IsLoading() || !labels_) return;
  labels_->SaveTo(*archive.GetFile());
}

void CDataDoc::SetModifiedFlag(bool modified) {
  if (labels_) labels_->SetModified(modified);
}

void CDataDoc::OnCloseDocument() {
  if (lockCount_ > 0) autoDelete = false;
  observers_.Notify(this);
  kv::common::CFloatDoc::OnCloseDocument();
}

void CDataDoc::Lock() {
  if (lockCount_++ == 0) autoDelete = false;
}

void CDataDoc::Unlock() {
  // An unmatched Unlock does nothing; the last matched one only allows deletion again and doesn't
  // delete the document itself.
  if (lockCount_ > 0 && --lockCount_ == 0) autoDelete = true;
}

void CDataDoc::ReleaseUsingProblem(kv::doc::Document* problem) {
  if (usingProblem_ == problem) usingProblem_ = nullptr;
}

DataDocumentKind DataDocumentKindOf(int kind) {
  switch (KindFromCode(kind)) {
    case ProblemKind::Electrostatics: return {131, ".des", "CDataDocES"};
    case ProblemKind::Magnetostatics: return {132, ".dms", "CDataDocMS"};
    case ProblemKind::SteadyHeat: return {133, ".dht", "CDataDocHT"};
    case ProblemKind::DcConduction: return {134, ".dcf", "CDataDocCF"};
    case ProblemKind::AcMagnetics: return {135, ".dhe", "CDataDocHE"};
    case ProblemKind::Stress: return {136, ".dsa", "CDataDocSA"};
    case ProblemKind::AcConduction: return {137, ".dec", "CDataDocEC"};
    case ProblemKind::TransientElectric: return {157, ".dtv", "CDataDocTV"};
    default: return {0, "", ""};
  }
}

void RegisterDataDocumentClasses() {
  using kv::doc::RuntimeClass;
  // Each name must equal the className that DataDocumentKindOf gives for the kind.
  RuntimeClass::Register<CDataDocES>("CDataDocES");
  RuntimeClass::Register<CDataDocMS>("CDataDocMS");
  RuntimeClass::Register<CDataDocHT>("CDataDocHT");
  RuntimeClass::Register<CDataDocSA>("CDataDocSA");
  RuntimeClass::Register<CDataDocCF>("CDataDocCF");
  RuntimeClass::Register<CDataDocHE>("CDataDocHE");
  RuntimeClass::Register<CDataDocEC>("CDataDocEC");
  RuntimeClass::Register<CDataDocTV>("CDataDocTV");
}
