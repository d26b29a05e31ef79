#pragma once
// Small helpers of the circuit editor built with the label data: the circuit view's grid and
// its snapping, modifier-key flags, quarter-turn rotations and the block-label lookup.
#include <cstdint>
#include <memory>

class DataLabels;
struct LabelData;

struct CircPoint {
  std::int32_t x = 0, y = 0;
};
struct CircPointF {
  float x = 0, y = 0;
};
struct CircRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
/// A rotation by quarter turns as {cos, sin}: (1, 0) none, (0, 1) x onto y, (-1, 0), (0, -1).
struct CircTurn {
  std::int32_t c = 1, s = 0;
};

/// Modifier-key flags (the framework's key-state bits).
inline constexpr std::int32_t kModifierShift = 0x04;
inline constexpr std::int32_t kModifierCtrl = 0x08;
inline constexpr std::int32_t kModifierAlt = 0x20;

class CircuitGrid {
public:
  CircuitGrid() = default;
  ~CircuitGrid() = default;
  /// The point snapped to the nearest multiple of the step (halves go up), written to out.
  CircPointF& Snap(CircPointF& out, const CircPointF& in) const;

  std::int32_t step = 10;          ///< grid spacing in logical units
  std::int32_t majorInterval = 5;  ///< a major grid point every so many spacings
};

/// The modifier keys held down now.
std::int32_t GetModifierKeyFlags();
void RotatePointAbout(CircPoint& point, CircTurn turn, CircPoint centre);
/// Both corners turned about the centre, then normalised.
void RotateRectAbout(CircRect& rect, CircTurn turn, CircPoint centre);
void TurnVector(CircPoint& vector, CircTurn turn);
void TurnVector(CircTurn& orientation, CircTurn turn);

/// The block label (list 0) of that name, or null. The result shares ownership of the
/// library, so the record stays valid while the caller holds it, even when the reference
/// passed in was the library's last one.
std::shared_ptr<LabelData> FindBlockLabel(std::shared_ptr<DataLabels> labels, const char* name);
