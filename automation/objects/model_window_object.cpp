/*
 * Makes the automation object for a model frame's window. Plain Window members are forwarded to an
 * inner window object, while zoom, layers and picked points look up the frame's 2D view on each
 * call and act on it through installed services. Points are converted between the client's units
 * and metres on the way in and out. SetModelWindowServices has to run first; until then the view
 * members return S_FALSE.
 */
#include "automation/objects/model_window_object.h"

#include <cmath>
#include <numbers>

#include "automation/errors/automation_errors.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "automation/objects/window_services.h"
#include "common/geometry_helpers.h"
#include "model/document/model_doc.h"
#include "platform/doc/view.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VariantBool;

namespace {

// Constructed on first use, so it does not depend on the order of static initialization. Its
// functions start empty, which is why callers test them before calling.
ModelWindowServices& Services() {
  static ModelWindowServices services;
  return services;
}

/// An index of the LayerVisible members outside 0 to 3.
constexpr std::int32_t kBadLayerIndex = 10013;

/// The length unit's factor and the polar flag of the view's model.
struct ModelUnits {
  double factor = 1;
  bool polar = false;
};
// Without a view, a model or its settings the defaults remain, and coordinates pass through
// unchanged as Cartesian metres.
ModelUnits UnitsOf(kv::doc::View* view) {
  ModelUnits units;
  auto* doc = view ? dynamic_cast<ModelSpace::CModelDocBase*>(view->GetDocument()) : nullptr;
  if (const ModelSpace::CoordinateFormat* format = doc ? doc->GetModelSettings() : nullptr) {
    units.factor = ModelSpace::LengthUnitFactor(format->lengthUnit);
    units.polar = format->polar;
  }
  return units;
}

/// A client's point in the model's units (radius and angle in degrees in a polar model), in
/// metres; false without a readable point.
bool PointFromAutomation(kv::com::IDispatch* object, const ModelUnits& units, double* x, double* y) {
  // A null object is a point the client left out. The outputs are written only on success, so the
  // caller's values survive a failure.
  if (!object) return false;
  kv::com::ComPtr<Point> point;
  if (kv::com::Failed(object->QueryInterface(Point::iid, reinterpret_cast<void**>(point.Put()))) || !point) return false;
  double a = 0, b = 0;
  if (!ReadPoint(point.Get(), &a, &b)) return false;
  // Only the radius is a length, so the polar form is resolved before the unit factor is applied.
  // With a factor of 0.001, radius 2 at 90 degrees becomes x 0 and y 0.002 metres. The radius is
  // saved because a is overwritten before b is computed.
  if (units.polar) {
    const double r = a;
    a = r * kv::common::CosDeg(b);
    b = r * kv::common::SinDeg(b);
  }
  *x = a * units.factor;
  *y = b * units.factor;
  return true;
}

/// A point in metres as the client sees it, a new Point object.
HRESULT MakeAutomationPoint(double x, double y, const ModelUnits& units, Point** out) {
  x /= units.factor;
  y /= units.factor;
  // The reverse of PointFromAutomation: 0 and 0.002 metres with a factor of 0.001 give radius 2 at
  // 90 degrees. The origin has no direction and stays 0, 0. Angles come back between -180 and 180,
  // so a point entered at 270 degrees reads as -90.
  if (units.polar && (x != 0 || y != 0)) {
    const double r = std::hypot(x, y);
    y = std::atan2(y, x) * 180 / std::numbers::pi;
    x = r;
  }
  return CoPoint::Make(x, y, out);
}

// One object per MakeModelWindow call. It has to carry both a frame and an inner window before a
// client gets it.
class CoModelWindow final : public kv::com::Object<CoModelWindow, ModelWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {ModelWindow::iid, Window::iid};

  // Not owned and may be destroyed while a client still holds this object, so it is tested with
  // IsLiveFrame before use.
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's plain window object, which the Window members go to

// Forwards a member with its arguments and returns the inner object's result. The window pointer
// is not tested because MakeModelWindow never hands out an object without one.
#define KV_MODEL_FORWARD(Method, Params, Args) \
  HRESULT Method Params override { return window->Method Args; }
  KV_MODEL_FORWARD(get_Height, (std::int32_t* v), (v))
  KV_MODEL_FORWARD(put_Height, (std::int32_t v), (v))
  KV_MODEL_FORWARD(get_Width, (std::int32_t* v), (v))
  KV_MODEL_FORWARD(put_Width, (std::int32_t v), (v))
  KV_MODEL_FORWARD(get_Left, (std::int32_t* v), (v))
  KV_MODEL_FORWARD(put_Left, (std::int32_t v), (v))
  KV_MODEL_FORWARD(get_Top, (std::int32_t* v), (v))
  KV_MODEL_FORWARD(put_Top, (std::int32_t v), (v))
  KV_MODEL_FORWARD(get_Visible, (VariantBool* v), (v))
  KV_MODEL_FORWARD(put_Visible, (VariantBool v), (v))
  KV_MODEL_FORWARD(get_WindowState, (std::int32_t* v), (v))
  KV_MODEL_FORWARD(put_WindowState, (std::int32_t v), (v))
  KV_MODEL_FORWARD(get_Application, (IApplication** v), (v))
  KV_MODEL_FORWARD(get_Caption, (kv::com::BString* v), (v))
  KV_MODEL_FORWARD(put_Caption, (const kv::com::BString& v), (v))
  KV_MODEL_FORWARD(Close, (VariantBool save, const kv::com::BString& name), (save, name))
  KV_MODEL_FORWARD(PrintOut, (), ())
  KV_MODEL_FORWARD(PrintPreview, (), ())
  KV_MODEL_FORWARD(CopyToClipboard, (), ())
  KV_MODEL_FORWARD(get_Document, (IDocument** v), (v))
  KV_MODEL_FORWARD(get_ClientRect, (Rectangle** v), (v))
  KV_MODEL_FORWARD(put_ClientRect, (Rectangle* v), (v))
  KV_MODEL_FORWARD(CopyToClipboardSized, (std::int32_t w, std::int32_t h, std::int32_t f), (w, h, f))
#undef KV_MODEL_FORWARD
  HRESULT get_WindowType(std::int32_t* type) override {
    if (!type) return E_POINTER;
    // Answered here instead of being forwarded, so it needs its own test for a frame that is gone.
    if (!IsLiveFrame(frame)) return kv::com::RPC_E_DISCONNECTED;
    *type = 1;
    return S_OK;
  }

  HRESULT Zoom(kv::com::IDispatch* from, kv::com::IDispatch* to) override {
    kv::doc::View* view = View2d();
    if (!view || !Services().zoom) return S_FALSE;
    const ModelUnits units = UnitsOf(view);
    double r[4] = {0, 0, 0, 0};
    const bool first = PointFromAutomation(from, units, &r[0], &r[1]);
    const bool second = PointFromAutomation(to, units, &r[2], &r[3]);
    // With neither point readable the null rectangle asks for the model's extents.
    if (!first && !second) {
      Services().zoom(view, nullptr);
      return S_OK;
    }
    // One point serves as both corners.
    if (!first) r[0] = r[2], r[1] = r[3];
    // A single point 3, 4 gives the rectangle 3, 4, 3, 4. At most one of these two copies runs,
    // since the case without points has already returned.
    if (!second) r[2] = r[0], r[3] = r[1];
    Services().zoom(view, r);
    return S_OK;
  }
  HRESULT get_LayerVisible(std::int32_t index, VariantBool* visible) override {
    if (visible) *visible = kv::com::VARIANT_FALSE;
    kv::doc::View* view = View2d();
    if (!view || !Services().layerVisible) return S_FALSE;
    // Guards the array subscript below; index 1, for example, selects view layer 5. The view is
    // tested earlier, so a bad index on a 3D view gives S_FALSE, not this error.
    if (index < 0 || index > 3) return ReportAutomationError(kBadLayerIndex, ModelWindow::iid);
    if (!visible) return E_POINTER;
    *visible = Services().layerVisible(view, kModelWindowLayers[index]) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_LayerVisible(std::int32_t index, VariantBool visible) override {
    kv::doc::View* view = View2d();
    if (!view || !Services().layerVisible || !Services().toggleLayer) return S_FALSE;
    if (index < 0 || index > 3) return ReportAutomationError(kBadLayerIndex, ModelWindow::iid);
    const int layer = kModelWindowLayers[index];
    // The service can only toggle, so the present state is compared first; setting the same value
    // twice neither flips the layer back nor repaints. Any nonzero value means visible, as
    // VARIANT_TRUE is -1.
    if (Services().layerVisible(view, layer) != (visible != 0)) Services().toggleLayer(view, layer);
    return S_OK;
  }
  HRESULT PickPoint(VariantBool snap, Point** point, std::int32_t* state, VariantBool* success) override {
    return PickOne(0, snap, point, state, success);
  }
  HRESULT PickPointMode3(VariantBool snap, Point** point, std::int32_t* state, VariantBool* success) override {
    return PickOne(3, snap, point, state, success);
  }
  HRESULT PickTwoPoints(VariantBool snap, Point** first, Point** second, std::int32_t* state,
                        VariantBool* success) override {
    // Cleared before any return, so a client that ignores the result does not find old pointers or
    // a stale success.
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    if (success) *success = kv::com::VARIANT_FALSE;
    kv::doc::View* view = View2d();
    if (!view || !Services().pick) return S_FALSE;
    if (!success) return E_POINTER;
    if (!first || !second) return E_POINTER;
    // Room for two points, because kind 1 writes four values.
    double xy[4] = {0, 0, 0, 0};
    std::int32_t pickState = 0;
    Services().pick(view, 1, snap != 0, xy, &pickState);
    // The state is optional. The snap bit follows the client's request: a pick state of 2 becomes
    // 0x1002 with snapping and stays 2 without.
    if (state) *state = pickState | (snap ? kSnappedPick : 0);
    const ModelUnits units = UnitsOf(view);
    const HRESULT one = MakeAutomationPoint(xy[0], xy[1], units, first);
    // The second point decides the outcome.
    const HRESULT two = MakeAutomationPoint(xy[2], xy[3], units, second);
    (void)one;
    *success = two == S_OK ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return two;
  }

private:
  kv::doc::View* View2d() const {
    // Liveness is tested first, so the service is never given a frame that has been destroyed.
    return IsLiveFrame(frame) && Services().view2d ? Services().view2d(frame) : nullptr;
  }
  // Common body of the single-point picks, which differ only in the kind passed to the service.
  // The view is tested before the pointers, so without a 2D view even null pointers give S_FALSE.
  HRESULT PickOne(int kind, VariantBool snap, Point** point, std::int32_t* state, VariantBool* success) {
    if (point) *point = nullptr;
    if (success) *success = kv::com::VARIANT_FALSE;
    kv::doc::View* view = View2d();
    if (!view || !Services().pick) return S_FALSE;
    if (!success || !point) return E_POINTER;
    double xy[4] = {0, 0, 0, 0};
    std::int32_t pickState = 0;
    Services().pick(view, kind, snap != 0, xy, &pickState);
    if (state) *state = pickState | (snap ? kSnappedPick : 0);
    // The pick arrives in metres and leaves in the units the model has at this moment.
    const HRESULT hr = MakeAutomationPoint(xy[0], xy[1], UnitsOf(view), point);
    *success = hr == S_OK ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return hr;
  }
};

}  // namespace

// Replaces the whole set at once; a function left empty in the new set disables the members that
// need it.
void SetModelWindowServices(ModelWindowServices services) { Services() = std::move(services); }

HRESULT MakeModelWindow(kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoModelWindow* object = CoModelWindow::MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  object->frame = frame;
  // The forwarded members rely on the inner window, so an object without one is destroyed here.
  // The caller sees E_OUTOFMEMORY whatever the cause.
  if (kv::com::Failed(CoWindow::MakePlain(frame, object->window.Put())) || !object->window) {
    CoModelWindow::DestroyUnreferenced(object);
    return kv::com::E_OUTOFMEMORY;
  }
  // Takes the first reference for the caller. On failure nothing else refers to the object, so it
  // is destroyed directly.
  const HRESULT hr = object->QueryInterface(Window::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    *out = nullptr;
    CoModelWindow::DestroyUnreferenced(object);
  }
  return hr;
}

}  // namespace Autoplex
