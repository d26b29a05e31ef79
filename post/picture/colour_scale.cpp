/*
 * Turns a field value into a colour in two steps: ColourLevel gives the band index, and LevelColor
 * blends the scheme's end colours by that index and converts the result from HSV to RGB. Both need
 * the same n, because index n - 1 is reserved for values above the range.
 */
#include "post/picture/colour_scale.h"

#include <cmath>

namespace kv::post::picture {

ColourScheme ColourScheme::Colour() { return {{280, 1, 1}, {0, 1, 1}}; }
ColourScheme ColourScheme::Grey() { return {{-1, 0, 0.95}, {-1, 0, 0.35}}; }

int ColourLevel(double v, int n, double min, double max) {
  if (std::isnan(v) || v < min) return 0;
  if (v > max) return n - 1;
  if (max == min) return 0;
  // With n = 20 over 0 to 9, the value 1.2 gives 2.4 and so level 3; max itself gives n - 2.
  const double level = std::ceil((v - min) * (n - 2) / (max - min));
  return level < 0 ? 0 : static_cast<int>(level);
}

namespace {

struct WarpPoint {
  double in, out;
};
constexpr WarpPoint kWarp[] = {{0, 0},     {10, 20},   {30, 28},   {45, 32},   {60, 37},   {105, 53},  {120, 56},
                               {133, 60},  {140, 64},  {150, 75},  {155, 82},  {160, 97},  {170, 162}, {182, 180},
                               {190, 182}, {198, 187}, {210, 189}, {225, 194.5}, {240, 200}, {260, 223}, {270, 240},
                               {280, 280}, {300, 300}, {350, 320}, {360, 360}};

int Channel(double x) { return static_cast<int>(x + 0.5) & 0xFF; }

}  // namespace

double WarpHue(double h) {
  if (h > 360) return 360;
  // The negated test also catches NaN, which would fail a plain h < 0.
  if (!(h >= 0)) return 0;
  constexpr int count = sizeof(kWarp) / sizeof(kWarp[0]);
  int k = 1;
  while (k < count - 1 && kWarp[k].in < h) ++k;
  const WarpPoint a = kWarp[k - 1], b = kWarp[k];
  // Hue 20 lies between the points 10 and 30 and becomes 20 + 10 * 8 / 20 = 24.
  return a.out + (h - a.in) * (b.out - a.out) / (b.in - a.in);
}

gfx::COLORREF LevelColor(int i, int n, const ColourScheme& scheme) {
  // Needs n of at least 2, since n - 1 is the divisor.
  const double t = i * (1.0 / (n - 1)), u = (n - i - 1) * (1.0 / (n - 1));
  double H = WarpHue(u * scheme.low.h + t * scheme.high.h);
  const double S = u * scheme.low.s + t * scheme.high.s;
  const double V = 255 * (u * scheme.low.v + t * scheme.high.v);
  if (S == 0 || std::isnan(S)) return gfx::RGB(Channel(V), Channel(V), Channel(V));
  if (H >= 360) H -= 360;
  if (H < 0) H += 360;
  const double h = H / 60;
  const int sector = static_cast<int>(std::floor(h));
  const double f = h - sector;
  const double p = (1 - S) * V, q = (1 - S * f) * V, w = (1 - S * (1 - f)) * V;
  double r = V, g = w, b = p;
  switch (sector) {
    case 0: r = V, g = w, b = p; break;
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = w; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = w, g = p, b = V; break;
    default: r = V, g = p, b = q; break;
  }
  return gfx::RGB(Channel(r), Channel(g), Channel(b));
}

}  // namespace kv::post::picture
