#pragma once
// The automation object of a window: the main window or a document window. It holds no
// reference to its frame and asks the window services whether the frame still lives, so a
// closed window answers RPC_E_DISCONNECTED instead of reaching a destroyed frame.

#include <functional>

#include "automation/idl/autoplex.h"
#include "automation/objects/window_services.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::HRESULT;

/// Longest caption a client may set, in UTF-16 units.
inline constexpr std::uint32_t kMaxCaption = 1024;

/// Makes the window object of its own kind that a frame has (a results window's, which also
/// answers its typed interface), counted into *out; S_FALSE when the frame has none.
using TypedWindowMaker = std::function<HRESULT(kv::doc::Frame* frame, Window** out)>;
void SetTypedWindowMaker(TypedWindowMaker maker);

class CoWindow final : public kv::com::Object<CoWindow, Window, kv::com::ISupportErrorInfo> {
public:
  /// The object for the frame, counted, into *out: the frame's typed window object when it has
  /// one, a model window object for a model window, else a plain window object.
  static HRESULT Make(kv::doc::Frame* frame, Window** out);
  /// Always a plain window object (what the typed ones pass their Window members to).
  static HRESULT MakePlain(kv::doc::Frame* frame, Window** out);
  kv::doc::Frame* GetFrame() const { return frame_; }

  HRESULT get_Height(std::int32_t* value) override;
  HRESULT put_Height(std::int32_t value) override;
  HRESULT get_Width(std::int32_t* value) override;
  HRESULT put_Width(std::int32_t value) override;
  HRESULT get_Left(std::int32_t* value) override;
  HRESULT put_Left(std::int32_t value) override;
  HRESULT get_Top(std::int32_t* value) override;
  HRESULT put_Top(std::int32_t value) override;
  HRESULT get_Visible(kv::com::VariantBool* visible) override;
  HRESULT put_Visible(kv::com::VariantBool visible) override;
  HRESULT get_WindowState(std::int32_t* state) override;
  HRESULT put_WindowState(std::int32_t state) override;
  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Caption(kv::com::BString* caption) override;
  HRESULT put_Caption(const kv::com::BString& caption) override;
  HRESULT Close(kv::com::VariantBool save, const kv::com::BString& fileName) override;
  HRESULT PrintOut() override;
  HRESULT PrintPreview() override;
  HRESULT CopyToClipboard() override;
  HRESULT get_WindowType(std::int32_t* type) override;
  HRESULT get_Document(IDocument** document) override;
  HRESULT get_ClientRect(Rectangle** rect) override;
  HRESULT put_ClientRect(Rectangle* rect) override;
  HRESULT CopyToClipboardSized(std::int32_t width, std::int32_t height, std::int32_t flags) override;

private:
  bool IsMain() const;
  /// The window object of the main window's active document window; null when there is none.
  kv::com::ComPtr<Window> ActiveChildWindow() const;
  /// S_OK when the frame lives, else RPC_E_DISCONNECTED.
  HRESULT Check() const;
  kv::doc::Frame* frame_ = nullptr;
};

}  // namespace Autoplex
