#pragma once
// The view interface: what the document core needs of a view. GUI views implement it; tests
// use the recording fake.

#include "platform/doc/command.h"
#include "platform/doc/hint.h"

namespace kv::doc {

class Document;
class Frame;

class View : public CommandTarget {
public:
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  /// Leaves its document (which may close when this was its last view and it auto-deletes).
  ~View() override;

  /// Called once the frame and document are in place, before the view is first shown.
  virtual void OnInitialUpdate() = 0;
  /// A change of the document; sender is the view that caused it (may be null).
  virtual void OnUpdate(View* sender, long hint, const HintObject& object) = 0;
  /// Activation changes within a frame.
  virtual void OnActivateView(bool /*active*/, View* /*activated*/, View* /*deactivated*/) {}
  /// The frame that holds this view; null when it has none.
  virtual Frame* GetParentFrame() const = 0;
  /// Whether the view is shown on the screen; views without a window count as shown.
  virtual bool IsShown() const { return true; }
  /// Asks for a repaint of the whole view; views without a window ignore it.
  virtual void InvalidateView() {}
  /// Gives the view the keyboard focus; views without a window ignore it.
  virtual void TakeFocus() {}

  /// The document this view shows; null when it was removed from it.
  Document* GetDocument() const { return document_; }

  /// The view's own tables, then its document's OnCmdMsg.
  bool OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) override;
  /// A command sent to the view itself (its context menu, a posted command): the view and its
  /// document, then its frame's and the main frame's own handlers, then the application.
  bool OnCommand(CommandId id, int reason) override;

private:
  friend class Document;
  Document* document_ = nullptr;
};

}  // namespace kv::doc
