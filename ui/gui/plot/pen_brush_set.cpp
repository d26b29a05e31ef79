/*
 * Builds the pens, brushes and colours for drawing plots, in colour or monochrome, for the screen
 * or for a device of a given resolution. The constructor fills the fixed items first and then
 * calls MakeBackgroundItems for those that depend on the background, which RefreshWindowColours
 * runs again after a change of the window colour. ScaleColourAt computes colour scale steps from
 * the two end points the constructor stored. Current hands out one shared set, which is the screen
 * colour set until SetCurrent names another.
 */
#include "ui/gui/plot/pen_brush_set.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/gfx/colours.h"

namespace kv::ui {
namespace {

using gfx::COLORREF;
using gfx::RGB;

// Not owned: a set passed to SetCurrent must outlive its use here, or be replaced first. Null
// selects the screen colour set.
PenBrushSet* g_current = nullptr;

constexpr COLORREF kBlack = RGB(0, 0, 0);

constexpr COLORREF kPalette[15] = {RGB(0, 170, 85),   RGB(170, 0, 85),   RGB(0, 0, 170),   RGB(170, 85, 170),
                                   RGB(85, 170, 170), RGB(170, 170, 85), RGB(110, 110, 110), RGB(0, 255, 0),
                                   RGB(255, 0, 255),  RGB(0, 0, 255),    RGB(255, 0, 0),   RGB(0, 255, 255),
                                   RGB(177, 177, 177), RGB(255, 255, 0), kBlack};

// The screen's horizontal resolution (96 without a screen).
int ScreenDpi() {
  // The cast gives null both without an application object and with one that has no GUI, so either
  // case ends at 96.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = app->primaryScreen()) return std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchX())));
  return 96;
}

gfx::Pen Cosmetic(COLORREF colour) { return gfx::Pen{gfx::Pen::Solid, 1, colour}; }

// A pen that is as wide as dpi/divisor device units on a device, one pixel on the screen.
gfx::Pen Scaled(COLORREF colour, bool device, int dpi, int divisor) {
  // The integer division makes 72 a 1/72 inch line: 600 dpi gives 8 units, and divisor 144 gives
  // 4. At 100 dpi, 100 / 144 is 0, which the lower limit raises to 1.
  if (!device) return Cosmetic(colour);
  gfx::Pen pen{gfx::Pen::Solid, std::max(1, dpi / divisor), colour};
  pen.geometric = true;
  return pen;
}

}  // namespace

// Resolution 0 means the screen and takes the window colour as background; a device gets white,
// whatever the desktop colours are.
PenBrushSet::PenBrushSet(bool monochrome, int resolution)
    : background(resolution == 0 ? gfx::GetSysColor(gfx::COLOR_WINDOW) : RGB(255, 255, 255)),
      colour(monochrome ? 0 : 1),
      monochrome_(monochrome),
      device_(resolution > 0) {
  // For a screen set this value affects only markerSize, since the pens ignore it there.
  const int dpi = device_ ? resolution : ScreenDpi();
  const bool d = device_;
  const COLORREF window = gfx::GetSysColor(gfx::COLOR_WINDOW);
  if (!monochrome) {
    colours = {RGB(128, 200, 0), RGB(255, 0, 0), RGB(192, 192, 192), RGB(153, 102, 0), RGB(255, 100, 100), RGB(255, 100, 100)};
    scaleStart = {0, 1.0, 1.0};
    scaleEnd = {280.0, 1.0, 1.0};
  } else {
    colours = {kBlack, kBlack, RGB(192, 192, 192), kBlack, kBlack, kBlack};
    // The negative hue marks a grey scale for ScaleColourAt, which then uses only the third
    // number, the brightness.
    scaleStart = {-1.0, 0.0, 0.35};
    scaleEnd = {-1.0, 0.0, 0.95};
  }
  // In the monochrome sets every coloured pen is black; the grey, the background and the two
  // pens toggled from the window colour stay.
  auto c = [monochrome](COLORREF colourValue) { return monochrome ? kBlack : colourValue; };
  pens[1] = Cosmetic(c(colours[0]));
  pens[2] = Cosmetic(RGB(192, 192, 192));
  pens[3] = Cosmetic(c(colours[3]));
  // XOR derives the pen from the window colour so that it differs from it: white 0xFFFFFF gives
  // 0xFF7FFF here.
  pens[4] = Cosmetic(window ^ 0x008000);
  pens[5] = Cosmetic(window ^ 0xC80000);
  pens[6] = Scaled(c(RGB(128, 0, 128)), d, dpi, 144);
  pens[7] = Scaled(c(RGB(255, 0, 0)), d, dpi, 72);
  pens[8] = Cosmetic(c(RGB(0, 128, 128)));
  pens[9] = Cosmetic(c(RGB(128, 0, 0)));
  pens[10] = Scaled(c(RGB(0, 80, 220)), d, dpi, 72);
  pens[11] = Scaled(c(RGB(255, 0, 0)), d, dpi, 54);
  pens[14] = Scaled(c(RGB(0, 80, 220)), d, dpi, 72);
  pens[15] = Scaled(c(RGB(128, 128, 255)), d, dpi, 144);
  pens[16] = Scaled(kBlack, d, dpi, 144);
  pens[17] = Scaled(c(RGB(128, 128, 128)), d, dpi, 144);
  pens[18] = Cosmetic(kBlack);
  pens[19] = Cosmetic(c(RGB(166, 166, 166)));
  pens[20] = Scaled(c(RGB(0, 0, 255)), d, dpi, 144);
  pens[21] = Scaled(c(RGB(255, 0, 0)), d, dpi, 144);
  pens[22] = Cosmetic(kBlack);
  pens[23] = Cosmetic(c(RGB(0, 0, 128)));

  // The monochrome greys run from 0 to 15 * 14 = 210, so no curve becomes white. The curve pens
  // start as copies of the palette.
  for (int k = 0; k < 15; ++k) {
    const COLORREF place = monochrome ? RGB(15 * k, 15 * k, 15 * k) : kPalette[k];
    palette[k] = Cosmetic(place);
    curvePens[k] = *palette[k];
  }

  brushes[0] = {gfx::Brush::Solid, kBlack};
  brushes[1] = {gfx::Brush::Solid, c(RGB(64, 64, 64))};
  brushes[3] = {gfx::Brush::Solid, c(colours[0])};
  brushes[5] = {gfx::Brush::Solid, monochrome ? RGB(128, 128, 128) : RGB(0, 128, 128)};
  brushes[6] = {gfx::Brush::Solid, monochrome ? RGB(255, 255, 255) : RGB(128, 0, 0)};
  markerSize = dpi / 36;

  if (!monochrome) {
    widePens[0] = Scaled(RGB(0, 80, 220), d, dpi, 72);
    widePens[1] = Scaled(RGB(255, 0, 0), d, dpi, 54);
    widePens[2] = Scaled(RGB(75, 75, 75), d, dpi, 72);
    if (!d) widePens[3] = Cosmetic(kBlack), widePens[4] = Cosmetic(RGB(255, 0, 0));
    furtherColours = {RGB(0, 60, 159), RGB(220, 0, 0), kBlack, RGB(220, 0, 0)};
    widePenBrushes = {gfx::Brush{gfx::Brush::Solid, RGB(0, 80, 220)}, gfx::Brush{gfx::Brush::Solid, RGB(255, 0, 0)},
                      gfx::Brush{gfx::Brush::Solid, RGB(75, 75, 75)}, gfx::Brush{gfx::Brush::Solid, RGB(255, 255, 0)}};
  } else {
    // Without colour, width has to tell the screen pens apart, hence 1 or 2 pixels; on a device
    // the divisor sets it.
    auto mono = [d, dpi](int screenWidth, int divisor) {
      if (d) return Scaled(kBlack, true, dpi, divisor);
      return gfx::Pen{gfx::Pen::Solid, screenWidth, kBlack};
    };
    widePens[0] = mono(1, 72);
    widePens[1] = mono(2, 54);
    widePens[2] = mono(2, 72);
    if (!d) widePens[3] = gfx::Pen{gfx::Pen::Solid, 1, kBlack}, widePens[4] = gfx::Pen{gfx::Pen::Solid, 2, kBlack};
    furtherColours = {kBlack, kBlack, kBlack, kBlack};
    widePenBrushes = {gfx::Brush{gfx::Brush::Solid, kBlack}, gfx::Brush{gfx::Brush::Solid, kBlack},
                      gfx::Brush{gfx::Brush::Solid, kBlack}, gfx::Brush{gfx::Brush::Solid, RGB(192, 192, 192)}};
  }
  markerPen = Cosmetic(kBlack);
  // Must follow the assignments of pens 10 and 11, which it copies.
  MakeBackgroundItems();
}

void PenBrushSet::MakeBackgroundItems() {
  pens[0] = Cosmetic(background);
  // Pen 12 stands out on the background on the screen; on paper it is red (black in the
  // monochrome set); pen 13 erases with the background's colour.
  const gfx::Pen width72 = pens[10], width54 = pens[11];
  // Copying keeps the device width and the geometric flag; only the colour is replaced below.
  gfx::Pen p12 = width72, p13 = width54;
  if (!device_) {
    p12 = Cosmetic(monochrome_ ? background : background ^ 0x0000FF);
    p13 = Cosmetic(background);
  } else {
    p12.colour = monochrome_ ? kBlack : RGB(255, 0, 0);
    p13.colour = background;
  }
  pens[12] = p12;
  pens[13] = p13;
  brushes[2] = {gfx::Brush::Solid, background};
  // On white, the monochrome mask gives the dark grey 0x1F1F1F and the other gives 0xFFFF7F.
  brushes[4] = {gfx::Brush::Solid, background ^ (monochrome_ ? 0xE0E0E0 : 0x000080)};
}

// For screen sets only: a device set would lose its white background.
void PenBrushSet::RefreshWindowColours() {
  background = gfx::GetSysColor(gfx::COLOR_WINDOW);
  MakeBackgroundItems();
}

// Step 0 gets scaleEnd and step n - 1 gets scaleStart; n of 1 or less gives scaleEnd and avoids
// dividing by zero. In the colour set, i = 2 of n = 5 gives a = 0.5 and hue 140, so sector 2, f =
// 1/3 and the result RGB(0, 255, 85).
gfx::COLORREF PenBrushSet::ScaleColourAt(int i, int n) const {
  const double a = n > 1 ? static_cast<double>(n - 1 - i) / (n - 1) : 1.0, b = 1.0 - a;
  const double hue = a * scaleEnd.hue + b * scaleStart.hue;
  const double s = a * scaleEnd.saturation + b * scaleStart.saturation;
  const double v = a * scaleEnd.value + b * scaleStart.value;
  if (scaleEnd.hue < 0 || scaleStart.hue < 0) {
    const int g = static_cast<int>(std::lround(255 * std::clamp(v, 0.0, 1.0)));
    return RGB(g, g, g);
  }
  // The wrap at 360 keeps the sector within 0 to 5, with 5 handled by the default case.
  const double h = std::fmod(std::max(hue, 0.0), 360.0) / 60.0;
  const int sector = static_cast<int>(std::floor(h));
  const double f = h - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, bl = p;
  switch (sector) {
    case 0: r = v, g = t, bl = p; break;
    case 1: r = q, g = v, bl = p; break;
    case 2: r = p, g = v, bl = t; break;
    case 3: r = p, g = q, bl = v; break;
    case 4: r = t, g = p, bl = v; break;
    default: r = v, g = p, bl = q; break;
  }
  auto byte = [](double x) { return static_cast<int>(std::lround(255 * std::clamp(x, 0.0, 1.0))); };
  return RGB(byte(r), byte(g), byte(bl));
}

// Built on the first call, which fixes the screen resolution and window colour read then. Call it
// after the GUI application exists, or the marker size stays based on 96 dpi.
PenBrushSet& PenBrushSet::ScreenColour() {
  static PenBrushSet set(false, 0);
  return set;
}

PenBrushSet& PenBrushSet::ScreenMonochrome() {
  static PenBrushSet set(true, 0);
  return set;
}

PenBrushSet* PenBrushSet::Current() { return g_current != nullptr ? g_current : &ScreenColour(); }
void PenBrushSet::SetCurrent(PenBrushSet* set) { g_current = set; }

}  // namespace kv::ui
