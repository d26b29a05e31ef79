#pragma once
// The document of the document/view core: path, modified flag, title, its views, and the
// framework's protocols of new, open, save and close.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/command.h"
#include "platform/doc/hint.h"

namespace kv::base {
class Archive;
}

namespace kv::doc {

class DocTemplate;
class Frame;
class View;

/// What stands for a document towards automation clients; told when the document dies, so
/// that it never reaches a destroyed document.
class AutomationLink {
public:
  virtual void DocumentDestroyed(class Document& document) = 0;

protected:
  ~AutomationLink() = default;
};

class Document : public CommandTarget {
public:
  Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  /// Leaves its template; its views keep no pointer to it.
  ~Document() override;

  /// A new empty document: DeleteContents, no path, not modified.
  virtual bool OnNewDocument();
  /// Reads a file: DeleteContents, a loading archive over the file, Serialize, not modified.
  /// A failure is reported through the prompt service and leaves the document empty.
  virtual bool OnOpenDocument(const std::filesystem::path& path);
  /// Writes a file: Serialize into memory, then a temporary file beside the target renamed
  /// over it, so a failed save leaves the old file intact; not modified afterwards.
  virtual bool OnSaveDocument(const std::filesystem::path& path);
  /// Closes every frame showing the document (PreCloseFrame, DestroyFrame), DeleteContents,
  /// then deletes the document when autoDelete is set.
  virtual void OnCloseDocument();
  /// When modified, asks "Save changes to …?" (Yes/No/Cancel): Yes saves, No goes on
  /// without saving, Cancel (or a failed save) answers false.
  virtual bool SaveModified();
  /// True when another frame still shows the document; else SaveModified.
  virtual bool CanCloseFrame(Frame* frame);
  /// Called for each frame before OnCloseDocument destroys it; tells the frame.
  virtual void PreCloseFrame(Frame* frame);
  /// Empties the document's data (new, open and close call it).
  virtual void DeleteContents() {}
  /// Reads or writes the document's data; the default writes and reads nothing.
  virtual void Serialize(kv::base::Archive& archive);
  /// Save (replace true) or save a copy (replace false); an empty path asks for a file name.
  virtual bool DoSave(const std::filesystem::path& path, bool replace = true);
  /// Save: to the document's path, or Save As when it has none or its file is read-only.
  virtual bool DoFileSave();
  virtual bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  /// Sets the full path and the title (the file name), optionally adding it to the recent files.
  virtual void SetPathName(const std::filesystem::path& path, bool addToRecentFiles = true);
  /// Called when a view was added or removed; the default closes a document that lost its
  /// last view (when autoDelete) and renumbers its frames.
  virtual void OnChangedViewList();

  const std::filesystem::path& GetPathName() const { return path_; }
  /// Forgets the path (no title change).
  void ClearPathName() { path_.clear(); }
  const std::string& GetTitle() const { return title_; }
  virtual void SetTitle(std::string title);

  /// Tells every view except sender, in order. Walks a snapshot and skips views removed
  /// meanwhile, so a view may close its own frame (or the document) while a hint is delivered.
  void UpdateAllViews(View* sender, long hint = 0, HintObject object = {});
  /// Adds a view (taking it from another document when it had one).
  void AddView(View* view);
  void RemoveView(View* view);
  std::span<View* const> Views() const { return views_; }
  /// The distinct frames of the views, in view order.
  std::vector<Frame*> Frames() const;
  /// Renumbers the frames (1, 2 … when there are several, else 0) and updates their titles.
  void UpdateFrameCounts();

  DocTemplate* GetDocTemplate() const { return template_; }

  /// Framework commands: Close (57602), Save (57603), Save As (57604).
  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();

  /// The automation object of the document (not owned); told of the document's destruction.
  void SetAutomationLink(AutomationLink* link) { automationLink_ = link; }
  AutomationLink* GetAutomationLink() const { return automationLink_; }

  /// The document deletes itself when it closes; a locked document survives closing its frame.
  bool autoDelete = true;
  /// Created without a visible frame (invisible new or open, embedding, batch).
  bool embedded = false;

protected:
  const CommandMap& GetCommandMap() const override;

private:
  friend class DocTemplate;
  std::filesystem::path path_;
  std::string title_;
  bool modified_ = false;
  std::vector<View*> views_;
  DocTemplate* template_ = nullptr;
  AutomationLink* automationLink_ = nullptr;
};

}  // namespace kv::doc
