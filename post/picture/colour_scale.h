#pragma once
// The colour scale of field pictures: the level of a value among n colours of a range, the
// colour of a level between the two end colours of a scheme (hue spread through a warp table so
// that neighbouring levels stay apart to the eye), and the schemes of colour and grey pictures.
// Picture and legend both take their colours from here, so they always agree.

#include <cstdint>

#include "platform/gfx/types.h"

namespace kv::post::picture {

/// One end colour: hue in degrees, saturation and value 0..1.
struct Hsv {
  double h = 0, s = 0, v = 0;
};

/// The end colours of the lowest and the highest level.
struct ColourScheme {
  Hsv low, high;
  /// Violet (hue 280) to red (hue 0).
  static ColourScheme Colour();
  /// Light grey (0.95) to dark grey (0.35).
  static ColourScheme Grey();
};

/// The colour level of v among n colours over min..max: 0 below the minimum (and for NaN),
/// n - 1 above the maximum, else ceil((v - min)(n - 2)/(max - min)), at least 0; 0 when
/// max equals min and v is not above it.
int ColourLevel(double v, int n, double min, double max);

/// The warped hue of a hue in degrees (0..360, clamped).
double WarpHue(double h);

/// The colour of level i of n between the scheme's end colours.
gfx::COLORREF LevelColor(int i, int n, const ColourScheme& scheme = ColourScheme::Colour());

}  // namespace kv::post::picture
