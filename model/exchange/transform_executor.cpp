/*
 * Turns a move, rotate, scale or mirror request into one transform of the selection and applies it
 * as a single undo step. MoveSelection converts the input to metres and degrees, opens the
 * operation, lets TransformSelection do the work and closes the operation whether or not the
 * transform stood. The string that MoveSelectionInPlace returns decides the outcome: empty means
 * accepted, anything else a refusal. Views are refreshed either way.
 */
#include "model/exchange/transform_executor.h"

#include <cmath>
#include <memory>
#include <string>

#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/move_in_place.h"
#include "platform/base/res/message_box.h"
#include "common/resource_texts.h"
#include "res/kelvane.h"

namespace ModelSpace {

namespace {

/// Sine and cosine of degrees, exact at multiples of 90.
void SinCosDeg(double degrees, double& s, double& c) {
  // fmod keeps the sign of its first argument, so -90 stays -90 here and is lifted to 270, which
  // then gives exactly s = -1, c = 0.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0) { s = 0; c = 1; }
  else if (r == 90) { s = 1; c = 0; }
  else if (r == 180) { s = 0; c = -1; }
  else if (r == 270) { s = -1; c = 0; }
  else {
    s = std::sin(r * 3.14159265358979323846 / 180);
    c = std::cos(r * 3.14159265358979323846 / 180);
  }
}

TransformSpec Turned(std::int32_t kind, float cx, float cy, double degrees) {
  TransformSpec t;
  t.kind = kind;
  t.centreX = cx;
  t.centreY = cy;
  t.angle = degrees;
  SinCosDeg(degrees, t.sine, t.cosine);
  return t;
}

// A scale by zero would collapse the selection onto its centre and could not be reversed, so it is
// refused before any geometry moves.
bool Sound(const TransformSpec& s) {
  const bool finite = std::isfinite(s.vectorX) && std::isfinite(s.vectorY) && std::isfinite(s.centreX) &&
                      std::isfinite(s.centreY) && std::isfinite(s.angle) && std::isfinite(s.factor) &&
                      std::isfinite(s.sine) && std::isfinite(s.cosine);
  return finite && s.kind >= 0 && s.kind <= 3 && (s.kind != 2 || s.factor != 0);
}

}  // namespace

TransformSpec TransformSpec::Move(float dx, float dy) {
  TransformSpec t;
  t.vectorX = dx;
  t.vectorY = dy;
  return t;
}
TransformSpec TransformSpec::Rotate(float cx, float cy, double degrees) { return Turned(1, cx, cy, degrees); }
TransformSpec TransformSpec::Mirror(float cx, float cy, double degrees) { return Turned(3, cx, cy, degrees); }
TransformSpec TransformSpec::Scale(float cx, float cy, double factor) {
  TransformSpec t;
  t.kind = 2;
  t.centreX = cx;
  t.centreY = cy;
  t.factor = factor;
  return t;
}

// Needs an operation already open on the document, as MoveSelection arranges.
bool TransformSelection(CModelDocImpl& doc, const TransformSpec& spec, const SelectionContext& context) {
  std::string refused;
  if (!Sound(spec)) {
    refused = "transform";
  } else {
    CopyTransform t;
    t.kind = spec.kind;
    t.vx = spec.vectorX;
    t.vy = spec.vectorY;
    t.centreX = spec.centreX;
    t.centreY = spec.centreY;
    t.angle = spec.angle;
    t.scale = spec.factor;
    t.sin = spec.sine;
    t.cos = spec.cosine;
    refused = MoveSelectionInPlace(doc, t, context);
  }
  if (refused.empty()) {
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, 0);
    return true;
  }
  if (context.isView) {
    kv::common::LoadResString(kv::res::kelvane::IDS_MOVE_REFUSED);
    kv::base::MessageBoxRes(kv::res::kelvane::IDS_MOVE_REFUSED, kv::base::Buttons::Ok, kv::base::Icon::Warning);
  } else {
    DeselectAll(doc, context);
  }
  doc.UpdateAllViews(nullptr, 0);
  return false;
}

// The unit factor applies to the point alone. With a factor of 0.01, x = 250 becomes 2.5 m; a
// rotation of 1.5708 radians becomes about 90 degrees, while a scale factor passes unchanged.
TransformSpec MakeTransformSpec(const CModelDocImpl& doc, int kind, V2D<float> point, double value) {
  const double unit = doc.UnitFactor();
  const float x = static_cast<float>(point.x * unit), y = static_cast<float>(point.y * unit);
  TransformSpec spec;
  switch (kind) {
    case 0: spec = TransformSpec::Move(x, y); break;
    case 1: spec = TransformSpec::Rotate(x, y, value * 57.29577951308232); break;
    case 2: spec = TransformSpec::Scale(x, y, value); break;
    case 3: spec = TransformSpec::Mirror(x, y, value * 57.29577951308232); break;
    default: spec.kind = kind; break;
  }
  return spec;
}

bool MoveSelection(CModelDocImpl& doc, int kind, V2D<float> point, double value, const SelectionContext& context) {
  const TransformSpec spec = MakeTransformSpec(doc, kind, point, value);
  doc.DoOperation(std::make_unique<MoveOperation>(), context);
  // A refusal comes back as false, so EndOperation still runs and the operation is not left open.
  const bool done = TransformSelection(doc, spec, context);
  doc.EndOperation();
  return done;
}

}  // namespace ModelSpace
