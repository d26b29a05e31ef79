/*
 * Lets an automation client read and edit a copy of a field view's picture settings.
 * MakeFieldPicture fills a CoFieldPicture with two sets taken from the view services, the current
 * settings and the automatic ones. The property methods change the current set alone and use the
 * automatic set as a source of fallback values. Nothing reaches the view until ApplyFieldPicture
 * passes the current set back through the same services.
 */
#include "automation/results/field_picture.h"

#include <cmath>

#include "automation/errors/automation_errors.h"
#include "automation/objects/result_values.h"
#include "automation/results/field_window.h"
#include "common/geometry_helpers.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"
#include "post/values/picture_settings.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VariantBool;

namespace {

constexpr std::int32_t kErrorLimitIndex = 10024, kErrorFewColours = 34029;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kAutomatic = 3.402823466e38;
// The layers of the general field view's settings.
constexpr int kColourMap = 0x1, kIsolines = 0x2, kVectors = 0x4, kMesh = 0x8;

VariantBool Bool(bool on) { return on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

bool IsAutomatic(double value) { return std::isnan(value) || value == kAutomatic; }

// Layer visibility lives in the bits of settings.displayFlags, so switching a layer on or off
// leaves its other settings alone. Properties this picture has no setting for read as a constant,
// and their setters return S_OK without storing anything.
class CoFieldPicture final : public kv::com::Object<CoFieldPicture, FieldPicture, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldPicture::iid};

  std::shared_ptr<GeneralLink> link;
  // A plain pointer that this object does not own; it is only passed on to FieldWindowOfView.
  kv::doc::View* view = nullptr;
  kv::post::values::PictureSettings settings = kv::post::values::PictureSettings::General();
  // Read as a fallback and never changed by the property methods.
  kv::post::values::PictureSettings automatic = kv::post::values::PictureSettings::General();
  double phase[2] = {1, 0};  ///< cosine and sine of the phase angle, kept in the object alone

  HRESULT get_FieldWindow(FieldWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    return FieldWindowOfView(link, view, window);
  }
  HRESULT get_ColorMapQuantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = settings.displayFlags & kColourMap ? AutomationIdFromQuantity(settings.colourQuantity) : -1;
    return S_OK;
  }
  HRESULT put_ColorMapQuantity(std::int32_t id) override {
    if (id == -1) {
      // Only the layer bit is cleared. colourQuantity keeps its value, so get_Limit and put_Limit
      // still address the same quantity while the layer is off.
      settings.displayFlags &= ~kColourMap;
      return S_OK;
    }
    const std::int32_t q = QuantityFromAutomationId(id);
    // A quantity the colour map has no limits for would be drawn from nothing.
    if (q < 0 || static_cast<std::size_t>(q) >= settings.range.size()) return kv::com::E_INVALIDARG;
    // Both writes come after the range check, so a rejected id leaves the layer and the quantity
    // as they were.
    settings.displayFlags |= kColourMap;
    settings.colourQuantity = q;
    return S_OK;
  }
  HRESULT get_VectorQuantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    // The settings hold a vector kind, not a quantity, so the document translates it first. If the
    // document has gone, quantity index 0 is converted instead.
    if (settings.displayFlags & kVectors)
      *id = AutomationIdFromQuantity(link->doc ? link->doc->VectorQuantityIndex(settings.vectorKind) : 0);
    return S_OK;
  }
  HRESULT put_VectorQuantity(std::int32_t id) override {
    if (id == -1) {
      settings.displayFlags &= ~kVectors;
      return S_OK;
    }
    settings.displayFlags |= kVectors;
    // Several ids share one vector kind: 14 gives kind 0, while 4 gives kind 1. No id is refused
    // here, and the id read back comes from the kind, so it can differ from the one set.
    settings.vectorKind = id == 1 || id == 2 || id == 3 || id == 14 || id == 15 ? 0 : 1;
    return S_OK;
  }
  HRESULT get_SecondaryQuantity(std::int32_t* id) override { return Fixed(id, std::int32_t{-1}); }
  HRESULT put_SecondaryQuantity(std::int32_t) override { return S_OK; }
  HRESULT get_IsolinesVisible(VariantBool* v) override { return GetFlag(kIsolines, v); }
  HRESULT put_IsolinesVisible(VariantBool v) override { return PutFlag(kIsolines, v); }
  HRESULT get_MeshVisible(VariantBool* v) override { return GetFlag(kMesh, v); }
  HRESULT put_MeshVisible(VariantBool v) override { return PutFlag(kMesh, v); }
  HRESULT get_DeformedShapeVisible(VariantBool* v) override { return Fixed(v, kv::com::VARIANT_FALSE); }
  HRESULT put_DeformedShapeVisible(VariantBool) override { return S_OK; }
  HRESULT get_DeformedEdgesVisible(VariantBool* v) override { return Fixed(v, kv::com::VARIANT_FALSE); }
  HRESULT put_DeformedEdgesVisible(VariantBool) override { return S_OK; }
  HRESULT get_QuadratureIsolinesVisible(VariantBool* v) override { return Fixed(v, kv::com::VARIANT_FALSE); }
  HRESULT put_QuadratureIsolinesVisible(VariantBool) override { return S_OK; }
  HRESULT get_QuadratureVectorsVisible(VariantBool* v) override { return Fixed(v, kv::com::VARIANT_FALSE); }
  HRESULT put_QuadratureVectorsVisible(VariantBool) override { return S_OK; }

  HRESULT get_VectorGridStep(double* step) override { return Fixed(step, double(settings.gridStep)); }
  HRESULT put_VectorGridStep(double step) override {
    // An automatic request copies the view's automatic step. Otherwise the sign is dropped, so
    // -0.5 is stored as 0.5.
    settings.gridStep = IsAutomatic(step) ? automatic.gridStep : static_cast<float>(std::fabs(step));
    return S_OK;
  }
  HRESULT get_IsolineStep(double* step) override { return Fixed(step, double(settings.isolineStep)); }
  HRESULT put_IsolineStep(double step) override {
    settings.isolineStep = IsAutomatic(step) ? automatic.isolineStep : static_cast<float>(std::fabs(step));
    return S_OK;
  }
  HRESULT get_VectorScale(double* scale) override {
    // There is one scale per vector kind, so changing VectorQuantity can change which scale this
    // property reads and writes. A kind without a scale reads as 0.
    float* at = VectorScaleOf(settings);
    return Fixed(scale, at ? double(*at) : 0.0);
  }
  HRESULT put_VectorScale(double scale) override {
    float* at = VectorScaleOf(settings);
    float* fallback = VectorScaleOf(automatic);
    // With no scale for the current kind the value is ignored and the call still succeeds.
    if (!at) return S_OK;
    *at = IsAutomatic(scale) ? (fallback ? *fallback : 0.0f) : static_cast<float>(std::fabs(scale));
    return S_OK;
  }
  HRESULT get_SecondaryScale(double* scale) override { return Fixed(scale, 0.0); }
  HRESULT put_SecondaryScale(double) override { return S_OK; }
  HRESULT get_Limit(std::int32_t index, double* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    // The limits belong to the current colour quantity, so a client should set ColorMapQuantity
    // first and the limits after it. The same error is returned for an index other than 0 or 1 and
    // for a quantity without a range.
    float* at = LimitOf(settings, index);
    if (!at) return ReportAutomationError(kErrorLimitIndex, FieldPicture::iid);
    *value = *at;
    return S_OK;
  }
  HRESULT put_Limit(std::int32_t index, double value) override {
    float* at = LimitOf(settings, index);
    if (!at) return ReportAutomationError(kErrorLimitIndex, FieldPicture::iid);
    // The automatic limit is looked up for the same quantity and index. Unlike the steps and
    // scales, a limit keeps its sign, since a field value may be negative.
    const float* fallback = LimitOf(automatic, index);
    *at = IsAutomatic(value) ? (fallback ? *fallback : 0.0f) : static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_IntervalCount(std::int32_t* count) override { return Fixed(count, std::int32_t{settings.colourCount}); }
  HRESULT put_IntervalCount(std::int32_t count) override {
    // The smallest accepted count is 3; a refused count leaves the old one in place.
    if (count <= 2) return ReportAutomationError(kErrorFewColours, FieldPicture::iid);
    settings.colourCount = count;
    return S_OK;
  }
  HRESULT get_DeformationScale(double* scale) override { return Fixed(scale, 0.0); }
  HRESULT put_DeformationScale(double) override { return S_OK; }
  HRESULT get_ColorMapComponent(std::int32_t* component) override { return Fixed(component, std::int32_t{0}); }
  HRESULT put_ColorMapComponent(std::int32_t) override { return S_OK; }
  HRESULT get_Phase(double* degrees) override {
    // atan2 gives an angle from -180 to 180 degrees, so a phase set as 270 reads back as about
    // -90. The pair (0, 0) has no angle and reads as 0.
    return Fixed(degrees, phase[0] == 0 && phase[1] == 0 ? 0.0 : std::atan2(phase[1], phase[0]) * kDegreesPerRadian);
  }
  HRESULT put_Phase(double degrees) override {
    phase[0] = kv::common::CosDeg(degrees);
    phase[1] = kv::common::SinDeg(degrees);
    return S_OK;
  }

private:
  // T is deduced from both arguments, so the value must have exactly the type of the output. That
  // is why callers write double(...) or std::int32_t{0}.
  template <class T>
  static HRESULT Fixed(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT GetFlag(int bit, VariantBool* on) const {
    if (!on) return E_POINTER;
    *on = Bool(settings.displayFlags & bit);
    return S_OK;
  }
  HRESULT PutFlag(int bit, VariantBool on) {
    // Any nonzero value switches the layer on, not just VARIANT_TRUE; the bits of the other layers
    // are untouched.
    if (on != 0) settings.displayFlags |= bit;
    else settings.displayFlags &= ~bit;
    return S_OK;
  }
  // The slot is always chosen by this object's own vectorKind, while s only says which set to
  // point into. Passing automatic therefore gives the fallback for the very scale that settings
  // would give. The result is null when s has no such slot, so callers must test it.
  float* VectorScaleOf(kv::post::values::PictureSettings& s) const {
    const std::size_t k = static_cast<std::size_t>(settings.vectorKind);
    return settings.vectorKind >= 0 && k < s.vectorScale.size() ? &s.vectorScale[k] : nullptr;
  }
  // Works like VectorScaleOf: the quantity comes from settings even when s is the automatic set,
  // which keeps a limit and its fallback paired.
  float* LimitOf(kv::post::values::PictureSettings& s, std::int32_t index) const {
    const std::size_t q = static_cast<std::size_t>(settings.colourQuantity);
    if (index != 0 && index != 1) return nullptr;
    return settings.colourQuantity >= 0 && q < s.range.size() ? &s.range[q][static_cast<std::size_t>(index)] : nullptr;
  }
};

}  // namespace

HRESULT MakeFieldPicture(const std::shared_ptr<GeneralLink>& link, kv::doc::View* view, FieldPicture** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const FieldViewServices& services = GetFieldViewServices();
  // The view functions are reached through this table, and either entry may be unset; without both
  // of them no picture can be filled.
  if (!services.settings || !services.autoSettings) return S_FALSE;
  CoFieldPicture* made = CoFieldPicture::MakeUnreferenced();
  if (!made) return S_FALSE;
  made->link = link;
  made->view = view;
  made->settings = services.settings(view);
  made->automatic = services.autoSettings(view);
  if (kv::com::Failed(made->QueryInterface(FieldPicture::iid, reinterpret_cast<void**>(out)))) {
    // The object still has no reference after a failed QueryInterface, so no Release would ever
    // free it.
    CoFieldPicture::DestroyUnreferenced(made);
    return S_FALSE;
  }
  return S_OK;
}

HRESULT ApplyFieldPicture(kv::doc::View* view, FieldPicture* picture) {
  if (!picture) return E_POINTER;
  // Only a picture of this process is one of ours (its data are read directly).
  auto* own = dynamic_cast<CoFieldPicture*>(picture);
  if (!own) return kv::com::E_INVALIDARG;
  const FieldViewServices& services = GetFieldViewServices();
  if (!services.applySettings) return kv::com::E_NOTIMPL;
  // Only the edited set is handed over; the automatic values and the phase stay behind in the
  // picture.
  services.applySettings(view, own->settings);
  return S_OK;
}

}  // namespace Autoplex
