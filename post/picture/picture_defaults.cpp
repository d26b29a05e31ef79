/*
 * Derives the starting settings of a view from its problem type and value range, and lays out the
 * numbers of the legend. ComputeVisibleDefaults gathers the extremes within the visible rectangle
 * and passes them to ComputeDefaultSettings, which reads FLT_MAX and -FLT_MAX as "no value".
 * ComputeLegendScale settles count, step, exponent and print format together; Label only reads
 * those fields, so it needs a computed scale.
 */
#include "post/picture/picture_defaults.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "common/problem_kind.h"
#include "kit/format/rounding.h"
#include "post/values/stress_defaults.h"

namespace kv::post::picture {

void SetInitialLayers(values::PictureSettings& s, int kind, int family) {
  const bool transientMagnetic = kind == KindCode(ProblemKind::TransientMagnetics);
  // The bits are those of Layers: families 2 and 3 start with the colour map alone, others with
  // isolines, and transient magnetics outside those families with both (2 + 1 = 3).
  s.displayFlags = family == 2 || family == 3 ? 1 : 2 + (transientMagnetic ? 1 : 0);
  s.colourQuantity = transientMagnetic ? 14 : family == 1 ? 1 : family == 3 ? 4 : 0;
  s.vectorKind = family == 2 ? 1 : 0;
}

values::PictureSettings ComputeDefaultSettings(const ResultsDocument& doc, const LocalValues& minimum,
                                               const LocalValues& maximum, float visibleWidth, int colourCount) {
  values::PictureSettings s = values::PictureSettings::General();
  s.colourCount = colourCount;
  for (std::size_t i = 0; i < s.range.size() && i < minimum.size(); ++i)
    if (!doc.IsQuantityUndefined(static_cast<int>(i), -1)) s.range[i] = values::DefaultColourRange(minimum[i], maximum[i]);
  s.gridStepRaw = 0.05f * visibleWidth;
  s.gridStep = static_cast<float>(RoundToDigits(s.gridStepRaw, 1));
  const bool hasPotential = minimum[0] != FLT_MAX && maximum[0] != -FLT_MAX;
  const double span = hasPotential ? static_cast<double>(maximum[0]) - minimum[0] : 0;
  if (span > 0) {
    s.isolineStepRaw = static_cast<float>(0.05 * span);
    s.isolineStep = static_cast<float>(RoundToDigits(s.isolineStepRaw, 1));
  } else {
    // A constant or missing potential gets step 1, because DrawIsolines draws nothing for a step
    // of 0.
    s.isolineStepRaw = s.isolineStep = 1;
  }
  s.firstIsoline = s.isolineStep / 2 + s.range[0][0];
  const bool transientElectric = doc.Kind() == KindCode(ProblemKind::TransientElectric);
  const int magnitude[4] = {1, 4, 17, 20};
  for (int k = 0; k < 4; ++k) {
    double m = 0;
    if ((k < 2 || transientElectric) && maximum[static_cast<std::size_t>(magnitude[k])] != -FLT_MAX)
      m = maximum[static_cast<std::size_t>(magnitude[k])];
    // The largest vector becomes about 1.5 grid steps long: a maximum of 5 gives 1.5 / 5 = 0.3.
    s.vectorScale[static_cast<std::size_t>(k)] = m == 0 ? 1.0f : static_cast<float>(RoundToDigits(1.5 / std::fabs(m), 1));
  }
  return s;
}

values::PictureSettings ComputeVisibleDefaults(const ResultsDocument& doc, const std::array<float, 4>& visible,
                                               int colourCount) {
  LocalValues lo, hi;
  // Reversed extremes, so that the first value found replaces both.
  lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
  doc.GetValueRangeInRect(visible.data(), lo, hi);
  return ComputeDefaultSettings(doc, lo, hi, visible[2] - visible[0], colourCount);
}

void ApplySettings(values::PictureSettings& view, const values::PictureSettings& block, bool rangeReset,
                   bool keepColourCount) {
  values::ApplyStressSettings(view, block, rangeReset, keepColourCount);
}

LegendScale ComputeLegendScale(int c, double lo, double hi) {
  LegendScale l;
  l.labelCount = c <= 3 ? 2 : c <= 11 ? c - 1 : 11;
  const int intervals = l.labelCount - 1;
  l.step = (hi - lo) / intervals;
  const double m = std::max(-lo, hi);
  // For c = 12 and 0 to 50000 there are 11 labels with step 5000. The maximum exceeds 10000, so
  // the exponent becomes 4 and the step 0.5. The negated test also lets NaN in.
  if (!(m <= 10000 && l.step >= 0.0001 && m >= 0.01)) {
    const double e = std::floor(std::log10(m));
    l.exponent = std::isfinite(e) ? static_cast<int>(e) : 0;
    if (l.exponent != 0) {
      const double f = std::pow(10.0, -l.exponent);
      l.step *= f, lo *= f;
    }
  }
  l.firstValue = lo;
  const double d = std::floor(std::log10(l.step));
  // Three significant digits of the step: 0.5 gives 3 decimals. The loop then finds two trailing
  // zeros common to all labels, leaving the format "%3.1f".
  l.decimals = std::isfinite(d) ? std::max(0, static_cast<int>(2 - d)) : 0;
  std::size_t longest = 0;
  int zeros = l.decimals;
  char text[128];
  for (int i = 0; i <= intervals; ++i) {
    const double v = l.firstValue + i * l.step;
    std::snprintf(text, sizeof text, "%.*f", l.decimals, v);
    const std::size_t len = std::char_traits<char>::length(text);
    if (len > longest) longest = len, l.widestValue = v;
    if (l.decimals > 0) {
      int z = 0;
      for (std::size_t k = len; k > 0 && text[k - 1] == '0' && z < l.decimals; --k) ++z;
      zeros = std::min(zeros, z);
    }
  }
  if (l.decimals == 0) zeros = 0;
  l.decimals -= zeros;
  std::snprintf(text, sizeof text, "%%%d.%df", static_cast<int>(longest) - zeros, l.decimals);
  l.format = text;
  return l;
}

std::string LegendScale::Label(int i) const {
  // The highest first, each the previous less one step, as the bar is read from the top.
  double a = firstValue + (labelCount - 1) * step;
  for (int k = 0; k < i; ++k) a -= step;
  // Repeated subtraction can leave a tiny remainder, which would otherwise print as a negative
  // zero.
  if (i == labelCount - 1 && std::fabs(a) < std::pow(10.0, -decimals)) a = 0;
  char text[128];
  std::snprintf(text, sizeof text, format.c_str(), a);
  return text;
}

}  // namespace kv::post::picture
