#pragma once
// Default picture settings of the stress field view, computed from the value ranges of the
// solution (over the visible part or the whole model), and how a computed block is applied:
// colour ranges rounded to three digits with a margin, arrow spacing 5 % of the visible width,
// arrow, principal-mark and deformation scales from the largest values.

#include <array>
#include <cstdint>

#include "post/values/picture_settings.h"

namespace kv::post::values {

inline constexpr int kStressLocalCount = 21;
using StressRanges = std::array<float, kStressLocalCount>;

/// The default block: colourCount colours, ranges of the quantities whose bit is set in
/// `defined`, the scales from the maxima; lengths of the view's visible width.
PictureSettings ComputeStressDefaults(const StressRanges& minimum, const StressRanges& maximum, std::uint32_t defined,
                                      float visibleWidth, int colourCount);
/// Copies the block into the view's settings: the ranges only with the range-reset flag, the
/// view's own colour count kept when asked.
void ApplyStressSettings(PictureSettings& view, const PictureSettings& block, bool rangeReset, bool keepColourCount);

/// One colour range from a minimum and maximum (both FLT_MAX markers: no value).
std::array<float, 2> DefaultColourRange(float a, float b);
double RoundToLeadingDigit(double v);

}  // namespace kv::post::values
