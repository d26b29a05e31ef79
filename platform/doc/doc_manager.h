#pragma once
// The document manager: the templates in registration order, opening a file with the template
// that claims it best, closing and saving all documents, the file-name dialog.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/doc/doc_template.h"

namespace kv::doc {

class DocManager {
public:
  DocManager() = default;
  virtual ~DocManager();
  DocManager(const DocManager&) = delete;
  DocManager& operator=(const DocManager&) = delete;

  virtual void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
  /// The templates in registration order (owned by the manager).
  std::vector<DocTemplate*> Templates() const;

  /// Opens the file with the best-matching template; an already open document is activated
  /// and returned. Null (after reporting) when no template takes it or the open fails. A
  /// folder is never a document: it is refused with a message naming it and the file kinds
  /// that open.
  virtual Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true);
  /// A new empty document of the first template.
  virtual void OnFileNew();
  /// Asks for a file through the file dialog service and opens it.
  virtual void OnFileOpen();
  /// Asks for a file name (open or save) with the templates' filters: through the host's
  /// file dialog service; titleId is the string of the dialog title. False when cancelled.
  virtual bool DoPromptFileName(std::filesystem::path& fileName, unsigned titleId, unsigned flags,
                                bool openFile, DocTemplate* docTemplate);
  virtual void CloseAllDocuments(bool endSession);
  virtual bool SaveAllModified();
  int GetOpenDocumentCount() const;

  /// Only files whose extension a template claims are opened; any other file is refused with
  /// a message (off: the best template tries it as a foreign file).
  void SetClaimedKindsOnly(bool on) { claimedKindsOnly_ = on; }
  /// Files with this extension (with its dot, any letter case) are refused with the reason.
  void RefuseKind(const std::string& extension, std::string reason);
  /// The kinds that open, from the templates' filter names: "Problem Files (*.pbm), …".
  std::string ExpectedKindsText() const;
  /// The message of a file that does not open: its path, the reason and the kinds that open.
  std::string NotOpenedText(const std::filesystem::path& path, const std::string& reason) const;
  /// Shows NotOpenedText.
  void ReportNotOpened(const std::filesystem::path& path, const std::string& reason) const;

  /// The filter text "Name|*.ext|…|All Files (*.*)|*||": the template's own entry only when
  /// one is given (it comes first), else every template's.
  std::string FilterText(const DocTemplate* docTemplate) const;

private:
  /// Why the file is refused before any template tries it; empty: not refused.
  std::string RefusalOf(const std::filesystem::path& path, DocTemplate::Confidence bestMatch) const;

  std::vector<std::unique_ptr<DocTemplate>> templates_;
  std::map<std::string, std::string> refusedKinds_;  ///< lower-case extension -> reason
  bool claimedKindsOnly_ = false;
};

}  // namespace kv::doc
