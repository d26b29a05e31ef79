#pragma once
// The pens and brushes pictures draw with (the least the toolkit needs of the shell's set): a
// background colour, the colour flag, fifteen curve pens and the marker outline pen, with the
// process-wide current set that printing and export replace for their drawing.

#include <array>

#include "platform/gfx/types.h"

namespace kv::ui {

class PenBrushSet {
public:
  /// resolution: pixels per inch of the target (0: the screen).
  PenBrushSet(bool monochrome, int resolution);

  gfx::COLORREF background;
  int colour;                           ///< non-zero in colour sets
  std::array<gfx::Pen, 15> curvePens;
  gfx::Pen markerPen;

  /// The set drawing code uses now; one of the two screen sets unless printing or export set
  /// another.
  static PenBrushSet* Current();
  static void SetCurrent(PenBrushSet* set);
  static PenBrushSet& ScreenColour();
  static PenBrushSet& ScreenMonochrome();
};

/// Makes a set current for a scope and puts the previous one back.
class CurrentPenBrushSet {
public:
  explicit CurrentPenBrushSet(PenBrushSet& set) : previous_(PenBrushSet::Current()) { PenBrushSet::SetCurrent(&set); }
  ~CurrentPenBrushSet() { PenBrushSet::SetCurrent(previous_); }
  CurrentPenBrushSet(const CurrentPenBrushSet&) = delete;
  CurrentPenBrushSet& operator=(const CurrentPenBrushSet&) = delete;

private:
  PenBrushSet* previous_;
};

}  // namespace kv::ui
