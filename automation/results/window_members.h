#pragma once
// The Window members every results window object passes on to its frame's own window object
// while the window lives (`Live()`, member `window`); a window gone answers RPC_E_DISCONNECTED.
// Used inside the class of each window object. Also the pieces the window objects and their
// pictures share: making an object, reading a corner, a picture's axes flags.

#include <cstdint>

#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"

namespace Autoplex {

/// The axes flags of a plot picture: grid and markers.
inline constexpr std::uint32_t kPictureGrid = 0x1, kPictureMarkers = 0x10;

inline HRESULT GetPictureFlag(std::uint32_t flags, std::uint32_t bit, kv::com::VariantBool* on) {
  if (!on) return kv::com::E_POINTER;
  *on = (flags & bit) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return kv::com::S_OK;
}

inline HRESULT PutPictureFlag(std::uint32_t& flags, std::uint32_t bit, kv::com::VariantBool on) {
  if (on != 0) flags |= bit;
  else flags &= ~bit;
  return kv::com::S_OK;
}

/// The coordinates of a corner given to a zoom: false unless the object answers Point.
inline bool ReadCorner(Point* given, double xy[2]) {
  if (!given) return false;
  kv::com::ComPtr<Point> point;
  if (kv::com::Failed(given->QueryInterface(Point::iid, reinterpret_cast<void**>(point.Put()))) || !point)
    return false;
  return ReadPoint(given, &xy[0], &xy[1]);
}

/// Hands out a window object just made (taking over its reference) as Window; S_FALSE when
/// `made` is null or does not answer Window.
inline HRESULT HandOutAsWindow(kv::com::IUnknown* made, Window** out) {
  if (!made) return kv::com::S_FALSE;
  const HRESULT typed = made->QueryInterface(Window::iid, reinterpret_cast<void**>(out));
  made->Release();
  return kv::com::Failed(typed) ? kv::com::S_FALSE : kv::com::S_OK;
}

/// Makes an object of class `Co`, set up by `fill`, and hands out its `Iface`; S_FALSE with
/// nothing handed out when it cannot be made.
template <class Co, class Iface, class Fill>
HRESULT MakeObject(Iface** out, Fill&& fill) {
  *out = nullptr;
  Co* made = Co::MakeUnreferenced();
  if (!made) return kv::com::S_FALSE;
  fill(*made);
  if (kv::com::Failed(made->QueryInterface(Iface::iid, reinterpret_cast<void**>(out)))) {
    *out = nullptr;
    Co::DestroyUnreferenced(made);
    return kv::com::S_FALSE;
  }
  return kv::com::S_OK;
}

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

#define KV_RESULTS_WINDOW_TYPE(Type) \
  HRESULT get_WindowType(std::int32_t* type) override { \
    if (!type) return kv::com::E_POINTER; \
    *type = Type; \
    return kv::com::S_OK; \
  }

/// The grid and markers of a plot picture, kept in its member `flags`.
#define KV_RESULTS_PICTURE_AXES_MEMBERS \
  HRESULT get_Markers(VariantBool* shown) override { return GetPictureFlag(flags, kPictureMarkers, shown); } \
  HRESULT put_Markers(VariantBool shown) override { return PutPictureFlag(flags, kPictureMarkers, shown); } \
  HRESULT get_Grid(VariantBool* shown) override { return GetPictureFlag(flags, kPictureGrid, shown); } \
  HRESULT put_Grid(VariantBool shown) override { return PutPictureFlag(flags, kPictureGrid, shown); }

/// The legend of a plot window reached through `Services()` (legendShown, showLegend,
/// copyLegend) for its `frame`; copied only while it is shown.
#define KV_RESULTS_LEGEND_MEMBERS \
  HRESULT get_LegendVisible(VariantBool* visible) override { \
    if (!visible) return kv::com::E_POINTER; \
    *visible = kv::com::VARIANT_FALSE; \
    if (!Live()) return kv::com::RPC_E_DISCONNECTED; \
    *visible = Services().legendShown(frame) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; \
    return kv::com::S_OK; \
  } \
  HRESULT put_LegendVisible(VariantBool visible) override { \
    if (!Live()) return kv::com::RPC_E_DISCONNECTED; \
    if ((visible != 0) != Services().legendShown(frame)) Services().showLegend(frame, visible != 0); \
    return kv::com::S_OK; \
  } \
  HRESULT CopyLegendToClipboard() override { \
    if (!Live()) return kv::com::RPC_E_DISCONNECTED; \
    if (!Services().legendShown(frame)) return kv::com::S_FALSE; \
    Services().copyLegend(frame); \
    return kv::com::S_OK; \
  }

/// A table window has no picture of a size: the sized copy answers S_FALSE; CopyTable is
/// the window's CopyToClipboard.
#define KV_RESULTS_TABLE_COPY_MEMBERS \
  HRESULT CopyToClipboardSized(std::int32_t, std::int32_t, std::int32_t) override { \
    return Live() ? kv::com::S_FALSE : kv::com::RPC_E_DISCONNECTED; \
  } \
  HRESULT CopyTable() override { return CopyToClipboard(); }
