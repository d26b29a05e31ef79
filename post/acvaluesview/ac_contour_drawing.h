#pragma once
// The drawing of a harmonic contour on the field picture: each part a stroke with a direction
// arrow at three quarters of its length, arcs as polylines whose steps follow their radius in
// pixels, and closed branches of positive area as filled regions. On screen every piece is
// drawn with the exclusive-or raster operation, so drawing it again erases it; when printing
// it is drawn once with the copy operation.

#include <vector>

#include "platform/gfx/dc.h"
#include "post/acvaluesview/ac_contour.h"

namespace DavuZaduzEddy {

namespace gfx = kv::gfx;

/// The size of a stroke's arrow, model units: for a stroke of length L and a pen width u.
struct ContourArrowSize {
  bool shown = false;
  double length = 0, width = 0, overlap = 0;
};
ContourArrowSize FitContourArrow(double L, double u);

/// The arrow placed on a stroke: its tip, base and unit direction.
struct ContourArrow {
  ContourArrowSize size;
  Vec2 tip, base, direction;
};
/// Straight from start to end; shown when 1.3 times its length fits in three quarters of it.
ContourArrow PlaceStraightArrow(Vec2 start, Vec2 end, double u);
/// On an arc part: the tip at three quarters of the swept angle.
ContourArrow PlaceArcArrow(const AcContourPart& part, double u);

/// The model points of an arc from `from` to `to` about `centre` (a whole circle when they
/// coincide), in steps of 1 / sqrt(2 R + 1) radians for a radius of R pixels, the target last.
std::vector<Vec2> ArcPolyline(Vec2 from, Vec2 to, Vec2 centre, bool clockwise, double scale);

/// The picture's mapping: device = floor(model x scale + origin).
struct ContourMapping {
  double scale = 1, originX = 0, originY = 0;
  gfx::Point ToDevice(Vec2 p) const;
};

/// Draws the whole contour: every branch filled when some branch is closed and the total area
/// is positive, otherwise each branch filled (closed, positive area) or stroked.
void DrawAcContour(gfx::DC& dc, const AcContour& contour, const ContourMapping& mapping, const gfx::Pen& pen);
/// The strokes of a branch's outline: each drawn part alone, the parts of each chain of model
/// edges as one stroke from the chain's start to its end.
std::vector<AcContourPart> ContourStrokes(const AcBranch& branch);
/// One part's stroke with its arrow.
void DrawAcContourPart(gfx::DC& dc, const AcContourPart& part, const ContourMapping& mapping, const gfx::Pen& pen);

}  // namespace DavuZaduzEddy
