#pragma once
// The painting of a general field picture on a device context: colour bands, the mesh,
// isolines of the potential, vector arrows and the model's boundary edges, in that order (later
// over earlier), block by block with whole blocks culled by their box before any evaluation.
// The same painting serves the screen, printing, export and animation frames.

#include <array>
#include <functional>

#include "platform/gfx/dc.h"
#include "post/picture/band_geometry.h"
#include "post/picture/colour_scale.h"
#include "post/values/picture_settings.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::picture {

/// Display flags of a general picture.
namespace Layers {
inline constexpr int kColourMap = 1, kIsolines = 2, kVectors = 4, kMesh = 8;
}

/// The pens and brushes of a picture and its colour ends (a set for colour, one for grey).
struct PicturePens {
  ColourScheme scheme = ColourScheme::Colour();
  gfx::Pen mesh{gfx::Pen::Solid, 0, gfx::RGB(96, 96, 96)};
  gfx::Pen modelEdge{gfx::Pen::Solid, 2, gfx::RGB(0, 0, 0)};
  gfx::Pen vector{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)};
  gfx::Pen isoline{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)};
  gfx::Brush isolineBrush{gfx::Brush::Solid, gfx::RGB(0, 0, 0)};
  gfx::COLORREF window = gfx::RGB(255, 255, 255);
  static PicturePens Colour();
  static PicturePens Grey();
};

/// What the painting reads of a field view.
struct PictureFrame {
  values::PictureSettings settings = values::PictureSettings::General();
  double scale = 1;              ///< logical units per model unit
  float originX = 0, originY = 0;  ///< logical = floor(model × scale + origin)
  std::array<float, 4> visible{0, 0, 1, 1};  ///< xmin, ymin, xmax, ymax (model units)
  PicturePens pens;
  /// Asked before every block; true stops the layer.
  std::function<bool()> abort;

  gfx::Point ToLogical(float x, float y) const;
};

/// The whole picture (block < 0), or the layers of one block.
void DrawPicture(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& frame, int block = -1);

void DrawColourMap(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& frame, int block = -1);
void DrawMesh(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& frame, int block = -1);
void DrawIsolines(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& frame, int block = -1);
void DrawVectors(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& frame, int block = -1);
void DrawModelEdges(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& frame);

/// An arrow from p along v (model units) with the DC's current pen.
void DrawArrow(gfx::DC& dc, const PictureFrame& frame, FloatPoint p, FloatPoint v);

/// Fills a logical rectangle with colour band k of n (0 the lowest): the legend's bars.
void PaintColourBand(gfx::DC& dc, const gfx::Rect& r, int level, int n, const ColourScheme& scheme);

}  // namespace kv::post::picture
