#pragma once
// The picture settings a general field view starts with and the defaults computed from the
// values in view: colour ranges rounded to three digits with a margin, the arrow grid at 5 % of
// the visible width, the isoline step at 5 % of the potential's range, arrow scales from the
// largest field values. And the legend's scale: label count, power of ten, decimals, format.

#include <array>
#include <string>

#include "post/generaldoc/general_document.h"
#include "post/values/picture_settings.h"

namespace kv::post::picture {

/// The layers and quantities a new view shows for the document's kind and family: colour map
/// for heat and conduction, isolines otherwise (and the colour map of the current density for
/// transient magnetics).
void SetInitialLayers(values::PictureSettings& s, int kind, int family);

/// The defaults from per-quantity minima and maxima (FLT_MAX and its negative: no value).
values::PictureSettings ComputeDefaultSettings(const ResultsDocument& doc, const LocalValues& minimum,
                                               const LocalValues& maximum, float visibleWidth, int colourCount);
/// The defaults from the values inside the visible rectangle (xmin, ymin, xmax, ymax).
values::PictureSettings ComputeVisibleDefaults(const ResultsDocument& doc, const std::array<float, 4>& visible,
                                               int colourCount);
/// Copies a computed block into the view's settings: the ranges only with rangeReset, the
/// view's colour count kept when asked; layers and quantities are the view's.
void ApplySettings(values::PictureSettings& view, const values::PictureSettings& block, bool rangeReset,
                   bool keepColourCount);

/// The value labels of a legend over lo..hi with a picture of n colours.
struct LegendScale {
  int labelCount = 2;      ///< 2 to 11
  int exponent = 0;        ///< labels are values / 10^exponent
  int decimals = 0;
  std::string format;      ///< printf format of one label
  double step = 0;         ///< scaled difference of neighbouring labels
  double firstValue = 0;   ///< scaled value of the lowest label
  double widestValue = 0;  ///< the label whose text is longest
  /// The text of label i counted from the top (0 the highest value).
  std::string Label(int i) const;
};
LegendScale ComputeLegendScale(int colourCount, double lo, double hi);

}  // namespace kv::post::picture
