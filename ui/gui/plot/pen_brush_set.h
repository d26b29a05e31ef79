#pragma once
// The pens, brushes and colours every two-dimensional picture of the postprocessors draws with,
// in three variants: colour and monochrome for the screen, and sets built for a printer or an
// export with its resolution. Pictures take them from the current set instead of making their
// own while they paint.

#include <array>
#include <optional>

#include "platform/gfx/types.h"

namespace kv::ui {

/// A colour of the result scales as hue (degrees; -1 gives grey levels), saturation, value.
struct ScaleColour {
  double hue = 0, saturation = 0, value = 0;
  friend bool operator==(const ScaleColour&, const ScaleColour&) = default;
};

class PenBrushSet {
public:
  /// resolution: dots per inch of the target (0: the screen, whose background is the window
  /// colour; a device's background is white).
  PenBrushSet(bool monochrome, int resolution);

  gfx::COLORREF background;
  int colour;                                  ///< non-zero in colour sets
  std::array<gfx::COLORREF, 6> colours{};      ///< colours 1 to 6
  ScaleColour scaleStart, scaleEnd;            ///< the ends of the result scales
  std::array<gfx::Pen, 24> pens{};
  /// The palette of the plots' curves: places 1 to 15 at indexes 0 to 14 (curve i takes place
  /// i mod 15); index 15 stays empty.
  std::array<std::optional<gfx::Pen>, 16> palette{};
  std::array<gfx::Pen, 15> curvePens{};        ///< the fifteen palette pens
  std::array<gfx::Brush, 7> brushes{};
  int markerSize = 0;
  std::array<std::optional<gfx::Pen>, 5> widePens{};  ///< empty where a device set has none
  std::array<gfx::COLORREF, 4> furtherColours{};
  std::array<gfx::Brush, 4> widePenBrushes{};
  gfx::Pen markerPen;

  /// After a change of the system colours: the background becomes the window colour again and
  /// the pens and brushes made from it follow (pens 0, 12 and 13, brushes 2 and 4).
  void RefreshWindowColours();

  /// Colour i of a scale of n colours: weight (n-1-i)/(n-1) on the scale end, i/(n-1) on the
  /// start (colour 0 is the end); a hue of -1 gives grey from the value alone.
  gfx::COLORREF ScaleColourAt(int i, int n) const;

  /// The set drawing code uses now; one of the two screen sets unless printing or export set
  /// another.
  static PenBrushSet* Current();
  static void SetCurrent(PenBrushSet* set);
  static PenBrushSet& ScreenColour();
  static PenBrushSet& ScreenMonochrome();

private:
  void MakeBackgroundItems();
  bool monochrome_;
  bool device_;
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
