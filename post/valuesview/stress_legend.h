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

}  // namespace kv::post::valuesview
