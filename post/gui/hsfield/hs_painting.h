#pragma once
// The painting of the harmonic and stress field pictures on a device context, layer by layer:
// the colour map (band polygons per mesh triangle, a block of one band filled at once), the
// mesh, then for AC results the field lines and arrows at the phase and at the phase + 90
// degrees, for stress results the undeformed and deformed grid, the deformed model edges, the
// displacement arrows and the principal crosses; the model edges last. Colour levels, band
// geometry and arrows are the general picture's, so every picture and legend agree.

#include <array>
#include <functional>

#include "platform/gfx/dc.h"
#include "post/picture/band_geometry.h"
#include "post/picture/colour_scale.h"
#include "post/values/picture_settings.h"

namespace DavuZaduzEddy {
class ShowDoc;
}
namespace DavuZaduzStress {
class ShowDoc;
}
namespace kv::post::valuesview {
struct LegendLayout;
}

namespace kv::post::gui {

/// Display flags of a harmonic or stress picture.
namespace HsLayers {
inline constexpr int kColourMap = 1, kMesh = 32;
// Harmonic.
inline constexpr int kIsolines = 2, kIsolinesQuadrature = 4, kVectors = 8, kVectorsQuadrature = 16;
// Stress.
inline constexpr int kDeformedEdges = 2, kGrid = 4, kDisplacements = 8, kCrosses = 16;
}  // namespace HsLayers

/// The number of local quantity codes (colour ranges) and vector scales of each variant.
inline constexpr int kHarmonicCodes = 60, kHarmonicVectors = 5, kStressCodes = 21;

/// The pens of the picture: the current pen-and-brush set (colour or monochrome).
struct HsPens {
  picture::ColourScheme scheme = picture::ColourScheme::Colour();
  gfx::Pen mesh{gfx::Pen::Solid, 0, gfx::RGB(255, 255, 255)};
  gfx::Pen modelEdge{gfx::Pen::Solid, 2, gfx::RGB(0, 0, 0)};
  gfx::Pen isoline{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)};
  gfx::Brush isolineBrush{gfx::Brush::Solid, gfx::RGB(0, 0, 0)};
  gfx::Pen isolineQuadrature{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 200)};
  gfx::Brush isolineQuadratureBrush{gfx::Brush::Solid, gfx::RGB(0, 0, 200)};
  gfx::Pen vector{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)};
  gfx::Pen vectorQuadrature{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 200)};
  gfx::Pen deformedEdge{gfx::Pen::Solid, 2, gfx::RGB(200, 0, 0)};
  gfx::Pen grid{gfx::Pen::Solid, 0, gfx::RGB(128, 128, 128)};
  gfx::Pen deformedGrid{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 160)};
  gfx::Pen tension{gfx::Pen::Solid, 0, gfx::RGB(220, 0, 0)};
  gfx::Pen compression{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 220)};
  gfx::COLORREF window = gfx::RGB(255, 255, 255);
  static HsPens Colour();
  static HsPens Monochrome();
};

/// What the painting reads of a field view. The settings' displayFlags, colourQuantity (the
/// colour map's code), vectorKind (vector index) and tensorKind (cross kind) are the view's.
struct HsPicture {
  values::PictureSettings settings;
  double scale = 1;                          ///< device units per model unit
  float originX = 0, originY = 0;            ///< device = floor(model × scale + origin)
  std::array<float, 4> visible{0, 0, 1, 1};  ///< xmin, ymin, xmax, ymax (model units)
  HsPens pens;
  /// Asked before every block; true ends the layer.
  std::function<bool()> abort;
  /// The view exports at a fixed pixel size: field-line ends get no extra pixel.
  bool fixedPixels = false;

  gfx::Point ToLogical(float x, float y) const;
};

/// The settings a new view starts with: 60 ranges and 5 vector scales (harmonic), or the stress
/// layout; layers, code and index of the variant's first picture.
values::PictureSettings HarmonicInitialSettings(int kind, int colourCount);
values::PictureSettings StressInitialSettings(int colourCount);

/// The defaults from per-code minima and maxima (FLT_MAX and its negative where none): ranges
/// rounded to three digits with a margin, grid 5 % of the visible width, field-line step 5 % of
/// the potential's range, vector scales from the largest magnitudes. Layers and codes are left.
values::PictureSettings HarmonicDefaults(const DavuZaduzEddy::ShowDoc& doc, const float* minimum, const float* maximum,
                                         float visibleWidth, int colourCount);
values::PictureSettings StressDefaults(const DavuZaduzStress::ShowDoc& doc, const float* minimum, const float* maximum,
                                       float visibleWidth, int colourCount);
/// Merges computed defaults into a view's settings: the ranges only with acceptRanges, the
/// view's colour count kept with keepColourCount; layers and codes stay the view's.
void MergeSettings(values::PictureSettings& view, const values::PictureSettings& defaults, bool acceptRanges,
                   bool keepColourCount);

/// The largest magnitude of vector index i of a kind among per-code maxima (0 for an index the
/// kind lacks).
double VectorRangeMax(int kind, int index, const float* maximum);
/// The quantity number whose vector index i shows.
int VectorQuantityIndexOfKind(int index, int kind);

/// The whole picture (block < 0), or the layers of one block. The harmonic document's phase is
/// read, never changed: the quadrature layers evaluate at the phase + 90 degrees themselves.
void DrawHarmonicPicture(gfx::DC& dc, const DavuZaduzEddy::ShowDoc& doc, const HsPicture& picture, int block = -1);
void DrawStressPicture(gfx::DC& dc, const DavuZaduzStress::ShowDoc& doc, const HsPicture& picture, int block = -1);

/// One arrow from p along v (model units) with the DC's pen, the head filled in its colour.
void DrawHsArrow(gfx::DC& dc, const HsPicture& picture, picture::FloatPoint p, picture::FloatPoint v);
/// A rectangle in colour index of n, outlined in black when asked (the legend's swatch).
void DrawColourSwatch(gfx::DC& dc, const gfx::Rect& r, int index, int n, const picture::ColourScheme& scheme,
                      bool outlined);
/// The legend's boundary lines with their value texts (leading blanks off, right-aligned and
/// centred on the line) and the black frame round its bar; the DC's pen, brush and text
/// alignment as they were.
void DrawLegendScale(gfx::DC& dc, const valuesview::LegendLayout& layout);

}  // namespace kv::post::gui
