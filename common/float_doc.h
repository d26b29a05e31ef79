#pragma once
// The base of every document of the program: a serial number, the extent rectangle the field
// views zoom to, a close protocol that lets a document live outside the framework (inside
// another object or on the stack), and the choice between saving in place and saving a copy.
// CFrameList collects the frames that show a document so that the document can close them.

#include <cstdint>
#include <filesystem>
#include <map>

#include "platform/doc/document.h"
#include "kit/format/float_rect.h"

namespace kv::doc {
class Frame;
}

namespace kv::common {

class CFloatDoc : public kv::doc::Document {
public:
  /// keepOpen: the document lives inside another object or on the stack and is never closed
  /// through the framework (its destructor touches no frame).
  explicit CFloatDoc(bool keepOpen = false);
  /// Closes the document first when that has not happened yet (unless kept open).
  ~CFloatDoc() override;

  /// The number the next document constructed will get (the counter starts at 0).
  static int NextSerialNumber();
  int GetSerialNumber() const { return serialNumber_; }

  /// The rectangle the field views zoom and scale to; (0, 0, 1, 1) initially.
  const RectF& GetExtent() const { return extent_; }
  /// Stores the rectangle and updates all views with hint 1 and no sender.
  virtual void SetExtent(const RectF& extent);
  /// Sets the closed flag and runs OnCloseDocument.
  virtual void CloseDocument();
  /// Sets the closed flag and, unless kept open, closes with auto-delete off for the duration.
  virtual void PrepareDestroy();
  /// True only for a negative kind and a path equal to this document's, letter case ignored.
  virtual bool IsDocumentFile(const std::filesystem::path& path, int kind) const;
  /// File Save writes the file but keeps path, title and recent-file entry (save a copy).
  virtual void SetSaveCopy(bool saveCopy) { saveCopy_ = saveCopy; }
  virtual bool IsSaveCopy() const { return saveCopy_; }

  bool IsKeepOpen() const { return keepOpen_; }
  bool IsClosed() const { return closed_; }
  /// Set by an opener that made the document without a visible frame: every activation
  /// through ActivateFirstView runs the frame's initial update first.
  void SetOpenedHidden(bool hidden) { openedHidden_ = hidden; }
  bool IsOpenedHidden() const { return openedHidden_; }

  /// Nothing for a kept-open document; otherwise leaves its template, closes its frames and
  /// contents, sets the closed flag and deletes itself when auto-delete was on.
  void OnCloseDocument() override;
  /// A read-only file asks Save As; otherwise saves to the path, replacing it only when the
  /// save-copy flag is clear. True when the save succeeded.
  bool DoFileSave() override;

  /// Activates the frame of the document's first view and focuses that view; nothing when
  /// there is no view or it has no frame.
  static void ActivateFirstView(kv::doc::Document* document);

private:
  int serialNumber_;
  RectF extent_{0, 0, 1, 1};
  bool keepOpen_;
  bool closed_ = false;
  bool saveCopy_ = false;
  bool openedHidden_ = false;
};

/// The distinct frames of a document's views, each once, in frame order.
class CFrameList {
public:
  /// Collects the parent frames of all the document's views (none for a null document).
  explicit CFrameList(kv::doc::Document* document);
  virtual ~CFrameList();
  CFrameList(const CFrameList&) = delete;
  CFrameList& operator=(const CFrameList&) = delete;

  /// Runs the document's pre-close step for each frame and destroys it. True.
  virtual bool CloseAll();
  std::size_t Count() const { return frames_.size(); }
  bool Contains(const kv::doc::Frame* frame) const;

private:
  kv::doc::Document* document_;
  std::map<std::uintptr_t, kv::doc::Frame*> frames_;
};

}  // namespace kv::common
