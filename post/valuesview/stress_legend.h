#pragma once
// The scale of the stress legend: how many boundary values it shows for a colour count, the
// power of ten its values are divided by, their decimals and printf format, and the texts of
// the title's unit line and of the boundary values. The legend pane draws these.

#include <string>
#include <vector>

namespace kv::post::valuesview {

/// Boundary values shown for n colours: 2 up to 3 colours, n - 1 up to 11, then 11.
int LegendLevelCount(int colourCount);

struct LegendScale {
  int exponent = 0;    ///< the shown values are the values divided by 10^exponent
  int decimals = 0;    ///< digits after the point
  std::string format;  ///< printf format of a value text, e.g. "%7.2f"
  double step = 0;     ///< difference of neighbouring boundaries, scaled
  double start = 0;    ///< the range minimum, scaled
  double widest = 0;   ///< the boundary value with the longest text
};

/// The scale of `intervals` equal intervals from min to max.
LegendScale ComputeLabelFormat(int intervals, double min, double max);
/// The boundary values' texts from the top (maximum) down, `levels` of them; the last is
/// printed as 0 when it is below the last decimal place.
std::vector<std::string> LegendValueTexts(const LegendScale& scale, int levels);
/// The symbol with the bracketed power of ten (rich text "10{+n}") and unit, e.g. "S (10{+4}Pa)".
std::string LegendUnitLine(const std::string& symbol, int exponent, const std::string& unit);


struct LegendRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const LegendRect&) const = default;
};

/// Where the legend draws, in pixels: the title and unit line, the colour bands (level index of
/// each, top band the highest level; bands of no height are left out), the boundary lines with
/// their value texts (right-aligned at textRight), the bar's frame and the scale rectangle (the
/// hit area of the interval tracker, from the first to the last boundary line).
struct LegendLayout {
  struct Band {
    LegendRect rect;
    int level = 0;
  };
  struct Boundary {
    int y = 0, x0 = 0, x1 = 0, textRight = 0;
    std::string text;
  };
  int titleX = 0, titleY = 0, unitY = 0;
  std::vector<Band> bands;
  std::vector<Boundary> boundaries;
  LegendRect frame, scale;
};

/// Which of `count` value labels spaced `spacing` pixels apart are written when each needs
/// `textHeight` pixels: all when there is room, else every second (third, ...) from the top and
/// the lowest, so that no two overlap. Indices from the top, ascending.
std::vector<int> LegendLabelsShown(int count, int spacing, int textHeight);

/// The layout in a client rectangle, for the extent of "W" (charWidth, charHeight), the width
/// of the widest value text, the colour count and the scale's value texts (top first). Where
/// the boundaries lie too close for their texts, LegendLabelsShown keeps some; the others' texts
/// are empty.
LegendLayout ComputeLegendLayout(const LegendRect& client, int charWidth, int charHeight, int widestText,
                                 int colourCount, const std::vector<std::string>& valueTexts);
/// The pane width: the widest text and four characters, at most a sixth of the frame, at least
/// three characters.
int LegendPreferredWidth(int widestText, int charWidth, int frameWidth);
/// The value at a height of the scale rectangle for a colour range.
float LegendValueAt(const LegendRect& scale, float min, float max, int y);

}  // namespace kv::post::valuesview
