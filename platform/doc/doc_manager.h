#pragma once
// The document manager: the templates in registration order, opening a file with the template
// that claims it best, closing and saving all documents, the file-name dialog.

#include <filesystem>
#include <memory>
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
  /// and returned. Null (after reporting) when no template takes it or the open fails.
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

  /// The filter text "Name|*.ext|…|All Files (*.*)|*||": the template's own entry only when
  /// one is given (it comes first), else every template's.
  std::string FilterText(const DocTemplate* docTemplate) const;

private:
  std::vector<std::unique_ptr<DocTemplate>> templates_;
};

}  // namespace kv::doc
