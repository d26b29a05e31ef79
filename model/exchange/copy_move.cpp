/*
 * Turns the values entered for a copy or move into a transform and applies it to the selection.
 * StartCopyMove fills the data from the remembered transform, AcceptCopyMove converts entries that
 * have passed the two checks and remembers the result, and RunCopyMove then works from the data
 * alone. The remembered transforms are static, so the documents of one process share them.
 */
#include "model/exchange/copy_move.h"

#include <cmath>
#include <memory>

#include "common/geometry_helpers.h"
#include "model/document/edit_operations.h"
#include "model/edit/copy_operator.h"

namespace ModelSpace {

namespace {
constexpr double kDegree = 57.29577951308232;
}

TransformSpec& RememberedTransform(std::int32_t mode) {
  static TransformSpec copy, move;
  return mode == kMoveMode ? move : copy;
}

CopyMoveData StartCopyMove(const CModelDocImpl& doc, std::int32_t mode) {
  CopyMoveData data;
  data.mode = mode == kMoveMode ? kMoveMode : kCopyMode;
  data.hiddenKind = data.mode == kMoveMode ? 3 : 2;
  data.spec = RememberedTransform(data.mode);
  data.count = 1;
  data.settings = *doc.GetModelSettings();
  return data;
}

// The unit is divided out before the polar step, so the radius comes out in the shown unit. With a
// factor of 0.01, (0, -0.05) becomes (0, -5) and in a polar model (5, -90).
V2D<double> ToDisplayPoint(double x, double y, const CopyMoveData& data) {
  const double f = LengthUnitFactor(data.settings.lengthUnit);
  x /= f;
  y /= f;
  if (data.settings.polar && (x != 0 || y != 0)) return {std::hypot(x, y), std::atan2(y, x) * kDegree};
  return {x, y};
}

V2D<double> ToModelPoint(double first, double second, const CopyMoveData& data) {
  double x = first, y = second;
  if (data.settings.polar) {
    x = first * kv::common::CosDeg(second);
    y = first * kv::common::SinDeg(second);
  }
  const double f = LengthUnitFactor(data.settings.lengthUnit);
  return {x * f, y * f};
}

unsigned CheckScaleFactor(double factor) { return std::isfinite(factor) && factor > 0 ? 0 : 30021; }

unsigned CheckCopyCount(double count) {
  return std::isfinite(count) && count >= 1 && count <= 1e6 && std::floor(count) == count ? 0 : 30022;
}

bool AcceptCopyMove(CopyMoveData& data, const CopyMoveEntries& e) {
  const std::int32_t kind = e.kind;
  data.count = (kind == 3 || data.mode == kMoveMode) ? 1 : static_cast<std::int32_t>(e.count);
  TransformSpec& s = data.spec;
  s.kind = kind;
  const V2D<double> v = kind == 0 ? ToModelPoint(e.vector[0], e.vector[1], data) : V2D<double>{0, 0};
  const V2D<double> c = kind >= 1 && kind <= 3 ? ToModelPoint(e.centre[0], e.centre[1], data) : V2D<double>{0, 0};
  s.vectorX = static_cast<float>(v.x);
  s.vectorY = static_cast<float>(v.y);
  s.centreX = static_cast<float>(c.x);
  s.centreY = static_cast<float>(c.y);
  s.angle = kind == 3 ? e.mirrorAngle : e.angle;
  s.factor = kind == 2 ? e.factor : 1;
  s.sine = kv::common::SinDeg(s.angle);
  s.cosine = kv::common::CosDeg(s.angle);
  // Remembered before the test below, so a transform that changes nothing, such as a move by (0,
  // 0), is kept too.
  if (kind != 2) RememberedTransform(kCopyMode) = s;
  if (kind != 3) RememberedTransform(kMoveMode) = s;
  switch (kind) {
    case 0: return s.vectorX != 0 || s.vectorY != 0;
    // Exactly 0 counts as no rotation; 360 still passes as a change.
    case 1: return s.angle != 0;
    case 2: return s.factor != 1;
    case 3: return true;
    default: return false;
  }
}

bool RunCopyMove(CModelDocImpl& doc, const CopyMoveData& data, const SelectionContext& context) {
  if (data.mode == kMoveMode) {
    doc.DoOperation(std::make_unique<MoveOperation>(), context);
    const bool done = TransformSelection(doc, data.spec, context);
    // Reached for a refused move as well, so the operation begun above is closed before the result
    // is returned.
    doc.EndOperation();
    return done;
  }
  CopyTransform t;
  t.kind = data.spec.kind;
  t.vx = data.spec.vectorX;
  t.vy = data.spec.vectorY;
  t.centreX = data.spec.centreX;
  t.centreY = data.spec.centreY;
  t.angle = data.spec.angle;
  t.scale = data.spec.factor;
  t.sin = data.spec.sine;
  t.cos = data.spec.cosine;
  doc.DoOperation(std::make_unique<CopyOperation>(), context);
  CopyWithTransform(doc, t, data.spec.kind == 3 ? 1 : data.count, context);
  doc.SetModifiedFlag(true);
  doc.UpdateAllViews(nullptr, 0);
  doc.EndOperation();
  return true;
}

}  // namespace ModelSpace
