#pragma once
// The mapping between circuit units and the logical units of a circuit view (the view's scale
// and origin), the snapping grid and the dots of the drawn grid. The views hand their scale and
// origin over, so the rules are the same on the screen, in exports and in tests.

#include <cstdint>
#include <functional>

#include "circuit/elements/circuit_element.h"
#include "platform/gfx/types.h"

struct CircuitMapping {
  double scale = 1.0;     ///< logical units per circuit unit
  float originX = 0.0f;   ///< logical position of circuit (0, 0)
  float originY = 0.0f;
  bool showTerminals = true;

  /// Logical point of a circuit point: (floor(x s + ox), floor(y s + oy)).
  kv::gfx::Point ToLogical(float x, float y) const;
  kv::gfx::Point ToLogical(CircPoint p) const { return ToLogical(static_cast<float>(p.x), static_cast<float>(p.y)); }
  /// Circuit point of a logical point, each coordinate truncated towards zero.
  CircPoint ToGrid(kv::gfx::Point logical) const;
  /// The same without truncation.
  void ToCircuit(kv::gfx::Point logical, float& x, float& y) const;
  /// A logical extent as a circuit extent (absolute differences of ToGrid).
  CircPoint SizeToGrid(kv::gfx::Size logical) const;
  /// Logical rectangle of a circuit rectangle as drawn: one more unit at the top and the right.
  kv::gfx::Rect ToLogicalRect(const CircRect& r) const;
  /// Logical rectangle covering a circuit rectangle for texts and invalidation: x from left to
  /// right + 1, y from the lower edge − 1 to the upper one.
  kv::gfx::Rect ToLabelRect(const CircRect& r) const;
  /// 3 when one circuit unit is more than 2 logical units high, else 2.
  int TerminalMarkSize() const;
};

/// The snapping grid of the editing view: every step units, every major-th dot a cross.
struct CircuitGrid {
  std::int32_t step = 10;
  std::int32_t major = 5;
};

/// A coordinate snapped to the grid: truncated, then step × floor(v / step + 0.5) (a half goes up).
std::int32_t SnapToGrid(float coordinate, std::int32_t step);
CircPoint SnapToGrid(float x, float y, std::int32_t step);

/// The drawn spacing: the step doubled until it is at least 4 logical units wide.
std::int32_t DrawnGridStep(std::int32_t step, double scale);

/// Calls dot(point, major) for every grid dot inside the circuit rectangle (normalised, bounds
/// included); major dots lie on multiples of step × major. Nothing when the step cannot be
/// drawn (a scale that is not positive).
void ForEachGridDot(const CircRectF& area, const CircuitGrid& grid, double scale,
                    const std::function<void(CircPoint point, bool major)>& dot);
