/*
 * Derives picture settings from the value ranges of a solution and merges such a block into a
 * view's current settings. Colour ranges, arrow spacing and scales are rounded to few digits so
 * that they read well, and merging keeps the choices that belong to the view.
 */
#include "post/values/stress_defaults.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "kit/format/rounding.h"

namespace kv::post::values {

double RoundToLeadingDigit(double v) { return RoundToDigits(v, 1); }

std::array<float, 2> DefaultColourRange(float a, float b) {
  if ((a == FLT_MAX && b == -FLT_MAX) || (a == 0 && b == 0)) return {-0.001f, 0.001f};
  if (a > b) std::swap(a, b);
  // The step is one unit in the third digit of the lower bound: 12.37 gives 0.1. The range 12.37
  // to 56.72 rounds to 12.4 and 56.7, both inside the data, so each end moves out one step to 12.3
  // and 56.8.
  const float c = a != 0 ? static_cast<float>(std::pow(10.0, std::floor(std::log10(std::fabs(a))) - 2)) : 0.0f;
  // A nearly constant field is widened first: 5 to 5 becomes 4.99 to 5.01.
  if (b - a <= c) a -= c, b += c;
  float lo = static_cast<float>(RoundToDigits(a, 3)), hi = static_cast<float>(RoundToDigits(b, 3));
  if (lo > a) lo -= c;
  if (hi < b) hi += c;
  return {lo, hi};
}

PictureSettings ComputeStressDefaults(const StressRanges& minimum, const StressRanges& maximum, std::uint32_t defined,
                                      float visibleWidth, int colourCount) {
  PictureSettings s = PictureSettings::Stress();
  s.colourCount = colourCount;
  for (std::size_t i = 0; i < kStressLocalCount; ++i)
    if (defined & (1u << i)) s.range[i] = DefaultColourRange(minimum[i], maximum[i]);
  s.gridStepRaw = 0.05f * visibleWidth;
  s.gridStep = static_cast<float>(RoundToLeadingDigit(s.gridStepRaw));
  // A largest value of 0.004 gives 375, rounded to 400; zero gives 1 and avoids the division.
  auto scale = [](double m) { return m == 0 ? 1.0f : static_cast<float>(RoundToLeadingDigit(1.5 / std::fabs(m))); };
  s.vectorScale[0] = scale(maximum[0]);
  s.tensorScale[0] = scale(std::max(maximum[6], -minimum[7]));
  s.tensorScale[1] = scale(std::max(maximum[18], -minimum[19]));
  s.deformationScale = s.vectorScale[0];
  return s;
}

void ApplyStressSettings(PictureSettings& view, const PictureSettings& block, bool rangeReset, bool keepColourCount) {
  // Saved before the assignment below overwrites the whole view.
  const int colours = view.colourCount;
  auto ranges = view.range;
  const int flags = view.displayFlags, quantity = view.colourQuantity, vector = view.vectorKind, tensor = view.tensorKind;
  view = block;
  view.displayFlags = flags, view.colourQuantity = quantity, view.vectorKind = vector, view.tensorKind = tensor;
  if (!rangeReset) view.range = std::move(ranges);
  if (keepColourCount) view.colourCount = colours;
}

}  // namespace kv::post::values
