/*
 * Carries commands along a chain of handlers and manages the steps by which views and frames start
 * and end. A command goes from the most specific target outwards, and the first one that returns
 * true stops it; the application comes last. Closing a frame first asks for consent, then either
 * destroys the frame or hands the job to its document.
 */
#include <algorithm>

#include "platform/doc/application.h"
#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/view.h"
#include "platform/base/services/trace.h"

namespace kv::doc {

// The derived view is already gone at this point, so RemoveView may not call the view's pure
// virtual methods, such as GetParentFrame.
View::~View() {
  if (document_ != nullptr) document_->RemoveView(this);
}

bool View::OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) {
  if (CommandTarget::OnCmdMsg(id, code, ui, extra)) return true;
  return document_ != nullptr && document_->OnCmdMsg(id, code, ui, extra);
}

bool View::OnCommand(CommandId id, int /*reason*/) { return RouteFromView(*this, id, kCommandCode, nullptr, nullptr); }

bool RouteFromView(View& view, CommandId id, int code, CmdUI* ui, void* extra) {
  if (view.OnCmdMsg(id, code, ui, extra)) return true;
  Frame* frame = view.GetParentFrame();
  // Asks the frame through OnFrameCmdMsg because Frame::OnCmdMsg would start again with the active
  // view.
  if (frame != nullptr && frame->OnFrameCmdMsg(id, code, ui, extra)) return true;
  Application* application = Application::Current();
  Frame* main = application != nullptr ? application->GetMainFrame() : nullptr;
  // When the view sits directly in the main frame, the comparison keeps that frame from being
  // asked twice.
  if (main != nullptr && main != frame && main->OnFrameCmdMsg(id, code, ui, extra)) return true;
  return application != nullptr && application->OnCmdMsg(id, code, ui, extra);
}

View* Frame::CreateView(const CreateContext& context) {
  if (context.viewClass == nullptr) return nullptr;
  CommandTarget* object = context.viewClass->CreateObject();
  View* view = dynamic_cast<View*>(object);
  if (view == nullptr) {
    // The class made some other command target, or nothing; deleting null is harmless.
    delete object;
    kv::base::TraceLine("frame: " + context.viewClass->Name() + " does not make a view");
    return nullptr;
  }
  return view;
}

Document* Frame::GetActiveDocument() const {
  View* view = GetActiveView();
  return view != nullptr ? view->GetDocument() : nullptr;
}

void Frame::InitialUpdateFrame(Document* document, bool visible) {
  if (visible && document != nullptr) {
    // Works on a copy, as an OnInitialUpdate that adds views to the document would invalidate
    // iterators into its own list.
    std::vector<View*> views(document->Views().begin(), document->Views().end());
    for (View* view : views) {
      if (view->GetParentFrame() == this) view->OnInitialUpdate();
    }
  }
  // Activation follows the views' initial update. An invisible frame skips both but still gets its
  // title.
  if (visible) ActivateFrame(true);
  OnUpdateFrameTitle(true);
}

bool Frame::OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) {
  if (View* view = GetActiveView(); view != nullptr && view->OnCmdMsg(id, code, ui, extra)) return true;
  return CommandTarget::OnCmdMsg(id, code, ui, extra);
}

bool Frame::OnCommand(CommandId id, int /*reason*/) {
  return RouteFromFrame(*this, id, kCommandCode, nullptr, nullptr);
}

bool RouteFromFrame(Frame& frame, CommandId id, int code, CmdUI* ui, void* extra) {
  Frame* active = frame.GetActiveFrame();
  // GetActiveFrame may return the frame itself, which the next step asks anyway.
  if (active != nullptr && active != &frame && active->OnCmdMsg(id, code, ui, extra)) return true;
  if (frame.OnCmdMsg(id, code, ui, extra)) return true;
  Application* application = Application::Current();
  return application != nullptr && application->OnCmdMsg(id, code, ui, extra);
}

bool CloseFrame(Frame& frame) {
  Application* application = Application::Current();
  if (application != nullptr && application->GetMainFrame() == &frame) {
    // A refusal here leaves everything open. After consent the documents close first, and the main
    // frame is unset before it is destroyed so that the application no longer points to it.
    if (!application->SaveAllModified()) return false;
    application->CloseAllDocuments(false);
    application->SetMainFrame(nullptr);
    frame.DestroyFrame();
    application->Quit(0);
    return true;
  }
  Document* document = frame.GetActiveDocument();
  if (document != nullptr && !document->CanCloseFrame(&frame)) return false;
  if (document != nullptr && document->autoDelete) {
    std::vector<Frame*> frames = document->Frames();
    // With frames A and B on one document, closing A only destroys A; closing B afterwards finds
    // no other frame and closes the document instead.
    bool otherFrame = std::any_of(frames.begin(), frames.end(), [&](Frame* f) { return f != &frame; });
    if (!otherFrame) {
      document->OnCloseDocument();
      return true;
    }
  }
  frame.DestroyFrame();
  return true;
}

}  // namespace kv::doc
