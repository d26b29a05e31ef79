/*
 * Implements one automation object per request around a bare frame pointer that it does not own.
 * Make picks the kind of object, trying the typed maker first, then a model window, then the plain
 * object from MakePlain. Nearly every method first checks that the frame lives, then that the
 * window service it needs was supplied, and only then calls that service with the frame. Calls
 * that need a picture or a view are passed by the main window to its active document window. After
 * Close the object stays valid but holds no frame, so its frame-based methods answer
 * RPC_E_DISCONNECTED.
 */
#include "automation/objects/window_object.h"

#include "automation/objects/application_object.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/model_window_object.h"
#include "automation/objects/value_objects.h"
#include "platform/doc/application.h"
#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::ComPtr;

namespace {
constexpr kv::doc::CommandId kPrint = 57608;
constexpr kv::doc::CommandId kPrintPreview = 57609;
constexpr int kTypeModel = 1;
constexpr int kTypeChild = 6;
constexpr int kTypeMain = 9;

// Does nothing for a null frame or one without an active view, so the print methods still answer
// S_OK then.
void SendToActiveView(kv::doc::Frame* frame, kv::doc::CommandId id) {
  if (!frame) return;
  if (kv::doc::View* view = frame->GetActiveView()) view->OnCommand(id, 0);
}

// A function-local static is built on first use, so a maker can be registered even during static
// initialisation. Until then it is an empty function, which Make tests for.
TypedWindowMaker& TypedMaker() {
  static TypedWindowMaker maker;
  return maker;
}
}  // namespace

void SetTypedWindowMaker(TypedWindowMaker maker) { TypedMaker() = std::move(maker); }

HRESULT CoWindow::Make(kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The maker sees only live frames. A null or dead frame falls through to a plain object, whose
  // own check then refuses the calls.
  if (TypedMaker() && frame && IsLiveFrame(frame)) {
    Window* typed = nullptr;
    if (TypedMaker()(frame, &typed) == S_OK && typed) {
      *out = typed;
      return S_OK;
    }
    // A maker may fill the pointer and still return something other than S_OK; that reference is
    // dropped here before another kind is tried.
    if (typed) typed->Release();
  }
  const WindowServices& services = GetWindowServices();
  if (frame && IsLiveFrame(frame) && services.windowType && services.windowType(frame) == kTypeModel)
    return MakeModelWindow(frame, out);
  return MakePlain(frame, out);
}

HRESULT CoWindow::MakePlain(kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The object starts without a reference. QueryInterface takes the first one for the caller; if
  // it fails nobody owns the object, so it is destroyed by hand.
  CoWindow* window = MakeUnreferenced();
  if (!window) return kv::com::E_OUTOFMEMORY;
  window->frame_ = frame;
  const HRESULT hr = window->QueryInterface(Window::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(window);
  return hr;
}

ComPtr<Window> CoWindow::ActiveChildWindow() const {
  // The main window copies its active document window, as that window's own object does (the
  // typed object of a results window); without one there is nothing to copy.
  kv::doc::Frame* active = frame_->GetActiveFrame();
  ComPtr<Window> window;
  // Refusing frame_ itself stops the main window from passing a clipboard call to its own object
  // without end.
  if (active == nullptr || active == frame_ || !IsLiveFrame(active)) return window;
  if (Make(active, window.Put()) != S_OK) window.Reset();
  return window;
}

// Compares addresses only, so frame_ is not dereferenced.
bool CoWindow::IsMain() const {
  kv::doc::Application* application = kv::doc::Application::Current();
  return application && application->GetMainFrame() == frame_;
}

HRESULT CoWindow::Check() const { return IsLiveFrame(frame_) ? S_OK : kv::com::RPC_E_DISCONNECTED; }

// Returns from the enclosing method when the frame is gone. It belongs before any use of frame_,
// since the pointer alone does not show that the frame was destroyed.
#define KV_LIVE()                 \
  if (HRESULT hr = Check(); hr != S_OK) \
  return hr
// Declares `services` in the enclosing method, so it can appear once per scope. It tests just the
// named member; calling an empty std::function would throw.
#define KV_SERVICE(name)                                   \
  const WindowServices& services = GetWindowServices();    \
  if (!services.name) return E_NOTIMPL

HRESULT CoWindow::get_Height(std::int32_t* value) {
  if (!value) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(rect);
  const WindowRect r = services.rect(frame_);
  *value = r.bottom - r.top;
  return S_OK;
}
HRESULT CoWindow::get_Width(std::int32_t* value) {
  if (!value) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(rect);
  const WindowRect r = services.rect(frame_);
  *value = r.right - r.left;
  return S_OK;
}
HRESULT CoWindow::get_Left(std::int32_t* value) {
  if (!value) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(rect);
  *value = services.rect(frame_).left;
  return S_OK;
}
HRESULT CoWindow::get_Top(std::int32_t* value) {
  if (!value) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(rect);
  *value = services.rect(frame_).top;
  return S_OK;
}

// Sizes and moves keep the other sides; maximized and minimized windows keep their size.
HRESULT CoWindow::put_Height(std::int32_t value) {
  KV_LIVE();
  KV_SERVICE(setRect);
  // State 2 is neither maximized nor minimized. In the other states the request is accepted
  // without effect.
  if (services.state && services.state(frame_) != 2) return S_OK;
  WindowRect r = services.rect(frame_);
  // With top 50 and a value of 300, bottom becomes 350 and top stays.
  r.bottom = r.top + value;
  services.setRect(frame_, r);
  return S_OK;
}
HRESULT CoWindow::put_Width(std::int32_t value) {
  KV_LIVE();
  KV_SERVICE(setRect);
  if (services.state && services.state(frame_) != 2) return S_OK;
  WindowRect r = services.rect(frame_);
  r.right = r.left + value;
  services.setRect(frame_, r);
  return S_OK;
}
HRESULT CoWindow::put_Left(std::int32_t value) {
  KV_LIVE();
  KV_SERVICE(setRect);
  if (services.state && services.state(frame_) != 2) return S_FALSE;
  WindowRect r = services.rect(frame_);
  // Right moves first, while r.left still holds the old value. Left 100, right 500 and value 150
  // give right 550, then left 150: the width stays 400.
  r.right += value - r.left;
  r.left = value;
  services.setRect(frame_, r);
  return S_OK;
}
HRESULT CoWindow::put_Top(std::int32_t value) {
  KV_LIVE();
  KV_SERVICE(setRect);
  WindowRect r = services.rect(frame_);
  r.bottom += value - r.top;
  r.top = value;
  services.setRect(frame_, r);
  return S_OK;
}

HRESULT CoWindow::get_Visible(kv::com::VariantBool* visible) {
  if (!visible) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(visible);
  *visible = services.visible(frame_) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}
HRESULT CoWindow::put_Visible(kv::com::VariantBool visible) {
  KV_LIVE();
  KV_SERVICE(setVisible);
  services.setVisible(frame_, visible == kv::com::VARIANT_TRUE);
  return S_OK;
}
HRESULT CoWindow::get_WindowState(std::int32_t* state) {
  if (!state) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(state);
  *state = services.state(frame_);
  return S_OK;
}
HRESULT CoWindow::put_WindowState(std::int32_t state) {
  KV_LIVE();
  KV_SERVICE(setState);
  // State 3 is accepted and changes nothing; 0 and 1 pass through, and any other value, such as 7,
  // becomes 2.
  if (state == 3) return S_OK;
  services.setState(frame_, state == 0 || state == 1 ? state : 2);
  return S_OK;
}

HRESULT CoWindow::get_Application(IApplication** application) { return GetApplicationDispatch(application); }

HRESULT CoWindow::get_Caption(kv::com::BString* caption) {
  if (!caption) return E_POINTER;
  KV_LIVE();
  KV_SERVICE(caption);
  *caption = kv::com::BString::FromUtf8(services.caption(frame_));
  return S_OK;
}
HRESULT CoWindow::put_Caption(const kv::com::BString& caption) {
  KV_LIVE();
  KV_SERVICE(setCaption);
  // Counted before the UTF-8 conversion: 1024 units pass, 1025 are refused and the old caption
  // stays.
  if (caption.Length() > kMaxCaption) return kv::com::E_INVALIDARG;
  services.setCaption(frame_, caption.ToUtf8());
  return S_OK;
}

HRESULT CoWindow::Close(kv::com::VariantBool save, const kv::com::BString& fileName) {
  KV_LIVE();
  if (IsMain()) return CoApplication::Instance().Quit();
  kv::doc::Document* document = frame_->GetActiveDocument();
  const std::string target = fileName.ToUtf8();
  // The modified flag is settled only when this is the document's last frame; with other frames
  // open the document lives on with its changes.
  if (document && document->Frames().size() <= 1) {
    if (save != 0 && !target.empty()) {
      // The flag is cleared only after DoSave reports success.
      if (document->DoSave(target, false)) document->SetModifiedFlag(false);
    } else if (save == 0 || !target.empty()) {
      document->SetModifiedFlag(false);  // discard: no question waits for the client
    } else {
      document->SetModifiedFlag(false);  // keeping the question would leave a box waiting for nobody
    }
  }
  // The member is cleared before the frame is destroyed, so a call that arrives during or after
  // the teardown finds no frame. The local copy carries the pointer through the last two steps.
  kv::doc::Frame* frame = frame_;
  frame_ = nullptr;
  if (document) document->PreCloseFrame(frame);
  frame->DestroyFrame();
  return S_OK;
}

HRESULT CoWindow::PrintOut() {
  KV_LIVE();
  SendToActiveView(IsMain() ? frame_->GetActiveFrame() : frame_, kPrint);
  return S_OK;
}
HRESULT CoWindow::PrintPreview() {
  KV_LIVE();
  SendToActiveView(IsMain() ? frame_->GetActiveFrame() : frame_, kPrintPreview);
  return S_OK;
}
HRESULT CoWindow::CopyToClipboard() {
  KV_LIVE();
  if (IsMain()) {
    ComPtr<Window> active = ActiveChildWindow();
    return active ? active->CopyToClipboard() : E_NOTIMPL;
  }
  KV_SERVICE(copyToClipboard);
  return services.copyToClipboard(frame_);
}
HRESULT CoWindow::get_WindowType(std::int32_t* type) {
  if (!type) return E_POINTER;
  KV_LIVE();
  // Answered before the services are consulted, so the main window has a type even when no
  // windowType function was given.
  if (IsMain()) {
    *type = kTypeMain;
    return S_OK;
  }
  const WindowServices& services = GetWindowServices();
  *type = services.windowType ? services.windowType(frame_) : kTypeChild;
  return S_OK;
}
HRESULT CoWindow::get_Document(IDocument** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  KV_LIVE();
  // The main window answers S_OK with a null document, while a document window without one answers
  // S_FALSE.
  if (IsMain()) return S_OK;
  kv::doc::Document* shown = frame_->GetActiveDocument();
  if (!shown) return S_FALSE;
  return GetPrimaryInterface(shown, document);
}
HRESULT CoWindow::get_ClientRect(Rectangle** rect) {
  if (!rect) return E_POINTER;
  *rect = nullptr;
  KV_LIVE();
  KV_SERVICE(clientRect);
  return CoRectangle::Make(services.clientRect(frame_), rect);
}
HRESULT CoWindow::put_ClientRect(Rectangle* rect) {
  KV_LIVE();
  KV_SERVICE(setRect);
  RectF r;
  if (!ReadRectangle(rect, &r)) return S_FALSE;
  // Corners may come in either order: left 300 and right 100 become 100 and 300. The casts drop
  // fractions, so 40.7 becomes 40.
  WindowRect w{static_cast<int>(std::min(r.left, r.right)), static_cast<int>(std::min(r.top, r.bottom)),
               static_cast<int>(std::max(r.left, r.right)), static_cast<int>(std::max(r.top, r.bottom))};
  services.setRect(frame_, w);
  return S_OK;
}
HRESULT CoWindow::CopyToClipboardSized(std::int32_t width, std::int32_t height, std::int32_t bits) {
  KV_LIVE();
  if (IsMain()) {
    ComPtr<Window> active = ActiveChildWindow();
    return active ? active->CopyToClipboardSized(width, height, bits) : E_NOTIMPL;
  }
  KV_SERVICE(copyToClipboardSized);
  return services.copyToClipboardSized(frame_, width, height, bits);
}

#undef KV_LIVE
#undef KV_SERVICE

}  // namespace Autoplex
