#pragma once
// Data documents: the document through which a user opens, edits and saves one data file.
// The document owns no label data: it holds a shared reference to the label library of its
// file, which problem documents using the same file share; its file operations and its
// modified state are the library's.
#include <filesystem>
#include <memory>
#include <string>

#include "common/float_doc.h"
#include "data/editing/label_history.h"
#include "data/library/data_labels.h"
#include "platform/doc/document.h"
#include "kit/observers/observing_pointer.h"

class CDataDoc : public kv::common::CFloatDoc, public MultiPointableObject<CDataDoc> {
public:
  explicit CDataDoc(int kind);
  ~CDataDoc() override;

  /// A new reference to the document's library (empty when it has none).
  std::shared_ptr<DataLabels> GetLabels() const { return labels_; }
  int GetKind() const { return kind_; }

  bool OnNewDocument() override;
  /// Opens or shares the library of the path; false for an empty path or a file error.
  /// An archive error (not a data file, a newer version, another kind) reaches the caller.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// A changed path after a save gives the document the library of the new path: a copy
  /// registered there, or, when another holder has that path open, that holder's library
  /// made equal to what was just written.
  void SetPathName(const std::filesystem::path& path, bool addToRecentFiles = true) override;
  /// Storing writes the data file through the library; loading does nothing.
  void Serialize(kv::base::Archive& archive) override;
  bool IsModified() const override { return labels_ && labels_->IsModified(); }
  void SetModifiedFlag(bool modified = true) override;
  /// A locked document survives its closing; observers are told first.
  void OnCloseDocument() override;

  /// Problem documents hold the document open while they use it.
  void Lock();
  void Unlock();
  int LockCount() const { return lockCount_; }
  /// The problem document (not owned) that bound this document, or null.
  void SetUsingProblem(kv::doc::Document* problem) { usingProblem_ = problem; }
  void ReleaseUsingProblem(kv::doc::Document* problem);
  kv::doc::Document* UsingProblem() const { return usingProblem_; }

  /// Undo and redo of the label edits made through the document's views.
  kv::data::LabelEditHistory& History() { return history_; }

  ObservableTemplate<const CDataDoc*, MultiObservation>* GetObservable() override {
    return &observers_;
  }

private:
  int kind_;
  int lockCount_ = 0;
  std::shared_ptr<DataLabels> labels_;
  kv::doc::Document* usingProblem_ = nullptr;
  kv::data::LabelEditHistory history_;
  ObservableTemplate<const CDataDoc*, MultiObservation> observers_;
};

#define KV_DATA_DOC_CLASS(Suffix, KindCode)                   \
  class CDataDoc##Suffix : public CDataDoc {                  \
  public:                                                     \
    CDataDoc##Suffix() : CDataDoc(KindCode) {}                \
  };
KV_DATA_DOC_CLASS(ES, 0)
KV_DATA_DOC_CLASS(MS, 1)
KV_DATA_DOC_CLASS(HT, 2)
KV_DATA_DOC_CLASS(SA, 4)
KV_DATA_DOC_CLASS(CF, 5)
KV_DATA_DOC_CLASS(HE, 6)
KV_DATA_DOC_CLASS(EC, 8)
KV_DATA_DOC_CLASS(TV, 9)
#undef KV_DATA_DOC_CLASS

/// The data-document template of a data kind: resource id (131-137, 157) and file extension
/// (".des" ... ".dtv"); {0, ""} for a kind without a data document of its own.
struct DataDocumentKind {
  unsigned resourceId;
  const char* extension;
  const char* className;
};
DataDocumentKind DataDocumentKindOf(int kind);
/// Registers the per-kind document classes for creation by their templates.
void RegisterDataDocumentClasses();
