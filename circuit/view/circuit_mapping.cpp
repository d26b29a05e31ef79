/*
 * Converts between circuit coordinates and logical units with one scale and origin, and works out
 * grid snapping and grid dots. The conversions of rectangles, sizes and grid points rest on
 * ToLogical, which rounds down, and ToCircuit, which goes back to the middle of the logical unit.
 */
#include "circuit/view/circuit_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
float F(double v) { return static_cast<float>(v); }
// Cuts towards zero, so -0.5 gives 0. The clamp comes first because casting a float beyond int32
// is undefined.
std::int32_t Trunc(float v) { return static_cast<std::int32_t>(std::trunc(std::clamp(v, -2.0e9f, 2.0e9f))); }
}  // namespace

kv::gfx::Point CircuitMapping::ToLogical(float x, float y) const {
  return {static_cast<int>(std::floor(F(x * scale) + originX)), static_cast<int>(std::floor(F(y * scale) + originY))};
}

void CircuitMapping::ToCircuit(kv::gfx::Point l, float& x, float& y) const {
  const float inverse = F(1 / scale);
  // With scale 2 and origin 0, logical 5 gives 2.75, and ToLogical turns 2.75 into 5 again.
  x = (static_cast<float>(l.x) - originX + 0.5f) * inverse;
  y = (static_cast<float>(l.y) - originY + 0.5f) * inverse;
}

CircPoint CircuitMapping::ToGrid(kv::gfx::Point l) const {
  float x = 0, y = 0;
  ToCircuit(l, x, y);
  return {Trunc(x), Trunc(y)};
}

CircPoint CircuitMapping::SizeToGrid(kv::gfx::Size s) const {
  // The difference of two mapped points takes the origin out.
  const CircPoint a = ToGrid({s.cx, s.cy}), b = ToGrid({0, 0});
  return {std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

kv::gfx::Rect CircuitMapping::ToLogicalRect(const CircRect& r) const {
  const kv::gfx::Point a = ToLogical(static_cast<float>(r.left), static_cast<float>(r.top));
  const kv::gfx::Point b = ToLogical(static_cast<float>(r.right), static_cast<float>(r.bottom));
  return {a.x, a.y - 1, b.x + 1, b.y};
}

kv::gfx::Rect CircuitMapping::ToLabelRect(const CircRect& r) const {
  const kv::gfx::Point a = ToLogical(static_cast<float>(r.left), static_cast<float>(r.top));
  const kv::gfx::Point b = ToLogical(static_cast<float>(r.right), static_cast<float>(r.bottom));
  return kv::gfx::Rect{a.x, a.y - 1, b.x + 1, b.y}.Normalized();
}

int CircuitMapping::TerminalMarkSize() const {
  const int lower = static_cast<int>(std::floor(originY)) - 1;
  // With origin 0, scale 1 spans 2 units and gives 2; scale 2 spans 3 and gives 3.
  const int upper = static_cast<int>(std::floor(F(scale) + originY));
  return std::abs(upper - lower) > 2 ? 3 : 2;
}

std::int32_t SnapToGrid(float coordinate, std::int32_t step) {
  if (step <= 0) return Trunc(coordinate);
  const std::int32_t v = Trunc(coordinate);
  // Halves go up: with step 10, 15 gives 20 and -15 gives -10.
  return static_cast<std::int32_t>(step * std::floor(static_cast<double>(v) / step + 0.5));
}

CircPoint SnapToGrid(float x, float y, std::int32_t step) { return {SnapToGrid(x, step), SnapToGrid(y, step)}; }

std::int32_t DrawnGridStep(std::int32_t step, double scale) {
  if (step <= 0 || !(scale > 0)) return 0;
  // Step 5 at scale 0.25 tries 1.25, 2.5 and 5, and returns 20.
  std::int64_t f = step;
  // Doubling ends: the product grows past 4 long before f leaves the int32 range for any
  // scale a view can have; a tiny scale gives up instead.
  while (std::trunc(static_cast<double>(f) * scale) < 4) {
    f *= 2;
    if (f > (1 << 28)) return 0;
  }
  return static_cast<std::int32_t>(f);
}

void ForEachGridDot(const CircRectF& area, const CircuitGrid& grid, double scale,
                    const std::function<void(CircPoint, bool)>& dot) {
  const std::int32_t f = DrawnGridStep(grid.step, scale);
  if (f == 0) return;
  const float left = std::min(area.left, area.right), right = std::max(area.left, area.right);
  const float top = std::min(area.top, area.bottom), bottom = std::max(area.top, area.bottom);
  const std::int64_t l = Trunc(left), t = Trunc(top);
  // The remainder takes the sign of l: with f = 5, l = 7 starts at 5 and l = -7 at -5. Dots are
  // thus multiples of f, wherever the area begins.
  const std::int64_t x0 = l - l % f, y0 = t - t % f;
  if (static_cast<float>(x0) > right) return;
  // Major dots count drawn steps: f = 20 and major 5 give one every 100.
  const std::int64_t majorStep = static_cast<std::int64_t>(f) * std::max(grid.major, 1);
  for (std::int64_t x = x0; static_cast<float>(x) <= right; x += f)
    for (std::int64_t y = y0; static_cast<float>(y) <= bottom; y += f)
      dot({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, x % majorStep == 0 && y % majorStep == 0);
}
