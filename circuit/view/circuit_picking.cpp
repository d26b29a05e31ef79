#include "circuit/view/circuit_picking.h"

#include <algorithm>
#include <cmath>

#include "circuit/document/circuit_doc.h"

namespace {
bool Holds(const CircRect& r, CircPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
std::int32_t Trunc(float v) { return static_cast<std::int32_t>(std::trunc(std::clamp(v, -2.0e9f, 2.0e9f))); }
}  // namespace

bool HitDeviceBody(const CCircDevice& device, CircPoint p) {
  const CircPoint a = device.GetTerminal(0), b = device.GetTerminal(1);
  CircRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (a.y == b.y) {
    r.top -= 10;
    r.bottom += 10;
  } else {
    r.left -= 10;
    r.right += 10;
  }
  return Holds({r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, p);
}

std::int32_t HitTestElement(const CCircuitDoc& doc, CircPoint p) {
  for (const auto& e : doc.Elements())
    if (e && e->HitTest(p)) return e->index;
  return -1;
}

std::int32_t HitTestDevice(const CCircuitDoc& doc, CircPoint p) {
  for (const auto& e : doc.Elements())
    if (auto* d = dynamic_cast<const CCircDevice*>(e.get()); d && HitDeviceBody(*d, p)) return d->index;
  return -1;
}

int HitTestWireEnd(const CCircuitDoc& doc, CircPoint p) {
  for (const auto& e : doc.Elements())
    if (e && !e->IsDevice())
      if (const int t = e->HitTerminal(p); t != -1) return t;
  return -1;
}

bool IsSelectedAt(const CCircuitDoc& doc, const std::set<std::int32_t>& selection, CircPoint p) {
  for (const auto& e : doc.Elements())
    if (e && selection.count(e->index) && e->HitTest(p)) return true;
  return false;
}

std::int32_t FindNodeAt(const CCircuitDoc& doc, float x, float y) {
  const auto it = doc.NodeMap().find(CircPoint{Trunc(x), Trunc(y)});
  return it == doc.NodeMap().end() ? -1 : static_cast<std::int32_t>(it->second.node);
}

std::int32_t SelectedCount(const CCircuitDoc& doc, const std::set<std::int32_t>& selection) {
  std::int32_t n = 0;
  for (const auto& e : doc.Elements())
    if (e && selection.count(e->index)) ++n;
  return n;
}

std::vector<std::int32_t> SelectAtPoint(const CCircuitDoc& doc, std::set<std::int32_t>& selection, unsigned flags,
                                        float x, float y) {
  const CircPoint p{Trunc(x), Trunc(y)};
  const std::set<std::int32_t> before = selection;
  if ((flags & kCircuitToggleFlag) == 0) selection.clear();
  for (const auto& e : doc.Elements()) {
    if (!e || !e->HitTest(p)) continue;
    if ((flags & kCircuitToggleFlag) != 0 && selection.count(e->index))
      selection.erase(e->index);
    else
      selection.insert(e->index);
  }
  std::vector<std::int32_t> changed;
  std::set_symmetric_difference(before.begin(), before.end(), selection.begin(), selection.end(),
                                std::back_inserter(changed));
  return changed;
}

void SelectInRect(const CCircuitDoc& doc, std::set<std::int32_t>& selection, unsigned flags, const CircRectF& rect) {
  if ((flags & kCircuitToggleFlag) == 0) selection.clear();
  const float left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
  const float top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
  const auto inside = [&](CircPoint p) {
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    return x >= left && x <= right && y >= top && y <= bottom;
  };
  for (const auto& e : doc.Elements())
    if (e && inside(e->GetTerminal(0)) && inside(e->GetTerminal(1))) selection.insert(e->index);
}
