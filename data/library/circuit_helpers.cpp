#include "data/library/circuit_helpers.h"

#include <cmath>
#include <utility>

#include "data/library/data_labels.h"
#include "platform/base/services/key_state.h"

namespace {

float SnapCoordinate(float v, std::int32_t step) {
  const std::int32_t n = static_cast<std::int32_t>(v);
  const double reciprocal = 1.0 / step;
  const double k = std::floor(n * reciprocal + 0.5);
  return static_cast<float>(static_cast<std::int32_t>(k) * step);
}

void Turn(std::int32_t& x, std::int32_t& y, CircTurn t, std::int32_t cx, std::int32_t cy) {
  const std::int32_t dx = x - cx, dy = y - cy;
  x = cx + t.c * dx - t.s * dy;
  y = cy + t.s * dx + t.c * dy;
}

}  // namespace

CircPointF& CircuitGrid::Snap(CircPointF& out, const CircPointF& in) const {
  out.x = SnapCoordinate(in.x, step);
  out.y = SnapCoordinate(in.y, step);
  return out;
}

std::int32_t GetModifierKeyFlags() {
  using kv::base::Key;
  using kv::base::KeyState;
  std::int32_t flags = 0;
  if (KeyState::IsDown(Key::Alt)) flags |= kModifierAlt;
  if (KeyState::IsDown(Key::Control)) flags |= kModifierCtrl;
  if (KeyState::IsDown(Key::Shift)) flags |= kModifierShift;
  return flags;
}

void RotatePointAbout(CircPoint& p, CircTurn turn, CircPoint centre) {
  Turn(p.x, p.y, turn, centre.x, centre.y);
}

void RotateRectAbout(CircRect& r, CircTurn turn, CircPoint centre) {
  Turn(r.left, r.top, turn, centre.x, centre.y);
  Turn(r.right, r.bottom, turn, centre.x, centre.y);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

void TurnVector(CircPoint& v, CircTurn turn) { Turn(v.x, v.y, turn, 0, 0); }

void TurnVector(CircTurn& o, CircTurn turn) { Turn(o.c, o.s, turn, 0, 0); }

std::shared_ptr<LabelData> FindBlockLabel(std::shared_ptr<DataLabels> labels, const char* name) {
  if (!labels) return nullptr;
  LabelData* record = labels->GetList(0).Find(name);
  if (!record) return nullptr;
  return std::shared_ptr<LabelData>(std::move(labels), record);
}
