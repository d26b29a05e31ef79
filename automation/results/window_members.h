#pragma once
// The Window members every results window object passes on to its frame's own window object
// while the window lives (`Live()`, member `window`); a window gone answers RPC_E_DISCONNECTED.
// Used inside the class of each window object.

#include "automation/objects/window_object.h"

namespace Autoplex {

/// Makes a results window object of class `Co` over `frame`, set up by `setup`, and hands out
/// its `Iface`; S_FALSE when the frame has no window object of its own.
template <class Co, class Iface, class Setup>
HRESULT MakeResultsWindowObject(kv::doc::Frame* frame, Iface** out, Setup&& setup) {
  *out = nullptr;
  Co* object = Co::MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  setup(*object);
  if (kv::com::Failed(CoWindow::MakePlain(frame, object->window.Put())) || !object->window) {
    Co::DestroyUnreferenced(object);
    return kv::com::S_FALSE;
  }
  const HRESULT hr = object->QueryInterface(Iface::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    *out = nullptr;
    Co::DestroyUnreferenced(object);
  }
  return hr;
}

}  // namespace Autoplex

#define KV_RESULTS_FORWARD(Method, Params, Args) \
  HRESULT Method Params override { return Live() ? window->Method Args : kv::com::RPC_E_DISCONNECTED; }

#define KV_RESULTS_WINDOW_MEMBERS \
  KV_RESULTS_FORWARD(get_Height, (std::int32_t* v), (v)) \
  KV_RESULTS_FORWARD(put_Height, (std::int32_t v), (v)) \
  KV_RESULTS_FORWARD(get_Width, (std::int32_t* v), (v)) \
  KV_RESULTS_FORWARD(put_Width, (std::int32_t v), (v)) \
  KV_RESULTS_FORWARD(get_Left, (std::int32_t* v), (v)) \
  KV_RESULTS_FORWARD(put_Left, (std::int32_t v), (v)) \
  KV_RESULTS_FORWARD(get_Top, (std::int32_t* v), (v)) \
  KV_RESULTS_FORWARD(put_Top, (std::int32_t v), (v)) \
  KV_RESULTS_FORWARD(get_Visible, (VariantBool* v), (v)) \
  KV_RESULTS_FORWARD(put_Visible, (VariantBool v), (v)) \
  KV_RESULTS_FORWARD(get_WindowState, (std::int32_t* v), (v)) \
  KV_RESULTS_FORWARD(put_WindowState, (std::int32_t v), (v)) \
  KV_RESULTS_FORWARD(get_Application, (IApplication** v), (v)) \
  KV_RESULTS_FORWARD(get_Caption, (kv::com::BString* v), (v)) \
  KV_RESULTS_FORWARD(put_Caption, (const kv::com::BString& v), (v)) \
  KV_RESULTS_FORWARD(PrintOut, (), ()) \
  KV_RESULTS_FORWARD(PrintPreview, (), ()) \
  KV_RESULTS_FORWARD(get_Document, (IDocument** v), (v)) \
  KV_RESULTS_FORWARD(get_ClientRect, (Rectangle** v), (v)) \
  KV_RESULTS_FORWARD(put_ClientRect, (Rectangle* v), (v)) \
  /* A results window never saves its document. */ \
  HRESULT Close(VariantBool, const kv::com::BString& fileName) override { \
    return Live() ? window->Close(kv::com::VARIANT_FALSE, fileName) : kv::com::RPC_E_DISCONNECTED; \
  }
