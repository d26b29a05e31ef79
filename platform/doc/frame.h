#pragma once
// The frame interface: what the document core needs of a frame window (MDI child, main frame,
// a frame inside a docked pane). GUI frames implement it; tests use the recording fake.

#include <string>

#include "platform/doc/command.h"

namespace kv::doc {

class Document;
class DocTemplate;
class View;
class RuntimeClass;

/// What a template hands a new frame so that it can create its view.
struct CreateContext {
  Document* document = nullptr;         ///< the document the view will show
  DocTemplate* docTemplate = nullptr;   ///< the template that makes the frame
  const RuntimeClass* viewClass = nullptr;  ///< the view to create; null: none
  class Frame* frameToCopy = nullptr;   ///< a frame of the same document whose layout to copy
  View* lastView = nullptr;             ///< the view of frameToCopy that was active
};

class Frame : public CommandTarget {
public:
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  /// Creates the frame's window and its view from the context; false on failure.
  virtual bool Create(const CreateContext& context) = 0;
  /// Makes the context's view (a new object the caller owns, not yet added to the document:
  /// the frame sets the view up as its child first, then calls Document::AddView); null when
  /// there is no view class or it does not make a view.
  static View* CreateView(const CreateContext& context);
  /// The view active in this frame (not in its children); null when none.
  virtual View* GetActiveView() const = 0;
  /// The document of the active view; frames without views may answer their own.
  virtual Document* GetActiveDocument() const;
  /// The active child frame of an MDI main frame; other frames answer themselves.
  virtual Frame* GetActiveFrame() { return this; }
  /// Shows (show true) and activates the frame.
  virtual void ActivateFrame(bool show = true) = 0;
  /// Whether the frame is shown on the screen; frames without a window count as shown.
  virtual bool IsShown() const { return true; }
  /// The first showing of a new frame: when visible, each view's OnInitialUpdate, then
  /// activation; an invisible update skips the views' own initial update.
  virtual void InitialUpdateFrame(Document* document, bool visible);
  /// Destroys the frame: its views leave their documents at once, the window may be deleted
  /// later (deferred deletion in the GUI). The frame must not be used afterwards.
  virtual void DestroyFrame() = 0;
  /// Called before the frame is destroyed because its document closes.
  virtual void PreCloseFrame(Document* /*document*/) {}
  /// Rebuilds the title from the document title and the window number.
  virtual void OnUpdateFrameTitle(bool /*addToTitle*/) {}
  /// The update pass of tool bars and status panes (the first idle call of each period).
  virtual void OnIdleUpdateCmdUI() {}
  /// 0: the document has one frame; else the frame's number among the document's frames.
  virtual int WindowNumber() const { return windowNumber_; }
  virtual void SetWindowNumber(int number) { windowNumber_ = number; }

  /// The active view's OnCmdMsg (with its document), then this frame's tables.
  bool OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) override;
  /// Routes from this frame: the active child frame, this frame, the application.
  bool OnCommand(CommandId id, int reason) override;
  /// This frame's own handlers, without its views and child frames: where a command that one
  /// of its views and the view's document left goes next. Frames with targets of their own
  /// besides their tables add them here.
  virtual bool OnFrameCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) { return DispatchFromMap(id, code, ui, extra); }

private:
  int windowNumber_ = 0;
};

/// Routing that starts at a frame: its active child frame (view, document, child), the frame
/// itself, then the application. Returns true when some target handled it.
bool RouteFromFrame(Frame& frame, CommandId id, int code, CmdUI* ui, void* extra);

/// Routing that starts at a view: the view and its document, then the own handlers of its
/// frame and of the main frame, then the application. Returns true when some target handled it.
bool RouteFromView(View& view, CommandId id, int code, CmdUI* ui, void* extra);

/// The close button of a frame: asks the active document (CanCloseFrame), closes the document
/// when this is its last frame, otherwise destroys the frame alone; the application's main
/// frame saves and closes all documents first. Returns false when the close was refused.
bool CloseFrame(Frame& frame);

}  // namespace kv::doc
