/*
 * Paints harmonic (AC) and stress results into a device context and works out the default picture
 * settings for both. The two entry points draw from back to front: colour map or a cleared block,
 * mesh, lines or grid, arrows or crosses, and last the undeformed outline. The block layers go
 * through ForBlocks, which passes over inactive and out-of-view blocks, and turn node records into
 * position and value arrays for helpers that both pictures share. HsPicture carries the mapping,
 * settings and pens, and a layer puts the pen back before the next one starts. A block number of
 * zero or more limits the block layers to that block and drops the undeformed outline.
 */
#include "post/gui/hsfield/hs_painting.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "common/problem_kind.h"
#include "kit/format/rounding.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_triangles.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/stress_defaults.h"
#include "post/valuesview/stress_legend.h"

namespace kv::post::gui {

using picture::FloatPoint;
using picture::Vertex;

HsPens HsPens::Colour() { return {}; }

// Starts from the default pens and replaces only what is listed here, so a pen that is not named
// keeps its default colour even in the grey scheme.
HsPens HsPens::Monochrome() {
  HsPens p;
  p.scheme = picture::ColourScheme::Grey();
  const gfx::COLORREF black = gfx::RGB(0, 0, 0);
  // Only the colour is replaced; the width and style of these pens stay as the defaults have them.
  for (gfx::Pen* pen : {&p.isolineQuadrature, &p.vectorQuadrature, &p.deformedEdge, &p.deformedGrid, &p.tension,
                        &p.compression})
    pen->colour = black;
  p.isolineQuadrature.style = gfx::Pen::Dot;
  p.isolineQuadratureBrush.colour = black;
  p.grid.colour = gfx::RGB(96, 96, 96);
  return p;
}

gfx::Point HsPicture::ToLogical(float x, float y) const {
  // The scaled value is narrowed to float before the origin is added. Floor rounds down on both
  // sides of zero, where a bare cast would round towards it: -0.5 becomes -1, not 0, so units next
  // to the origin are as wide as the others. Y is not negated.
  return {static_cast<int>(std::floor(static_cast<float>(x * scale) + originX)),
          static_cast<int>(std::floor(static_cast<float>(y * scale) + originY))};
}

// ---------------------------------------------------------------------------------------------
// Settings

values::PictureSettings HarmonicInitialSettings(int kind, int colourCount) {
  values::PictureSettings s = values::PictureSettings::General();
  // Ranges are indexed directly by quantity code and scales by vector index, so both arrays get
  // their full size before HarmonicDefaults writes into them. A quantity that gets no range later
  // keeps the pair 0, 0.
  s.range.assign(kHarmonicCodes, {0.0f, 0.0f});
  s.vectorScale.assign(kHarmonicVectors, 1.0f);
  s.colourCount = colourCount;
  s.displayFlags = HsLayers::kColourMap | HsLayers::kIsolines;
  // The current density's RMS value for AC magnetics, the field strength's for AC conduction.
  s.colourQuantity =
      DavuZaduzEddy::MakeQuantityCode(kind == KindCode(ProblemKind::AcConduction) ? 2 : 8, 1, kind);
  s.vectorKind = 0;
  return s;
}

values::PictureSettings StressInitialSettings(int colourCount) {
  values::PictureSettings s = values::PictureSettings::Stress();
  s.colourCount = colourCount;
  s.displayFlags = HsLayers::kColourMap | HsLayers::kDeformedEdges | HsLayers::kGrid;
  s.colourQuantity = 2;  // von Mises
  s.vectorKind = 0, s.tensorKind = 0;
  return s;
}

// Gives the quantity index behind a vector index. For a kind that is neither AC magnetics nor AC
// conduction, indices 2 and 3 fall back to the quantities of indices 0 and 1, and an unknown index
// gives 0. The numbers for the two AC kinds must agree with the tables in VectorRangeMax.
int VectorQuantityIndexOfKind(int index, int kind) {
  const bool ac6 = kind == KindCode(ProblemKind::AcMagnetics), ac8 = kind == KindCode(ProblemKind::AcConduction);
  switch (index) {
    case 0: return 2;
    case 1: return 5;
    case 2: return ac6 ? 13 : ac8 ? 8 : 2;
    case 3: return ac6 ? 16 : ac8 ? 11 : 5;
    case 4: return 14;
    default: return 0;
  }
}

// Looks up the largest magnitude of a vector, with 0 standing both for a vector the kind does not
// have and for one without values. AC conduction with index 3 reads quantity 11, while AC
// magnetics with index 4 has no entry and gives 0.
double VectorRangeMax(int kind, int index, const float* maximum) {
  int q = -1;
  if (kind == KindCode(ProblemKind::AcMagnetics) && index >= 0 && index <= 3) q = std::array{2, 5, 13, 16}[static_cast<std::size_t>(index)];
  if (kind == KindCode(ProblemKind::AcConduction) && index >= 0 && index <= 4)
    q = std::array{2, 5, 8, 11, 14}[static_cast<std::size_t>(index)];
  if (q < 0) return 0;
  // The array must reach up to the highest code that can be formed here. An entry still at
  // -FLT_MAX never received a value, and turning it into 0 keeps it out of the arrow lengths.
  const float m = maximum[DavuZaduzEddy::MakeQuantityCode(q, 2, kind)];
  return m == -FLT_MAX ? 0.0 : m;
}

values::PictureSettings HarmonicDefaults(const DavuZaduzEddy::ShowDoc& doc, const float* minimum, const float* maximum,
                                         float visibleWidth, int colourCount) {
  values::PictureSettings s = HarmonicInitialSettings(doc.Kind(), colourCount);
  // Quantities reported as undefined keep the 0, 0 range, so their unset extremes never reach
  // DefaultColourRange.
  for (int c = 0; c < kHarmonicCodes; ++c)
    if (!doc.IsQuantityUndefinedIn(c, -1))
      s.range[static_cast<std::size_t>(c)] = values::DefaultColourRange(minimum[c], maximum[c]);
  // A twentieth of the visible width is one grid step. The unrounded value is stored beside the
  // rounded one, and the drawing code uses the rounded one.
  s.gridStepRaw = 0.05f * visibleWidth;
  s.gridStep = static_cast<float>(values::RoundToLeadingDigit(s.gridStepRaw));
  // Code 0 is the quantity whose levels HarmonicIsolines draws. Extremes still at their FLT_MAX
  // start values mean that it has no values, and the span then counts as 0.
  const bool hasPotential = minimum[0] != FLT_MAX && maximum[0] != -FLT_MAX;
  const double span = hasPotential ? static_cast<double>(maximum[0]) - minimum[0] : 0;
  // A twentieth of the span separates two lines: values from 0 to 2 give a raw step of 0.1. A
  // constant or missing potential would give a step of 0, with which HarmonicIsolines draws
  // nothing, so 1 is used instead.
  s.isolineStepRaw = span > 0 ? static_cast<float>(0.05 * span) : 1.0f;
  s.isolineStep = span > 0 ? static_cast<float>(values::RoundToLeadingDigit(s.isolineStepRaw)) : 1.0f;
  // The first level lies half a step above the lower end of the colour range, not of the raw
  // minimum: with a lower end of 0 and a step of 0.1 it is 0.05.
  s.firstIsoline = 0.5f * s.isolineStep + s.range[0][0];
  for (int i = 0; i < kHarmonicVectors; ++i) {
    const double e = VectorRangeMax(doc.Kind(), i, maximum);
    // An arrow is drawn with the length grid step times scale times magnitude, so before rounding
    // the largest one covers 1.5 grid steps: a maximum of 3 gives 0.5, and 3 times 0.5 is 1.5.
    // Without a maximum the scale is 1, which avoids a division by zero.
    s.vectorScale[static_cast<std::size_t>(i)] = static_cast<float>(values::RoundToLeadingDigit(e > 0 ? 1.5 / e : 1.0));
  }
  return s;
}

values::PictureSettings StressDefaults(const DavuZaduzStress::ShowDoc& doc, const float* minimum, const float* maximum,
                                       float visibleWidth, int colourCount) {
  values::StressRanges lo{}, hi{};
  // One bit for each quantity code, which limits this mask to 32 codes.
  std::uint32_t defined = 0;
  for (int i = 0; i < kStressCodes; ++i) {
    lo[static_cast<std::size_t>(i)] = minimum[i], hi[static_cast<std::size_t>(i)] = maximum[i];
    // A quantity without a value in every block gets no range of its own.
    bool any = false;
    // Inactive blocks cannot make a quantity defined, and the search ends at the first active
    // block that has it.
    for (std::size_t b = 0; b < doc.Model().Mesh().blocks.size() && !any; ++b)
      any = doc.Model().Active(b) && !doc.IsQuantityUndefined(i, static_cast<int>(b));
    if (any) defined |= 1u << i;
  }
  values::PictureSettings s = values::ComputeStressDefaults(lo, hi, defined, visibleWidth, colourCount);
  // ComputeStressDefaults returns a fresh settings object, so the layers and the quantity are set
  // here again. They repeat the choice in StressInitialSettings, and both places have to change
  // together.
  s.displayFlags = HsLayers::kColourMap | HsLayers::kDeformedEdges | HsLayers::kGrid;
  s.colourQuantity = 2;
  return s;
}

void MergeSettings(values::PictureSettings& view, const values::PictureSettings& defaults, bool acceptRanges,
                   bool keepColourCount) {
  values::ApplyStressSettings(view, defaults, acceptRanges, keepColourCount);
}

// ---------------------------------------------------------------------------------------------
// Common helpers

namespace {

using kv::post::hs::ElementTable;
using kv::post::hs::ResultsModel;

/// The visibility test of a model rectangle (left, bottom, right, top grown by g).
bool Visible(gfx::DC& dc, const HsPicture& p, const float bounds[4], float g) {
  // Table bounds are left, top, right, bottom with top the smaller y.
  const float x0 = bounds[0] - g, y0 = std::min(bounds[1], bounds[3]) - g, x1 = bounds[2] + g,
              y1 = std::max(bounds[1], bounds[3]) + g;
  // The cheap test in model units comes first, so that blocks clearly out of view are dropped
  // before anything is asked of the device context. The visible array holds left, lower y, right,
  // upper y.
  if (x1 < p.visible[0] || x0 > p.visible[2] || y1 < p.visible[1] || y0 > p.visible[3]) return false;
  const gfx::Point a = p.ToLogical(x0, y0), b = p.ToLogical(x1, y1);
  // The extra unit keeps the rectangle from being empty when both corners fall on the same unit: a
  // block shrunk to (5, 10) is tested as 5 to 6 by 9 to 10.
  const gfx::Rect r{a.x, std::min(a.y - 1, b.y), b.x + 1, std::max(a.y - 1, b.y)};
  return dc.RectVisible(r);
}

/// Runs fn for every visible meshed block (or the one asked for), asking abort before each.
template <class Grow, class Fn>
void ForBlocks(gfx::DC& dc, const ResultsModel& model, const HsPicture& p, int only, Grow&& grow, Fn&& fn) {
  const std::size_t count = model.Mesh().blocks.size();
  for (std::size_t b = 0; b < count; ++b) {
    if (only >= 0 && static_cast<std::size_t>(only) != b) continue;
    if (!model.Active(b)) continue;
    // An abort ends this loop only. The caller carries on, draws the lines it has already gathered
    // and restores its pen, and the next layer asks again at its first block.
    if (p.abort && p.abort()) return;
    const ElementTable& t = model.Table(b);
    // The margin is in model units and may differ by block. Arrows and displaced grids can reach
    // out of their block, and without it they would vanish as soon as the block itself left the
    // view.
    if (!Visible(dc, p, t.bounds, grow(b))) continue;
    fn(static_cast<int>(b), t);
  }
}

// A pair of model coordinates. In the node arrays it stands at the block table's local node index,
// so the triangles' indices address it directly.
struct Corner {
  float x = 0, y = 0;
};

/// Consecutive polygons of one colour in one call of the device context.
class Fills {
public:
  explicit Fills(gfx::DC& dc) : dc_(dc) {}
  // Polygons are gathered while the colour stays the same, and a new colour first sends out the
  // gathered ones. The painting order is therefore the order of the calls, even if a colour comes
  // back later.
  void Add(gfx::COLORREF colour, std::span<const gfx::Point> pts) {
    if (!counts_.empty() && colour != colour_) Flush();
    colour_ = colour;
    points_.insert(points_.end(), pts.begin(), pts.end());
    counts_.push_back(static_cast<int>(pts.size()));
  }
  // Has to be called after the last Add, because nothing sends out the remaining polygons on
  // destruction. The solid brush stays selected afterwards, which is why the colour map functions
  // remember the earlier brush themselves.
  void Flush() {
    if (counts_.empty()) return;
    dc_.SelectBrush({gfx::Brush::Solid, colour_});
    dc_.Polygons(points_, counts_);
    points_.clear(), counts_.clear();
  }

private:
  gfx::DC& dc_;
  gfx::COLORREF colour_ = 0;
  std::vector<gfx::Point> points_;
  std::vector<int> counts_;
};

/// The colour map over a block's node values: one fill when all nodes share a band, else the
/// band polygons of every triangle.
void ColourBlock(gfx::DC& dc, const HsPicture& p, const ElementTable& t, const std::vector<Corner>& nodes,
                 const std::vector<double>& z, const picture::ColourRange& range, const std::vector<gfx::COLORREF>& colours,
                 bool squareRadius) {
  Fills fills(dc);
  // With squareRadius the band corners arrive as x and y squared, and the root brings them back.
  // The lower limit of 0 keeps a slightly negative rounding result from becoming NaN.
  auto device = [&](float x, float y) { return p.ToLogical(x, squareRadius ? std::sqrt(std::max(0.0f, y)) : y); };
  if (!z.empty()) {
    // The start values lie outside the valid levels on opposite sides, so the first node sets
    // both.
    int lo = range.n, hi = -1;
    for (double v : z) {
      // Values beyond the range take the end colours: with 10 bands, level 12 is painted as band
      // 9.
      const int k = std::clamp(range.Level(v), 0, range.n - 1);
      lo = std::min(lo, k), hi = std::max(hi, k);
    }
    // One NaN or infinite node rules out the single fill, since its clamped level says nothing
    // about the value there.
    bool finite = true;
    for (double v : z) finite &= std::isfinite(v);
    if (lo == hi && finite) {
      // The whole block in one colour: its triangles in one fill.
      for (const auto& tri : t.triangles) {
        // The node positions have not been squared at this point, so they go straight to ToLogical
        // and not through the device lambda.
        const gfx::Point pts[3] = {p.ToLogical(nodes[static_cast<std::size_t>(tri[0])].x, nodes[static_cast<std::size_t>(tri[0])].y),
                                   p.ToLogical(nodes[static_cast<std::size_t>(tri[1])].x, nodes[static_cast<std::size_t>(tri[1])].y),
                                   p.ToLogical(nodes[static_cast<std::size_t>(tri[2])].x, nodes[static_cast<std::size_t>(tri[2])].y)};
        fills.Add(colours[static_cast<std::size_t>(lo)], pts);
      }
      fills.Flush();
      return;
    }
  }
  // A triangle cut by the two parallel limits of a band has at most five corners, which sets the
  // size of this buffer and the cap on the copied corners.
  gfx::Point pts[5];
  for (const auto& tri : t.triangles) {
    std::array<Vertex, 3> v;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t n = static_cast<std::size_t>(tri[k]);
      // Values are interpolated linearly in y squared here, not in y. Between y = 1 with value 0
      // and y = 3 with value 8, the value 4 lies at y squared = 5, which is y = 2.24 and not 2.
      const float y = squareRadius ? nodes[n].y * nodes[n].y : nodes[n].y;
      v[k] = {nodes[n].x, y, z[n]};
    }
    picture::BandPolygons(v, range, squareRadius, [&](int level, std::span<const FloatPoint> corners) {
      const std::size_t n = std::min<std::size_t>(corners.size(), 5);
      for (std::size_t i = 0; i < n; ++i) pts[i] = device(corners[i].x, corners[i].y);
      // Bands below or above the range use the first or last colour, as in the single fill, so
      // neighbouring blocks match whichever way they were painted.
      fills.Add(colours[static_cast<std::size_t>(std::clamp(level, 0, range.n - 1))], std::span<const gfx::Point>(pts, n));
    });
  }
  fills.Flush();
}

// Builds the table once for a whole layer, indexed by level. The colour map functions ask for at
// least 3 entries.
std::vector<gfx::COLORREF> Colours(int n, const picture::ColourScheme& scheme) {
  std::vector<gfx::COLORREF> c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i)] = picture::LevelColor(i, n, scheme);
  return c;
}

/// Every mesh edge of a block once, with the DC's pen.
void MeshOf(gfx::DC& dc, const HsPicture& p, const ElementTable& t, const std::vector<Corner>& nodes) {
  std::vector<std::pair<std::int32_t, std::int32_t>> edges;
  edges.reserve(t.triangles.size() * 3);
  for (const auto& tri : t.triangles)
    for (std::size_t k = 0; k < 3; ++k) {
      std::int32_t a = tri[k], c = tri[(k + 1) % 3];
      // Putting the smaller index first makes the edge equal from both of its triangles: 7-4 and
      // 4-7 both become 4-7.
      if (a > c) std::swap(a, c);
      edges.emplace_back(a, c);
    }
  // Removing duplicates works on neighbours only, so the sort must come first. Two triangles with
  // a common side give six pairs and five lines. The indices belong to this block's table, so an
  // edge between two blocks is drawn once by each of them.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<gfx::Point> pts;
  std::vector<int> counts;
  for (const auto& [a, c] : edges) {
    pts.push_back(p.ToLogical(nodes[static_cast<std::size_t>(a)].x, nodes[static_cast<std::size_t>(a)].y));
    pts.push_back(p.ToLogical(nodes[static_cast<std::size_t>(c)].x, nodes[static_cast<std::size_t>(c)].y));
    counts.push_back(2);
  }
  dc.Polylines(pts, counts);
}

/// Field lines of a block: levels first + k step of the node values.
void IsolinesOf(gfx::DC& dc, const HsPicture& p, const ElementTable& t, const std::vector<Corner>& nodes,
                const std::vector<double>& z, double step, double first, bool squareRadius) {
  std::vector<gfx::Point> pts;
  std::vector<int> counts;
  for (const auto& tri : t.triangles) {
    std::array<Vertex, 3> v;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t n = static_cast<std::size_t>(tri[k]);
      v[k] = {nodes[n].x, nodes[n].y, z[n]};
    }
    // A triangle with a NaN or infinite corner gets no lines, because no level can be placed in
    // it.
    if (!std::isfinite(v[0].z) || !std::isfinite(v[1].z) || !std::isfinite(v[2].z)) continue;
    picture::SortThreeByValue(v);
    // This test uses the scale on true distances, so it has to stay ahead of the step that squares
    // y. Where lines would run together, the triangle is filled with the brush that the caller
    // selected for the layer.
    if (picture::IsolinesTooDense(v, p.scale, step)) {
      const gfx::Point blot[3] = {p.ToLogical(v[0].x, v[0].y), p.ToLogical(v[1].x, v[1].y), p.ToLogical(v[2].x, v[2].y)};
      // The fill goes out at once while the lines wait until the end, so the line pen must be back
      // in the context before the final Polylines call.
      const gfx::Pen old = dc.SelectPen({gfx::Pen::Null, 0, 0});
      dc.Polygon(blot);
      dc.SelectPen(old);
      continue;
    }
    // From here on the corners are in x and y squared, matching ColourBlock, so the lines follow
    // the edges of its colour bands.
    if (squareRadius)
      for (Vertex& c : v) c.y = c.y * c.y;
    picture::IsolineSegments(v, step, first, squareRadius, [&](FloatPoint a, FloatPoint b) {
      const float ay = squareRadius ? std::sqrt(std::max(0.0f, a.y)) : a.y;
      const float by = squareRadius ? std::sqrt(std::max(0.0f, b.y)) : b.y;
      const gfx::Point s = p.ToLogical(a.x, ay), e = p.ToLogical(b.x, by);
      pts.push_back(s), pts.push_back(e);
      // The count must equal the number of points pushed for the segment: 2 for the bare pair, 3
      // with the extra end point. One wrong count would shift the lines after it.
      if (p.fixedPixels) {
        counts.push_back(2);
      } else {
        // One device unit further, so that the end pixel is drawn.
        pts.push_back({e.x + 1, e.y});
        counts.push_back(3);
      }
    });
  }
  if (!counts.empty()) dc.Polylines(pts, counts);
}

/// Barycentric weights of a point in a triangle; false outside. A point on an edge shared by two
/// triangles belongs to one of them only (by the edge's direction: by y, then by x).
bool Weights(const Corner c[3], double x, double y, double w[3]) {
  // Twice the signed area of the triangle; its sign gives the direction in which the corners run.
  // For (0,0), (1,0), (0,1) it is 1, and the point (0.25, 0.25) gets the weights 0.5, 0.25 and
  // 0.25. A triangle without area contains no points.
  const double d = (c[1].y - c[2].y) * (c[0].x - c[2].x) + (c[2].x - c[1].x) * (c[0].y - c[2].y);
  if (d == 0) return false;
  w[0] = ((c[1].y - c[2].y) * (x - c[2].x) + (c[2].x - c[1].x) * (y - c[2].y)) / d;
  w[1] = ((c[2].y - c[0].y) * (x - c[2].x) + (c[0].x - c[2].x) * (y - c[2].y)) / d;
  w[2] = 1 - w[0] - w[1];
  if (w[0] < 0 || w[1] < 0 || w[2] < 0) return false;
  for (int e = 0; e < 3; ++e) {
    // A weight of exactly 0 puts the point on the side opposite that corner. Points strictly
    // inside need no further test.
    if (w[e] != 0) continue;
    const Corner& from = c[(e + 1) % 3];
    const Corner& to = c[(e + 2) % 3];
    const double dx = to.x - from.x, dy = to.y - from.y;
    // Neighbours that run the same way pass their common side in opposite directions, so one
    // accepts and the other refuses; the sign of d keeps this true when they run differently. In
    // (0,0), (1,0), (0,1) the bottom side has dy = 0 and dx = 1 and is accepted, while the slanted
    // side has dy = 1 and is refused. Without this rule, a shared point would get two arrows.
    if ((d > 0) != (dy < 0 || (dy == 0 && dx > 0))) return false;
  }
  return true;
}

/// The grid points (origin + k s) inside each triangle of a block: fn(triangle, corners, weights, x, y).
template <class Fn>
void GridPoints(const ElementTable& t, const std::vector<Corner>& nodes, float x0, float y0, float s, Fn&& fn) {
  for (std::size_t i = 0; i < t.triangles.size(); ++i) {
    const auto& tri = t.triangles[i];
    const Corner c[3] = {nodes[static_cast<std::size_t>(tri[0])], nodes[static_cast<std::size_t>(tri[1])],
                         nodes[static_cast<std::size_t>(tri[2])]};
    const float xmin = std::min({c[0].x, c[1].x, c[2].x}), xmax = std::max({c[0].x, c[1].x, c[2].x});
    const float ymin = std::min({c[0].y, c[1].y, c[2].y}), ymax = std::max({c[0].y, c[1].y, c[2].y});
    // First and last grid index within the triangle's bounding box. With an origin of 0, a step of
    // 2 and x from 3 to 7, the indices are 2 and 3, which gives x = 4 and 6. The step must be
    // positive, and the callers check that beforehand.
    const long i0 = static_cast<long>(std::ceil((xmin - x0) / s)), i1 = static_cast<long>(std::floor((xmax - x0) / s));
    const long j0 = static_cast<long>(std::ceil((ymin - y0) / s)), j1 = static_cast<long>(std::floor((ymax - y0) / s));
    for (long a = i0; a <= i1; ++a)
      for (long b = j0; b <= j1; ++b) {
        // Multiplying from the origin, and not adding step by step, gives the same coordinates for
        // an index in every triangle. The edge rule in Weights depends on that.
        const float x = x0 + static_cast<float>(a) * s, y = y0 + static_cast<float>(b) * s;
        double w[3];
        if (Weights(c, x, y, w)) fn(i, c, w, x, y);
      }
  }
}

// Takes the undeformed positions straight from the model, without reading field records. The
// table's node list translates the local index into the model's node number.
std::vector<Corner> NodeCorners(const ResultsModel& model, const ElementTable& t) {
  std::vector<Corner> c(t.node.size());
  for (std::size_t k = 0; k < c.size(); ++k) {
    const std::size_t n = static_cast<std::size_t>(t.node[k]);
    c[k] = {model.NodeX(n), model.NodeY(n)};
  }
  return c;
}

/// The model's outline edges (boundaries and label changes) in view, each point moved by
/// displace (identity for the undeformed outline).
template <class Displace>
void OutlineEdges(gfx::DC& dc, const HsPicture& p, const ResultsModel& model, bool testBounds, Displace&& displace) {
  const kv::post::ResultsMesh& m = model.Mesh();
  const double factor = model.Factor();
  std::vector<gfx::Point> pts;
  std::vector<int> counts;
  std::vector<Corner> line;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    // Only edges that carry this mark belong to the outline; plain mesh edges are left out.
    if ((model.EdgeMark(e) & 0x10) == 0) continue;
    const kv::post::MeshEdge& edge = m.edges[e];
    if (edge.vertex[0] < 0 || edge.vertex[1] < 0) continue;
    line.clear();
    const std::size_t v0 = static_cast<std::size_t>(edge.vertex[0]), v1 = static_cast<std::size_t>(edge.vertex[1]);
    line.push_back({model.VertexX(v0), model.VertexY(v0)});
    // The inner points lie as x, y pairs in one flat array. Checking the array size as well as the
    // node count shortens the line when a pair is absent and avoids reading past the end. These
    // coordinates are multiplied by the model's factor here, unlike those from VertexX and
    // VertexY.
    for (int i = 0; i < edge.InnerNodes() && static_cast<std::size_t>(2 * i + 1) < edge.inner.size(); ++i)
      line.push_back({static_cast<float>(edge.inner[static_cast<std::size_t>(2 * i)] * factor),
                      static_cast<float>(edge.inner[static_cast<std::size_t>(2 * i + 1)] * factor)});
    line.push_back({model.VertexX(v1), model.VertexY(v1)});
    // The test looks at the points before they are displaced. A caller that moves them has to
    // switch it off, or an edge that moves into view would be lost.
    if (testBounds) {
      float b[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (const Corner& c : line) b[0] = std::min(b[0], c.x), b[1] = std::min(b[1], c.y), b[2] = std::max(b[2], c.x), b[3] = std::max(b[3], c.y);
      if (b[2] < p.visible[0] || b[0] > p.visible[2] || b[3] < p.visible[1] || b[1] > p.visible[3]) continue;
    }
    for (const Corner& c : line) {
      const Corner d = displace(c);
      pts.push_back(p.ToLogical(d.x, d.y));
    }
    counts.push_back(static_cast<int>(line.size()));
  }
  if (!counts.empty()) dc.Polylines(pts, counts);
}

}  // namespace

// The vector is the whole arrow in model units, already scaled by the caller. Shaft and head are
// drawn independently, as either may be absent from the geometry.
void DrawHsArrow(gfx::DC& dc, const HsPicture& p, FloatPoint at, FloatPoint v) {
  // A pen of width 0 counts as one unit wide. Dividing by the scale turns the width into model
  // units, which the arrow geometry works in.
  const int penWidth = std::max(1, dc.GetPen().width);
  const picture::Arrow a = picture::ArrowGeometry(at, v, penWidth / p.scale);
  if (a.hasShaft) {
    const gfx::Point line[2] = {p.ToLogical(at.x, at.y), p.ToLogical(a.shaftEnd.x, a.shaftEnd.y)};
    dc.Polyline(line);
  }
  if (a.hasHead) {
    const gfx::Point head[4] = {p.ToLogical(a.head[0].x, a.head[0].y), p.ToLogical(a.head[1].x, a.head[1].y),
                                p.ToLogical(a.head[2].x, a.head[2].y), p.ToLogical(a.head[3].x, a.head[3].y)};
    // The head is filled in the pen's colour, so a caller selects a pen and need not care about
    // the brush.
    const gfx::Brush old = dc.SelectBrush({gfx::Brush::Solid, dc.GetPen().colour});
    dc.Polygon(head);
    dc.SelectBrush(old);
  }
}

void DrawColourSwatch(gfx::DC& dc, const gfx::Rect& r, int index, int n, const picture::ColourScheme& scheme, bool outlined) {
  // Saving and restoring the whole state brings back pen and brush in one step; -1 stands for the
  // most recent save.
  dc.SaveDC();
  dc.SelectPen(outlined ? gfx::Pen{gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)} : gfx::Pen{gfx::Pen::Null, 0, 0});
  dc.SelectBrush({gfx::Brush::Solid, picture::LevelColor(index, n, scheme)});
  dc.Rectangle(r);
  dc.RestoreDC(-1);
}

void DrawLegendScale(gfx::DC& dc, const valuesview::LegendLayout& l) {
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Solid, 0, gfx::RGB(0, 0, 0)});
  // Labels are anchored at their right end on the baseline, so numbers of different length line up
  // at textRight.
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_BASELINE | gfx::TA_RIGHT);
  const int ascent = dc.GetTextMetrics().tmAscent;
  for (const valuesview::LegendLayout::Boundary& b : l.boundaries) {
    dc.MoveTo({b.x0, b.y});
    dc.LineTo({b.x1, b.y});
    std::string text = b.text;
    // Leading blanks go, as alignment is done by the anchor. A text of blanks only becomes empty,
    // because a failed search gives npos and the erase then covers the whole string.
    text.erase(0, text.find_first_not_of(' '));
    // Moving the baseline by half the ascent centres the digits on the boundary line: with an
    // ascent of 12 and a line at 100, the baseline is at 106.
    dc.TextOut({b.textRight, b.y + ascent / 2}, text);
  }
  // The frame comes after the lines and with an empty brush, so it does not cover what it
  // surrounds.
  const gfx::Brush oldBrush = dc.SelectBrush({gfx::Brush::Null, gfx::RGB(255, 255, 255)});
  dc.Rectangle({l.frame.left, l.frame.top, l.frame.right, l.frame.bottom});
  dc.SelectBrush(oldBrush);
  dc.SetTextAlign(oldAlign);
  dc.SelectPen(oldPen);
}

// ---------------------------------------------------------------------------------------------
// Harmonic

namespace {

using DavuZaduzEddy::AcEvaluator;
using DavuZaduzEddy::AcPoint;

/// The vector of index i at a point, at the evaluator's phase.
FloatPoint HarmonicVector(const AcEvaluator& e, int kind, int index, int block, const AcPoint& pt) {
  const DavuZaduzEddy::CVector field{pt.fx, pt.fy};
  DavuZaduzEddy::Vec2 v{};
  const bool ac6 = kind == KindCode(ProblemKind::AcMagnetics);
  // The order of the indices must match VectorRangeMax, which supplies the scale and reach for the
  // same index. Poynting vector and force density come back as real vectors, so they skip
  // VectorAtPhase, unlike the complex fields. Index 4 with AC magnetics leaves the vector at zero.
  switch (index) {
    case 0: v = e.VectorAtPhase(field); break;
    case 1: v = e.VectorAtPhase(e.FluxVectorAt(block, pt, field)); break;
    case 2: v = ac6 ? e.PoyntingVectorAt(block, pt, field, 0) : e.VectorAtPhase(e.ConductionCurrentAt(block, pt)); break;
    case 3: v = ac6 ? e.LorentzForceDensityAt(block, pt, field, 0) : e.VectorAtPhase(e.DisplacementCurrentAt(block, pt)); break;
    case 4:
      if (!ac6) v = e.VectorAtPhase(e.TotalCurrentAt(block, pt));
      break;
    default: break;
  }
  return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

void HarmonicColourMap(gfx::DC& dc, const DavuZaduzEddy::ShowDoc& doc, const AcEvaluator& e, const HsPicture& p, int only) {
  const values::PictureSettings& s = p.settings;
  const int code = s.colourQuantity;
  // A code outside the range array draws nothing.
  if (code < 0 || static_cast<std::size_t>(code) >= s.range.size()) return;
  const picture::ColourRange range{std::max(s.colourCount, 3), s.range[static_cast<std::size_t>(code)][0],
                                   s.range[static_cast<std::size_t>(code)][1]};
  const bool axisymmetricAc = doc.Kind() == KindCode(ProblemKind::AcMagnetics) && doc.Props().geometryClass == 1;
  // Only code 0 of an axisymmetric AC magnetics problem is interpolated over the squared radius;
  // the other quantities are taken as linear in y.
  const bool squareRadius = axisymmetricAc && code == 0;
  const std::vector<gfx::COLORREF> colours = Colours(range.n, p.pens.scheme);
  // Without an outline, the triangles and bands join without visible seams.
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Null, 0, 0});
  const gfx::Brush oldBrush = dc.GetBrush();
  const ResultsModel& model = doc.Model();
  ForBlocks(dc, model, p, only, [](std::size_t) { return 0.0f; }, [&](int b, const ElementTable& t) {
    // A block that lacks the quantity stays unpainted, showing what lay beneath.
    if (doc.IsQuantityUndefinedIn(code, b)) return;
    std::vector<Corner> nodes(t.node.size());
    std::vector<double> z(t.node.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const AcPoint pt = doc.NodePoint(static_cast<std::size_t>(b), k);
      nodes[k] = {pt.x, pt.y};
      z[k] = e.LocalValue(code, b, pt);
    }
    ColourBlock(dc, p, t, nodes, z, range, colours, squareRadius);
  });
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

void HarmonicIsolines(gfx::DC& dc, const DavuZaduzEddy::ShowDoc& doc, const AcEvaluator& e, const HsPicture& p, int only) {
  const double step = p.settings.isolineStep, first = p.settings.firstIsoline;
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!(step > 0)) return;
  // No test of the quantity is needed as in the colour map, because these lines are drawn from
  // code 0 whatever the map shows.
  const bool squareRadius = doc.Kind() == KindCode(ProblemKind::AcMagnetics) && doc.Props().geometryClass == 1;
  ForBlocks(dc, doc.Model(), p, only, [](std::size_t) { return 0.0f; }, [&](int b, const ElementTable& t) {
    std::vector<Corner> nodes(t.node.size());
    std::vector<double> z(t.node.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const AcPoint pt = doc.NodePoint(static_cast<std::size_t>(b), k);
      nodes[k] = {pt.x, pt.y};
      z[k] = e.LocalValue(0, b, pt);
    }
    IsolinesOf(dc, p, t, nodes, z, step, first, squareRadius);
  });
}

void HarmonicVectors(gfx::DC& dc, const DavuZaduzEddy::ShowDoc& doc, const AcEvaluator& e, const HsPicture& p, int only) {
  const values::PictureSettings& s = p.settings;
  const int index = s.vectorKind;
  const float g = s.gridStep;
  if (!(g > 0) || index < 0 || static_cast<std::size_t>(index) >= s.vectorScale.size()) return;
  // Turns a field magnitude into a length in model units: with a step of 2 and a scale of 0.5, a
  // magnitude of 3 is drawn 3 units long, or 1.5 steps.
  const float f = g * s.vectorScale[static_cast<std::size_t>(index)];
  const float* bounds = doc.Model().Bounds();
  // The grid starts slightly more than half a step outside the model, so the first row falls
  // slightly less than half a step inside: with a step of 1 and a left bound of 0, at 0.49999. The
  // small excess keeps points off sides that lie at exact half steps.
  const float x0 = static_cast<float>(bounds[0] - 0.50001 * g), y0 = static_cast<float>(std::min(bounds[1], bounds[3]) - 0.50001 * g);
  // Arrows reach out of their block by at most f times the largest magnitude.
  const float reach = static_cast<float>(f * VectorRangeMax(doc.Kind(), index, doc.RangeMax().data()));
  ForBlocks(dc, doc.Model(), p, only, [&](std::size_t) { return reach; }, [&](int b, const ElementTable& t) {
    std::vector<AcPoint> records(t.node.size());
    std::vector<Corner> nodes(t.node.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      records[k] = doc.NodePoint(static_cast<std::size_t>(b), k);
      nodes[k] = {records[k].x, records[k].y};
    }
    GridPoints(t, nodes, x0, y0, g, [&](std::size_t i, const Corner*, const double* w, float x, float y) {
      const auto& tri = t.triangles[i];
      const AcPoint& a = records[static_cast<std::size_t>(tri[0])];
      const AcPoint& c = records[static_cast<std::size_t>(tri[1])];
      const AcPoint& d = records[static_cast<std::size_t>(tri[2])];
      // The record is interpolated from the three corner records and the position, so the weights
      // that GridPoints passes are not needed here.
      const DavuZaduzEddy::AcPoint pt = DavuZaduzEddy::InterpolateElementPoint(a, c, d, {x, y});
      (void)w;
      const FloatPoint v = HarmonicVector(e, doc.Kind(), index, b, pt);
      DrawHsArrow(dc, p, {x, y}, {v.x * f, v.y * f});
    });
  });
}

}  // namespace

void DrawHarmonicPicture(gfx::DC& dc, const DavuZaduzEddy::ShowDoc& doc, const HsPicture& p, int block) {
  if (!doc.IsOpen()) return;
  const int flags = p.settings.displayFlags;
  AcEvaluator atPhase(doc), quadrature(doc);
  // The second evaluator runs a quarter period ahead: with the document at 30 degrees it works at
  // 120. Keeping two evaluators lets the layers switch between phases without changing the
  // document.
  quadrature.SetPhase(doc.GetPhase() + 90);
  if (flags & HsLayers::kColourMap) {
    HarmonicColourMap(dc, doc, atPhase, p, block);
  } else if (block >= 0) {
    // The block cleared to the window colour.
    const gfx::Pen old = dc.SelectPen({gfx::Pen::Null, 0, 0});
    // Needed when a single block is redrawn without a colour map, as its old contents would
    // otherwise show through. A picture of the whole model is not cleared here.
    const ElementTable& t = doc.Model().Table(static_cast<std::size_t>(block));
    const std::vector<Corner> nodes = NodeCorners(doc.Model(), t);
    Fills fills(dc);
    for (const auto& tri : t.triangles) {
      const gfx::Point pts[3] = {p.ToLogical(nodes[static_cast<std::size_t>(tri[0])].x, nodes[static_cast<std::size_t>(tri[0])].y),
                                 p.ToLogical(nodes[static_cast<std::size_t>(tri[1])].x, nodes[static_cast<std::size_t>(tri[1])].y),
                                 p.ToLogical(nodes[static_cast<std::size_t>(tri[2])].x, nodes[static_cast<std::size_t>(tri[2])].y)};
      fills.Add(p.pens.window, pts);
    }
    fills.Flush();
    dc.SelectPen(old);
  }
  if (flags & HsLayers::kMesh) {
    const gfx::Pen old = dc.SelectPen(p.pens.mesh);
    ForBlocks(dc, doc.Model(), p, block, [](std::size_t) { return 0.0f; },
              [&](int, const ElementTable& t) { MeshOf(dc, p, t, NodeCorners(doc.Model(), t)); });
    dc.SelectPen(old);
  }
  // Selects pen and brush around one layer and puts both back. The brush matters for field lines,
  // because too dense triangles are filled with it; arrows choose their own, so those layers pass
  // the current one.
  auto layer = [&](const gfx::Pen& pen, const gfx::Brush& brush, auto&& draw) {
    const gfx::Pen oldPen = dc.SelectPen(pen);
    const gfx::Brush oldBrush = dc.SelectBrush(brush);
    draw();
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
  };
  // Quadrature layers are painted ahead of their in-phase partners, which therefore lie on top
  // where they cross.
  if (flags & HsLayers::kIsolinesQuadrature)
    layer(p.pens.isolineQuadrature, p.pens.isolineQuadratureBrush, [&] { HarmonicIsolines(dc, doc, quadrature, p, block); });
  if (flags & HsLayers::kIsolines)
    layer(p.pens.isoline, p.pens.isolineBrush, [&] { HarmonicIsolines(dc, doc, atPhase, p, block); });
  if (flags & HsLayers::kVectorsQuadrature)
    layer(p.pens.vectorQuadrature, dc.GetBrush(), [&] { HarmonicVectors(dc, doc, quadrature, p, block); });
  if (flags & HsLayers::kVectors) layer(p.pens.vector, dc.GetBrush(), [&] { HarmonicVectors(dc, doc, atPhase, p, block); });
  // The outline comes last so that no other layer hides it.
  if (block < 0) {
    const gfx::Pen old = dc.SelectPen(p.pens.modelEdge);
    OutlineEdges(dc, p, doc.Model(), true, [](Corner c) { return c; });
    dc.SelectPen(old);
  }
}

// ---------------------------------------------------------------------------------------------
// Stress

namespace {

using DavuZaduzStress::ElementPoint;

// Interpolates a record with the weights found by GridPoints. The position is the one passed in,
// not a mixture, and fields not listed below keep their default values.
ElementPoint Mix(const ElementPoint& a, const ElementPoint& b, const ElementPoint& c, const double w[3], float x, float y) {
  auto m = [&](float ElementPoint::*f) {
    return static_cast<float>(w[0] * (a.*f) + w[1] * (b.*f) + w[2] * (c.*f));
  };
  ElementPoint p;
  p.x = x, p.y = y;
  p.u = m(&ElementPoint::u), p.v = m(&ElementPoint::v), p.T = m(&ElementPoint::T);
  p.ex = m(&ElementPoint::ex), p.ey = m(&ElementPoint::ey), p.exy = m(&ElementPoint::exy);
  return p;
}

/// Principal values of a symmetric tensor with their unit directions, the larger first.
struct PrincipalPair {
  double value[2];
  double dir[2][2];
};

// Mohr's circle gives centre c and radius r, and the values are c + r and c - r. For 3, 1 and no
// shear they are 3 and 1 at angle 0; for pure shear of 5 they are 5 and -5 at 45 degrees.
PrincipalPair Principals(double xx, double yy, double xy) {
  const double c = 0.5 * (xx + yy), r = std::hypot(0.5 * (xx - yy), xy);
  // The two-argument arctangent also covers xx equal to yy. With no shear either, every direction
  // is principal and the angle comes out as 0.
  const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
  PrincipalPair p{};
  p.value[0] = c + r, p.value[1] = c - r;
  p.dir[0][0] = std::cos(angle), p.dir[0][1] = std::sin(angle);
  // The second direction is the first one turned by 90 degrees.
  p.dir[1][0] = -std::sin(angle), p.dir[1][1] = std::cos(angle);
  return p;
}

// Two parallel arrays over a block's local node index: full records for interpolation, and bare
// positions for the helpers that need no more.
struct StressBlock {
  std::vector<ElementPoint> records;
  std::vector<Corner> nodes;
};

StressBlock StressNodes(const DavuZaduzStress::ShowDoc& doc, int b, const ElementTable& t) {
  StressBlock s;
  s.records.resize(t.node.size());
  s.nodes.resize(t.node.size());
  for (std::size_t k = 0; k < t.node.size(); ++k) {
    s.records[k] = doc.NodePoint(static_cast<std::size_t>(b), k);
    s.nodes[k] = {s.records[k].x, s.records[k].y};
  }
  return s;
}

void StressColourMap(gfx::DC& dc, const DavuZaduzStress::ShowDoc& doc, const HsPicture& p, int only) {
  const values::PictureSettings& s = p.settings;
  const int code = s.colourQuantity;
  // The code has to be valid for the list of point values and for the range array, which are sized
  // separately.
  if (code < 0 || code >= kStressCodes || static_cast<std::size_t>(code) >= s.range.size()) return;
  const picture::ColourRange range{std::max(s.colourCount, 3), s.range[static_cast<std::size_t>(code)][0],
                                   s.range[static_cast<std::size_t>(code)][1]};
  const std::vector<gfx::COLORREF> colours = Colours(range.n, p.pens.scheme);
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Null, 0, 0});
  const gfx::Brush oldBrush = dc.GetBrush();
  ForBlocks(dc, doc.Model(), p, only, [](std::size_t) { return 0.0f; }, [&](int b, const ElementTable& t) {
    if (doc.IsQuantityUndefined(code, b)) return;
    // Fetched once for the block and then used for all of its nodes.
    const DavuZaduzStress::StressContext context = doc.ContextOf(b);
    const StressBlock sb = StressNodes(doc, b, t);
    std::vector<double> z(t.node.size());
    for (std::size_t k = 0; k < z.size(); ++k)
      z[k] = DavuZaduzStress::ComputePointValues(context, sb.records[k])[static_cast<std::size_t>(code)];
    ColourBlock(dc, p, t, sb.nodes, z, range, colours, false);
  });
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

/// The grid lines crossing the block's triangles, every point moved by d times its displacement.
void StressGrid(gfx::DC& dc, const DavuZaduzStress::ShowDoc& doc, const HsPicture& p, double d, int only) {
  const float s = p.settings.gridStep;
  if (!(s > 0)) return;
  const float* bounds = doc.Model().Bounds();
  // The same offset as in StressDisplacements, so the arrows start at crossings of the undeformed
  // grid.
  const double origin[2] = {bounds[0] - 0.50001 * s, std::min(bounds[1], bounds[3]) - 0.50001 * s};
  std::vector<gfx::Point> pts;
  std::vector<int> counts;
  // Displaced lines can leave their block by the factor times the block's maximum of quantity 0.
  // With a factor of 0 the margin vanishes.
  ForBlocks(dc, doc.Model(), p, only, [&](std::size_t b) { return static_cast<float>(std::fabs(d) * doc.BlockMax(b)[0]); },
            [&](int b, const ElementTable& t) {
              const StressBlock sb = StressNodes(doc, b, t);
              for (const auto& tri : t.triangles) {
                for (std::size_t k = 0; k < 3; ++k) {
                  const ElementPoint& P = sb.records[static_cast<std::size_t>(tri[k])];
                  const ElementPoint& Q = sb.records[static_cast<std::size_t>(tri[(k + 1) % 3])];
                  const ElementPoint& R = sb.records[static_cast<std::size_t>(tri[(k + 2) % 3])];
                  for (int axis = 0; axis < 2; ++axis) {
                    auto coord = [axis](const ElementPoint& e) { return axis == 0 ? static_cast<double>(e.x) : static_cast<double>(e.y); };
                    // A grid line that meets no corner crosses one side on which the coordinate
                    // falls and one on which it rises. Starting from falling sides only draws such
                    // a line once in the triangle.
                    if (!(coord(Q) < coord(P))) continue;
                    const long k0 = static_cast<long>(std::ceil((coord(Q) - origin[axis]) / s));
                    const long k1 = static_cast<long>(std::floor((coord(P) - origin[axis]) / s));
                    for (long line = k0; line <= k1; ++line) {
                      const double level = origin[axis] + static_cast<double>(line) * s;
                      // The crossing of an edge A-B with the line, displaced along the edge.
                      auto cross = [&](const ElementPoint& A, const ElementPoint& B) {
                        const double da = coord(A), db = coord(B);
                        // A side parallel to the line would divide by zero, so its first end is
                        // used.
                        const double w = db == da ? 0.0 : (level - da) / (db - da);
                        const double x = A.x + w * (B.x - A.x), y = A.y + w * (B.y - A.y);
                        const double u = A.u + w * (B.u - A.u), v = A.v + w * (B.v - A.v);
                        // Displacement is linear along a side, so moving just the two crossing
                        // points is enough to bend the grid triangle by triangle.
                        return p.ToLogical(static_cast<float>(x + d * u), static_cast<float>(y + d * v));
                      };
                      const gfx::Point a = cross(P, Q);
                      // The third corner decides where the line leaves. With P at 4, Q at 0 and a
                      // level of 2, R at 1 lies below, so the line ends on R-P a third of the way
                      // along; R at 3 lies above, and it ends on Q-R.
                      const gfx::Point e = coord(R) <= level ? cross(R, P) : cross(Q, R);
                      pts.push_back(a), pts.push_back(e), pts.push_back({e.x + 1, e.y});
                      counts.push_back(3);
                    }
                  }
                }
              }
            });
  if (!counts.empty()) dc.Polylines(pts, counts);
}

void StressDisplacements(gfx::DC& dc, const DavuZaduzStress::ShowDoc& doc, const HsPicture& p, int only) {
  const values::PictureSettings& s = p.settings;
  const float g = s.gridStep;
  // Displacement is the only vector drawn for stress, so any other vector kind ends here, as does
  // an empty scale list.
  if (!(g > 0) || s.vectorScale.empty() || s.vectorKind != 0) return;
  const float f = g * s.vectorScale[0];
  const float* bounds = doc.Model().Bounds();
  const float x0 = static_cast<float>(bounds[0] - 0.50001 * g), y0 = static_cast<float>(std::min(bounds[1], bounds[3]) - 0.50001 * g);
  ForBlocks(dc, doc.Model(), p, only, [&](std::size_t b) { return f * doc.BlockMax(b)[0]; }, [&](int b, const ElementTable& t) {
    const StressBlock sb = StressNodes(doc, b, t);
    GridPoints(t, sb.nodes, x0, y0, g, [&](std::size_t i, const Corner*, const double* w, float x, float y) {
      const auto& tri = t.triangles[i];
      const ElementPoint pt = Mix(sb.records[static_cast<std::size_t>(tri[0])], sb.records[static_cast<std::size_t>(tri[1])],
                                  sb.records[static_cast<std::size_t>(tri[2])], w, x, y);
      // The arrow starts at the undeformed point and is scaled on its own, independent of the
      // deformation factor.
      DrawHsArrow(dc, p, {x, y}, {pt.u * f, pt.v * f});
    });
  });
}

void StressCrosses(gfx::DC& dc, const DavuZaduzStress::ShowDoc& doc, const HsPicture& p, int only) {
  const values::PictureSettings& s = p.settings;
  const float g = s.gridStep;
  // Every tensor kind other than 1 is treated as 0, which also keeps the scale index within 0 and
  // 1.
  const int kind = s.tensorKind == 1 ? 1 : 0;
  if (!(g > 0)) return;
  const double d = g * s.tensorScale[static_cast<std::size_t>(kind)];
  const float* bounds = doc.Model().Bounds();
  // This grid starts just inside the lower left corner of the bounds, not half a step outside, so
  // crosses and displacement arrows stand at different points.
  const float x0 = static_cast<float>(bounds[0] + 1e-5 * g), y0 = static_cast<float>(std::min(bounds[1], bounds[3]) + 1e-5 * g);
  // The entry of the block maxima that sets how far crosses may reach out of a block. It has to
  // follow the tensor kind, as stress and strain differ widely in size.
  const std::size_t largest = kind == 0 ? 6 : 18;
  const gfx::Pen oldPen = dc.GetPen();
  ForBlocks(dc, doc.Model(), p, only, [&](std::size_t b) { return static_cast<float>(d * std::fabs(doc.BlockMax(b)[largest])); },
            [&](int b, const ElementTable& t) {
              const DavuZaduzStress::StressContext context = doc.ContextOf(b);
              const StressBlock sb = StressNodes(doc, b, t);
              GridPoints(t, sb.nodes, x0, y0, g, [&](std::size_t i, const Corner*, const double* w, float x, float y) {
                const auto& tri = t.triangles[i];
                const ElementPoint pt = Mix(sb.records[static_cast<std::size_t>(tri[0])], sb.records[static_cast<std::size_t>(tri[1])],
                                            sb.records[static_cast<std::size_t>(tri[2])], w, x, y);
                DavuZaduzStress::Strain e{pt.ex, pt.ey, pt.exy};
                // The strains are interpolated first and turned into stress at the grid point;
                // kind 1 shows the strains themselves.
                if (kind == 0) e = DavuZaduzStress::CartesianStressFromStrain(context, pt, e);
                const PrincipalPair pr = Principals(e.xx, e.yy, e.xy);
                for (int k = 0; k < 2; ++k) {
                  // Half of an arm, as the cross is centred on the point: with d = 0.5 and a
                  // principal value of 4 it is 1, so the whole arm is 2 long. The sign of the
                  // value stays in it.
                  const double half = pr.value[k] * 0.5 * d;
                  const FloatPoint h{static_cast<float>(half * pr.dir[k][0]), static_cast<float>(half * pr.dir[k][1])};
                  // Tension is drawn as two arrows leaving the point.
                  if (half > 0) {
                    dc.SelectPen(p.pens.tension);
                    DrawHsArrow(dc, p, {x, y}, {-h.x, -h.y});
                    DrawHsArrow(dc, p, {x, y}, h);
                  } else {
                    dc.SelectPen(p.pens.compression);
                    // Compression is drawn as two arrows that start at the ends of the arm and
                    // meet in the point. Here h points against the principal direction, but as
                    // both ends are drawn the picture is the same.
                    DrawHsArrow(dc, p, {x + h.x, y + h.y}, {-h.x, -h.y});
                    DrawHsArrow(dc, p, {x - h.x, y - h.y}, h);
                  }
                }
              });
            });
  // The pen changes with every arm, so the caller's pen is put back once, after the last block.
  dc.SelectPen(oldPen);
}

/// The displacement at a model point (0 outside the meshed blocks).
Corner DisplacementAt(const DavuZaduzStress::ShowDoc& doc, float x, float y) {
  const kv::post::hs::Location at = doc.Model().Locate(x, y);
  // An edge point outside the meshed blocks has no displacement and stays where it is.
  if (at.block < 0) return {};
  const ElementPoint pt = doc.PointAt(at, x, y);
  return {pt.u, pt.v};
}

}  // namespace

void DrawStressPicture(gfx::DC& dc, const DavuZaduzStress::ShowDoc& doc, const HsPicture& p, int block) {
  if (!doc.IsOpen()) return;
  const int flags = p.settings.displayFlags;
  if (flags & HsLayers::kColourMap) {
    StressColourMap(dc, doc, p, block);
  } else if (block >= 0) {
    const gfx::Pen old = dc.SelectPen({gfx::Pen::Null, 0, 0});
    const ElementTable& t = doc.Model().Table(static_cast<std::size_t>(block));
    const std::vector<Corner> nodes = NodeCorners(doc.Model(), t);
    Fills fills(dc);
    for (const auto& tri : t.triangles) {
      const gfx::Point pts[3] = {p.ToLogical(nodes[static_cast<std::size_t>(tri[0])].x, nodes[static_cast<std::size_t>(tri[0])].y),
                                 p.ToLogical(nodes[static_cast<std::size_t>(tri[1])].x, nodes[static_cast<std::size_t>(tri[1])].y),
                                 p.ToLogical(nodes[static_cast<std::size_t>(tri[2])].x, nodes[static_cast<std::size_t>(tri[2])].y)};
      fills.Add(p.pens.window, pts);
    }
    fills.Flush();
    dc.SelectPen(old);
  }
  if (flags & HsLayers::kMesh) {
    const gfx::Pen old = dc.SelectPen(p.pens.mesh);
    ForBlocks(dc, doc.Model(), p, block, [](std::size_t) { return 0.0f; },
              [&](int, const ElementTable& t) { MeshOf(dc, p, t, NodeCorners(doc.Model(), t)); });
    dc.SelectPen(old);
  }
  // Displacements are multiplied by scale times grid step, so a new grid step also changes the
  // visible deformation: a scale of 3 and a step of 0.5 draw a displacement of 0.2 as 0.3.
  const double deform = static_cast<double>(p.settings.deformationScale) * p.settings.gridStep;
  if (flags & HsLayers::kGrid) {
    gfx::Pen old = dc.SelectPen(p.pens.grid);
    // A factor of 0 gives the undeformed grid; the deformed one follows with its own pen and lies
    // on top.
    StressGrid(dc, doc, p, 0, block);
    dc.SelectPen(p.pens.deformedGrid);
    StressGrid(dc, doc, p, deform, block);
    dc.SelectPen(old);
  }
  if (flags & HsLayers::kDeformedEdges) {
    const gfx::Pen old = dc.SelectPen(p.pens.deformedEdge);
    // The view test is off because it would judge the undeformed position. The block number is not
    // used here, so the whole deformed outline is drawn even for a single block.
    OutlineEdges(dc, p, doc.Model(), false, [&](Corner c) {
      const Corner u = DisplacementAt(doc, c.x, c.y);
      return Corner{static_cast<float>(c.x + deform * u.x), static_cast<float>(c.y + deform * u.y)};
    });
    dc.SelectPen(old);
  }
  if (flags & HsLayers::kDisplacements) {
    const gfx::Pen old = dc.SelectPen(p.pens.vector);
    StressDisplacements(dc, doc, p, block);
    dc.SelectPen(old);
  }
  // Selects its own pens for tension and compression and restores the old one, so no pen is set
  // around the call.
  if (flags & HsLayers::kCrosses) StressCrosses(dc, doc, p, block);
  if (block < 0) {
    const gfx::Pen old = dc.SelectPen(p.pens.modelEdge);
    OutlineEdges(dc, p, doc.Model(), true, [](Corner c) { return c; });
    dc.SelectPen(old);
  }
}

}  // namespace kv::post::gui
