/*
 * Paints a results document on a device context, one layer at a time. The colour map and the
 * isolines share a path: ForBlocks culls whole blocks, NodesOf evaluates the nodes in view,
 * InChunks cuts triangles into shapes on the TBB pool, and Emit hands the shapes in order to a
 * Batch. Mesh and model edges go straight to a Batch, arrows straight to the device context. Pool
 * tasks only fill lists; the device context is used by the calling thread alone. A layer puts back
 * the pen and brush it selected, so it can be called alone or through DrawPicture.
 */
#include "post/picture/field_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/problem_kind.h"
#include "post/generaldoc/general_document.h"

namespace kv::post::picture {

PicturePens PicturePens::Colour() { return {}; }

PicturePens PicturePens::Grey() {
  PicturePens p;
  // Only the colour ends change; the pens and brushes keep the member initialisers that Colour()
  // also uses.
  p.scheme = ColourScheme::Grey();
  return p;
}

// Floor, not a bare cast, keeps the grid even across zero: -0.3 goes to -1, where a cast would
// give 0 and make the cell around zero twice as wide. With scale 10 and originX 5, x = 1.27 gives
// 12.7 + 5 = 17.7, so 17.
gfx::Point PictureFrame::ToLogical(float x, float y) const {
  return {static_cast<int>(std::floor(static_cast<float>(x * scale) + originX)),
          static_cast<int>(std::floor(static_cast<float>(y * scale) + originY))};
}

namespace {

// Boxes that merely touch count as overlapping, so a block ending exactly on the view's edge is
// still drawn.
bool Overlaps(const float box[4], const std::array<float, 4>& vis) {
  // Block bounds are left, top, right, bottom with top the smaller y.
  return box[2] >= vis[0] && box[0] <= vis[2] && box[3] >= vis[1] && box[1] <= vis[3];
}

// Both corners are floored, so the rectangle is widened by one unit in x and in y. A box inside a
// single unit, with both corners at (7, 4), becomes {7, 3, 8, 4} and is not empty for RectVisible.
gfx::Rect DeviceRect(const PictureFrame& f, float left, float bottom, float right, float top) {
  const gfx::Point a = f.ToLogical(left, bottom), b = f.ToLogical(right, top);
  return {a.x, a.y - 1, b.x + 1, b.y};
}

/// The blocks a layer draws, culled by box and visibility; grow widens each box first.
template <class Fn>
void ForBlocks(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f, int only, float grow, Fn&& fn,
               const std::function<float(std::size_t)>& growOf = {}) {
  const std::size_t count = doc.Mesh().blocks.size();
  for (std::size_t b = 0; b < count; ++b) {
    if (only >= 0 && static_cast<std::size_t>(only) != b) continue;
    if (!doc.BlockMeshed(b)) continue;
    // Returning ends this layer's loop only: the caller still restores its pen and brush, and the
    // next layer of DrawPicture asks again.
    if (f.abort && f.abort()) return;
    const BlockTable& raw = doc.Table(b);
    // growOf, where given, replaces grow. Vectors need it per block, because an arrow can reach
    // into view from a block whose own box lies outside.
    const float g = growOf ? growOf(b) : grow;
    const float box[4] = {raw.bounds[0] - g, raw.bounds[1] - g, raw.bounds[2] + g, raw.bounds[3] + g};
    if (!Overlaps(box, f.visible)) continue;
    gfx::Rect r = DeviceRect(f, box[0], box[1], box[2], box[3]);
    // RectVisible takes {left, top, right, bottom} with top < bottom in the y-up mapping's
    // device; the normalised logical rectangle is what the DC compares.
    r = gfx::Rect{r.left, std::min(r.top, r.bottom), r.right, std::max(r.top, r.bottom)};
    if (!dc.RectVisible(r)) continue;
    fn(b, raw);
  }
}

/// The nodes of a block once per layer: model coordinates, the shown value and the logical point.
struct BlockNodes {
  std::vector<float> x, y;
  std::vector<double> z;  ///< NaN at nodes of no visible triangle
  std::vector<gfx::Point> logical;
  std::vector<std::uint8_t> visible;  ///< per triangle: it meets the visible rectangle
};

// Works in a fixed order: place all nodes, mark the triangles that meet the view, then evaluate
// the nodes of marked triangles. Marking needs the placed coordinates, and evaluation needs the
// marks. Every task writes only the elements of its own index k, so the loops need no lock.
BlockNodes NodesOf(const ResultsDocument& doc, std::size_t block, const BlockTable& t, int quantity, const PictureFrame& f) {
  BlockNodes n;
  const std::size_t count = t.node.size();
  n.x.resize(count), n.y.resize(count), n.z.assign(count, std::numeric_limits<double>::quiet_NaN()), n.logical.resize(count);
  // Node 0 is read unconditionally below, so an empty block has to leave here.
  if (count == 0) return n;
  // The first node alone: the layer's derived data (gradients) is made once, before the
  // evaluation runs on the pool.
  auto value = [&](std::size_t k) { n.z[k] = doc.LocalValue(block, quantity, doc.NodeRecord(block, k)); };
  auto place = [&](std::size_t k) {
    const PointRecord p = doc.NodeRecord(block, k);
    n.x[k] = p.x, n.y[k] = p.y;
    n.logical[k] = f.ToLogical(p.x, p.y);
  };
  place(0);
  // Node 0 gets a value even if no visible triangle uses it; both layers skip invisible triangles
  // before they look at values.
  value(0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(1, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) place(k);
  });
  // Triangles wholly outside the visible rectangle paint no pixel: their nodes' values are
  // not computed (a zoomed view evaluates only what it shows). The rectangle is grown by two
  // pixels: the device's edge pixels reach a little beyond it.
  const float margin = f.scale > 0 ? static_cast<float>(2 / f.scale) : 0.0f;
  n.visible.resize(t.triangles.size());
  std::vector<std::uint8_t> needed(count, 0);
  for (std::size_t i = 0; i < t.triangles.size(); ++i) {
    const auto& tri = t.triangles[i];
    const std::size_t a = static_cast<std::size_t>(tri[0]), b = static_cast<std::size_t>(tri[1]), c = static_cast<std::size_t>(tri[2]);
    // The test uses the triangle's box, so it errs towards visible: a slanted triangle may pass
    // without touching the view. That costs a few evaluations but loses no pixels.
    const float x0 = std::min({n.x[a], n.x[b], n.x[c]}), x1 = std::max({n.x[a], n.x[b], n.x[c]});
    const float y0 = std::min({n.y[a], n.y[b], n.y[c]}), y1 = std::max({n.y[a], n.y[b], n.y[c]});
    const bool in = x1 >= f.visible[0] - margin && x0 <= f.visible[2] + margin && y1 >= f.visible[1] - margin &&
                    y0 <= f.visible[3] + margin;
    n.visible[i] = in;
    if (in) needed[a] = needed[b] = needed[c] = 1;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(1, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (needed[k]) value(k);
  });
  return n;
}

/// The triangles of a block in fixed chunks, each computed on the pool into its own list; the
/// lists are handed to the device context in chunk order, so the drawing's order (and so its
/// pixels) is that of one pass.
constexpr std::size_t kChunkTriangles = 8192;

// A piece stores only its point count, not where its points start. Add must therefore append to
// both lists together, and a reader must walk the pieces from the first, summing counts, as Emit
// does. The colour matters for kFill alone; the other kinds pass 0.
struct ChunkPolygons {
  enum Kind : std::uint8_t { kFill, kLine, kBlot };
  struct Piece {
    Kind kind;
    gfx::COLORREF colour;
    int count;
  };
  std::vector<gfx::Point> points;
  std::vector<Piece> pieces;
  void Add(Kind kind, gfx::COLORREF colour, std::span<const gfx::Point> pts) {
    points.insert(points.end(), pts.begin(), pts.end());
    pieces.push_back({kind, colour, static_cast<int>(pts.size())});
  }
};

// The chunk count is rounded up: 20000 triangles give 3 chunks, the last running from 16384 to
// 20000, and no triangles give none. The result is sized beforehand and a task touches only
// out[c], so perTriangle may write to the list it is given but must treat all else as read-only.
template <class PerTriangle>
std::vector<ChunkPolygons> InChunks(std::size_t triangles, PerTriangle&& perTriangle) {
  const std::size_t chunks = (triangles + kChunkTriangles - 1) / kChunkTriangles;
  std::vector<ChunkPolygons> out(chunks);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t end = std::min(triangles, (c + 1) * kChunkTriangles);
    for (std::size_t i = c * kChunkTriangles; i < end; ++i) perTriangle(i, out[c]);
  });
  return out;
}

/// Twice the signed area of a logical triangle; 0 paints no pixel.
long long Area2(const gfx::Point& a, const gfx::Point& b, const gfx::Point& c) {
  // One factor is widened before each multiplication: two differences of 100000 give 10000000000,
  // which does not fit 32 bits.
  return static_cast<long long>(b.x - a.x) * (c.y - a.y) - static_cast<long long>(b.y - a.y) * (c.x - a.x);
}

// When true, BandPolygons and IsolineSegments are told to work with the squared y. The points they
// hand back carry y squared, and the root must be taken before ToLogical.
bool SquareRadius(const ResultsDocument& doc) {
  return doc.Mesh().Axisymmetric() && doc.Family() == 1;
}

/// Consecutive polygons or polylines of one colour gathered into one call of the device context;
/// the order of the drawing stays that of the single calls, so the pixels do too.
class Batch {
public:
  explicit Batch(gfx::DC& dc) : dc_(dc) {}
  // The destructor draws nothing, so whatever is still gathered is lost unless Flush is called
  // first. Flush must also come before the layer restores its pen and brush, since the drawing
  // happens with what is selected then.
  ~Batch() = default;
  /// A polygon filled with a brush of a colour (the DC's pen as selected).
  void Fill(gfx::COLORREF colour, std::span<const gfx::Point> pts) { Add(kFill, colour, pts); }
  /// A polyline with the DC's pen.
  void Line(std::span<const gfx::Point> pts) { Add(kLine, 0, pts); }
  /// A polygon with the DC's brush and a null pen.
  void Blot(std::span<const gfx::Point> pts) { Add(kBlot, 0, pts); }
  void Flush() {
    if (counts_.empty()) return;
    if (kind_ == kFill) {
      // The brush stays selected after the call; DrawColourMap saves the caller's brush at its
      // start for this reason.
      dc_.SelectBrush({gfx::Brush::Solid, colour_});
      dc_.Polygons(points_, counts_);
    } else if (kind_ == kLine) {
      dc_.Polylines(points_, counts_);
    } else {
      // The layer's pen is put back at once, because lines gathered after a blot are drawn with
      // it.
      const gfx::Pen pen = dc_.SelectPen({gfx::Pen::Null, 0, 0});
      dc_.Polygons(points_, counts_);
      dc_.SelectPen(pen);
    }
    points_.clear(), counts_.clear();
  }

private:
  enum Kind { kFill, kLine, kBlot };
  void Add(Kind kind, gfx::COLORREF colour, std::span<const gfx::Point> pts) {
    // Only neighbours in the sequence are merged. Fills in red, red, blue, red make three calls;
    // joining all the reds would change which polygon lies on top where they overlap.
    if (!counts_.empty() && (kind != kind_ || colour != colour_)) Flush();
    kind_ = kind, colour_ = colour;
    points_.insert(points_.end(), pts.begin(), pts.end());
    counts_.push_back(static_cast<int>(pts.size()));
  }
  gfx::DC& dc_;
  Kind kind_ = kFill;
  gfx::COLORREF colour_ = 0;
  std::vector<gfx::Point> points_;
  std::vector<int> counts_;
};

// Runs on the pool and so only appends to its chunk. Five points are enough for a band: a triangle
// has three corners, and cutting it at a lower and an upper value adds at most one each.
void Fill(ChunkPolygons& out, const PictureFrame& f, std::span<const FloatPoint> pts, gfx::COLORREF colour, bool squareRadius) {
  gfx::Point device[5];
  const std::size_t n = std::min<std::size_t>(pts.size(), 5);
  for (std::size_t i = 0; i < n; ++i) {
    // The lower bound of 0 keeps the root real if rounding leaves a slightly negative square.
    const float y = squareRadius ? std::sqrt(std::max(0.0f, pts[i].y)) : pts[i].y;
    device[i] = f.ToLogical(pts[i].x, y);
  }
  out.Add(ChunkPolygons::kFill, colour, std::span<const gfx::Point>(device, n));
}

/// Hands the chunks' polygons to the batch in order.
void Emit(Batch& batch, const std::vector<ChunkPolygons>& chunks) {
  for (const ChunkPolygons& c : chunks) {
    std::size_t at = 0;
    for (const ChunkPolygons::Piece& piece : c.pieces) {
      const std::span<const gfx::Point> pts(c.points.data() + at, static_cast<std::size_t>(piece.count));
      at += static_cast<std::size_t>(piece.count);
      if (piece.kind == ChunkPolygons::kFill) batch.Fill(piece.colour, pts);
      else if (piece.kind == ChunkPolygons::kLine) batch.Line(pts);
      else batch.Blot(pts);
    }
  }
}

}  // namespace

void PaintColourBand(gfx::DC& dc, const gfx::Rect& r, int level, int n, const ColourScheme& scheme) {
  // The map never uses fewer than 3 colours, so bars meant to match it must be given the same
  // raised n.
  dc.FillSolidRect(r, LevelColor(level, n, scheme));
}

void DrawColourMap(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f, int only) {
  const values::PictureSettings& s = f.settings;
  const int q = s.colourQuantity;
  if (q < 0 || static_cast<std::size_t>(q) >= s.range.size()) return;
  // By the ColourLevel rule the lowest and highest levels take the values outside the range, so 3
  // is the least count that leaves a colour for values inside it.
  ColourRange range{std::max(s.colourCount, 3), s.range[static_cast<std::size_t>(q)][0],
                    s.range[static_cast<std::size_t>(q)][1]};
  const bool squareRadius = SquareRadius(doc) && q == 0;
  // Without an outline, a polygon does not draw over the edge of its neighbour.
  const gfx::Pen oldPen = dc.SelectPen({gfx::Pen::Null, 0, 0});
  const gfx::Brush oldBrush = dc.GetBrush();
  std::vector<gfx::COLORREF> colours(static_cast<std::size_t>(range.n));
  // The table is built once here; the pool tasks only index it.
  for (int i = 0; i < range.n; ++i) colours[static_cast<std::size_t>(i)] = LevelColor(i, range.n, f.pens.scheme);
  ForBlocks(dc, doc, f, only, 0, [&](std::size_t b, const BlockTable& t) {
    if (doc.IsQuantityUndefined(q, static_cast<int>(b))) return;
    const BlockNodes nodes = NodesOf(doc, b, t, q, f);
    std::vector<int> level(nodes.z.size());
    for (std::size_t k = 0; k < level.size(); ++k) level[k] = std::clamp(range.Level(nodes.z[k]), 0, range.n - 1);
    struct Band {
      const PictureFrame* f;
      const std::vector<gfx::COLORREF>* colours;
      ChunkPolygons* out;
      int n;
      bool squareRadius;
    };
    const std::vector<ChunkPolygons> chunks = InChunks(t.triangles.size(), [&](std::size_t i, ChunkPolygons& out) {
      if (!nodes.visible[i]) return;
      const auto& tri = t.triangles[i];
      const std::size_t a = static_cast<std::size_t>(tri[0]), c = static_cast<std::size_t>(tri[1]), d = static_cast<std::size_t>(tri[2]);
      // Equal levels alone are not enough, because a value that is not finite is given a level
      // too. Corners at levels 4, 4, 4 make a single fill, while 4, 4, 6 go on to BandPolygons.
      // With squared radius every triangle goes there.
      if (level[a] == level[c] && level[a] == level[d] && std::isfinite(nodes.z[a]) && std::isfinite(nodes.z[c]) &&
          std::isfinite(nodes.z[d]) && !squareRadius) {
        // One level: the triangle itself; one with no area on the device paints no pixel.
        const gfx::Point pts[3] = {nodes.logical[a], nodes.logical[c], nodes.logical[d]};
        if (Area2(pts[0], pts[1], pts[2]) == 0) return;
        out.Add(ChunkPolygons::kFill, colours[static_cast<std::size_t>(level[a])], pts);
        return;
      }
      std::array<Vertex, 3> v;
      for (int k = 0; k < 3; ++k) {
        const std::size_t n = static_cast<std::size_t>(tri[static_cast<std::size_t>(k)]);
        v[static_cast<std::size_t>(k)] = {nodes.x[n], nodes.y[n], nodes.z[n]};
      }
      // The sink holds one pointer, so it needs no allocation per triangle.
      const Band band{&f, &colours, &out, range.n, squareRadius};
      const Band* b = &band;
      BandPolygons(v, range, squareRadius, [b](int lv, std::span<const FloatPoint> pts) {
        Fill(*b->out, *b->f, pts, (*b->colours)[static_cast<std::size_t>(std::clamp(lv, 0, b->n - 1))], b->squareRadius);
      });
    });
    Batch batch(dc);
    Emit(batch, chunks);
    batch.Flush();
  });
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

void DrawMesh(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f, int only) {
  const gfx::Pen oldPen = dc.SelectPen(f.pens.mesh);
  ForBlocks(dc, doc, f, only, 0, [&](std::size_t b, const BlockTable& t) {
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    edges.reserve(t.triangles.size() * 3);
    for (const auto& tri : t.triangles)
      for (int k = 0; k < 3; ++k) {
        std::int32_t a = tri[static_cast<std::size_t>(k)], c = tri[static_cast<std::size_t>((k + 1) % 3)];
        // Neighbouring triangles may run a shared edge in opposite directions; with the smaller
        // index first, both give the same pair. Triangles (0, 1, 2) and (2, 1, 3) list six pairs,
        // (1, 2) twice, and so draw five lines.
        if (a > c) std::swap(a, c);
        edges.emplace_back(a, c);
      }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    Batch batch(dc);
    for (const auto& [a, c] : edges) {
      const PointRecord p = doc.NodeRecord(b, static_cast<std::size_t>(a)), r = doc.NodeRecord(b, static_cast<std::size_t>(c));
      const gfx::Point line[2] = {f.ToLogical(p.x, p.y), f.ToLogical(r.x, r.y)};
      batch.Line(line);
    }
    batch.Flush();
  });
  dc.SelectPen(oldPen);
}

void DrawIsolines(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f, int only) {
  const values::PictureSettings& s = f.settings;
  const double step = s.isolineStep, base = s.firstIsoline;
  // Written as a negation so that a NaN step is refused as well as zero and negative ones.
  if (!(step > 0)) return;
  const bool squareRadius = SquareRadius(doc);
  const gfx::Pen oldPen = dc.SelectPen(f.pens.isoline);
  const gfx::Brush oldBrush = dc.SelectBrush(f.pens.isolineBrush);
  ForBlocks(dc, doc, f, only, 0, [&](std::size_t b, const BlockTable& t) {
    // Isolines are always those of quantity 0, whatever quantity the colours show, so the squared
    // radius depends on the document alone here.
    const BlockNodes nodes = NodesOf(doc, b, t, 0, f);
    struct Lines {
      const PictureFrame* f;
      ChunkPolygons* out;
      bool squareRadius;
    };
    const std::vector<ChunkPolygons> chunks = InChunks(t.triangles.size(), [&](std::size_t i, ChunkPolygons& out) {
      if (!nodes.visible[i]) return;
      const auto& tri = t.triangles[i];
      std::array<Vertex, 3> v;
      for (int k = 0; k < 3; ++k) {
        const std::size_t n = static_cast<std::size_t>(tri[static_cast<std::size_t>(k)]);
        v[static_cast<std::size_t>(k)] = {nodes.x[n], nodes.y[n], nodes.z[n]};
      }
      SortThreeByValue(v);
      // Where the lines would crowd too closely, the whole triangle is filled with the isoline
      // brush instead of being cut into segments.
      if (IsolinesTooDense(v, f.scale, step)) {
        const gfx::Point pts[3] = {f.ToLogical(v[0].x, v[0].y), f.ToLogical(v[1].x, v[1].y), f.ToLogical(v[2].x, v[2].y)};
        out.Add(ChunkPolygons::kBlot, 0, pts);
        return;
      }
      const Lines lines{&f, &out, squareRadius};
      const Lines* l = &lines;
      IsolineSegments(v, step, base, squareRadius, [l](FloatPoint a, FloatPoint c) {
        auto root = [l](FloatPoint p) { return l->squareRadius ? FloatPoint{p.x, std::sqrt(std::max(0.0f, p.y))} : p; };
        a = root(a), c = root(c);
        const gfx::Point e = l->f->ToLogical(c.x, c.y);
        // The added point one unit to the right keeps a tiny segment from having no length: with
        // both ends at (7, 3) the polyline still runs to (8, 3).
        const gfx::Point line[3] = {l->f->ToLogical(a.x, a.y), e, {e.x + 1, e.y}};
        l->out->Add(ChunkPolygons::kLine, 0, line);
      });
    });
    Batch batch(dc);
    Emit(batch, chunks);
    batch.Flush();
  });
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

namespace {

// Kind 0 comes straight from the record and spares the full evaluation; kinds 1 to 3 are
// neighbouring pairs in the local values, starting at 5, 18 and 21. Kinds 2 and 3 give a zero
// vector unless the problem is transient electric.
FloatPoint VectorOf(const ResultsDocument& doc, std::size_t block, const PointRecord& p, int k) {
  if (k == 0) return {p.V[0], p.V[1]};
  if ((k == 2 || k == 3) && doc.Kind() != KindCode(ProblemKind::TransientElectric)) return {0, 0};
  if (k < 0 || k > 3) return {0, 0};
  const LocalValues v = doc.ComputePointValues(block, p);
  const int first = k == 1 ? 5 : k == 2 ? 18 : 21;
  return {v[static_cast<std::size_t>(first)], v[static_cast<std::size_t>(first + 1)]};
}

}  // namespace

void DrawArrow(gfx::DC& dc, const PictureFrame& f, FloatPoint p, FloatPoint v) {
  const int penWidth = std::max(1, dc.GetPen().width);
  // ArrowGeometry works in model units, so the pen width is converted: 2 at scale 40 is 0.05. A
  // pen of width 0 counts as 1.
  const double w = penWidth / f.scale;
  const Arrow a = ArrowGeometry(p, v, w);
  if (a.hasShaft) {
    const gfx::Point line[2] = {f.ToLogical(p.x, p.y), f.ToLogical(a.shaftEnd.x, a.shaftEnd.y)};
    dc.Polyline(line);
  }
  if (a.hasHead) {
    const gfx::Point head[4] = {f.ToLogical(a.head[0].x, a.head[0].y), f.ToLogical(a.head[1].x, a.head[1].y),
                                f.ToLogical(a.head[2].x, a.head[2].y), f.ToLogical(a.head[3].x, a.head[3].y)};
    // The head is filled in the pen's colour, so shaft and head match whichever pen the caller
    // selected.
    const gfx::Brush old = dc.SelectBrush({gfx::Brush::Solid, dc.GetPen().colour});
    dc.Polygon(head);
    dc.SelectBrush(old);
  }
}

void DrawVectors(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f, int only) {
  const values::PictureSettings& s = f.settings;
  const int k = s.vectorKind;
  const float g = s.gridStep;
  if (!(g > 0) || k < 0 || k > 3 || static_cast<std::size_t>(k) >= s.vectorScale.size()) return;
  // Arrow length is the vector's size times grid step times scale: size 5 with step 2 and scale
  // 0.3 gives 3 model units, or 1.5 grid steps.
  const float factor = g * s.vectorScale[static_cast<std::size_t>(k)];
  const float* bounds = doc.Bounds();
  // The grid hangs on the document's bounds, not on the view, so arrows keep their places when the
  // picture is panned and all blocks share one grid.
  const float gx = static_cast<float>(bounds[0] - 0.50001 * g), gy = static_cast<float>(std::min(bounds[1], bounds[3]) - 0.50001 * g);
  // Index of the chosen vector's magnitude; its block maximum times factor is the longest arrow,
  // by which the culling box is grown.
  const int magnitude = k == 0 ? 1 : k == 1 ? 4 : k == 2 ? 17 : 20;
  const gfx::Pen oldPen = dc.SelectPen(f.pens.vector);
  ForBlocks(
      dc, doc, f, only, 0,
      [&](std::size_t b, const BlockTable& t) {
        for (std::size_t i = 0; i < t.triangles.size(); ++i) {
          const auto& tri = t.triangles[i];
          PointRecord c[3];
          for (int j = 0; j < 3; ++j) c[j] = doc.NodeRecord(b, static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]));
          const float xmin = std::min({c[0].x, c[1].x, c[2].x}), xmax = std::max({c[0].x, c[1].x, c[2].x});
          const float ymin = std::min({c[0].y, c[1].y, c[2].y}), ymax = std::max({c[0].y, c[1].y, c[2].y});
          // Grid columns within the triangle's box: with gx = 0 and g = 2, x from 3 to 9 gives l
          // from 2 to 4, that is x = 4, 6, 8. A triangle lying between two grid lines gets l0 > l1
          // and no pass.
          const long l0 = static_cast<long>(std::ceil((xmin - gx) / g)), l1 = static_cast<long>(std::floor((xmax - gx) / g));
          const long j0 = static_cast<long>(std::ceil((ymin - gy) / g)), j1 = static_cast<long>(std::floor((ymax - gy) / g));
          for (long l = l0; l <= l1; ++l)
            for (long j = j0; j <= j1; ++j) {
              const double x = gx + g * static_cast<double>(l), y = gy + g * static_cast<double>(j);
              // Barycentric weights; a node on an edge shared by two triangles belongs to the
              // one that runs the edge downwards (or rightwards when level): one arrow only.
              const double d = (c[1].y - c[2].y) * (c[0].x - c[2].x) + (c[2].x - c[1].x) * (c[0].y - c[2].y);
              // d is twice the signed area: zero would divide by zero below, and its sign tells
              // which way round the corners run.
              if (d == 0) continue;
              double w[3];
              w[0] = ((c[1].y - c[2].y) * (x - c[2].x) + (c[2].x - c[1].x) * (y - c[2].y)) / d;
              w[1] = ((c[2].y - c[0].y) * (x - c[2].x) + (c[0].x - c[2].x) * (y - c[2].y)) / d;
              w[2] = 1 - w[0] - w[1];
              if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
              bool owned = true;
              for (int e = 0; e < 3 && owned; ++e) {
                if (w[e] != 0) continue;
                const PointRecord& from = c[(e + 1) % 3];
                const PointRecord& to = c[(e + 2) % 3];
                const double dx = to.x - from.x, dy = to.y - from.y;
                // A zero weight puts the node on the edge opposite corner e. For corners (0,0),
                // (4,0), (0,4), d is 16: the level edge running right and the left edge running
                // down are owned, the slanted one running up is not. A negative d reverses the
                // corner order, hence the comparison. At a corner, both edges must pass.
                owned = (d > 0) == (dy < 0 || (dy == 0 && dx > 0));
              }
              if (!owned) continue;
              const PointRecord p = doc.RecordInTriangle(b, tri, w, x, y);
              const FloatPoint v = VectorOf(doc, b, p, k);
              DrawArrow(dc, f, {static_cast<float>(x), static_cast<float>(y)}, {v.x * factor, v.y * factor});
            }
        }
      },
      [&](std::size_t b) { return doc.Table(b).maximum[static_cast<std::size_t>(magnitude)] * factor; });
  dc.SelectPen(oldPen);
}

void DrawModelEdges(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f) {
  const ResultsMesh& m = doc.Mesh();
  // Inner edge nodes are scaled by this factor into the unit that VertexX and VertexY already use.
  const double inverse = 1 / LengthUnitFactor(doc.LengthUnit());
  const gfx::Pen oldPen = dc.SelectPen(f.pens.modelEdge);
  auto meshed = [&](int face) { return face >= 0 && doc.BlockMeshed(static_cast<std::size_t>(face)); };
  auto label = [&](int face) { return face >= 0 ? m.blocks[static_cast<std::size_t>(face)].label : -2; };
  std::vector<gfx::Point> line;
  Batch batch(dc);
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    const int a = edge.face[0], b = edge.face[1];
    if (!meshed(a) && !meshed(b)) continue;
    // At least one side is meshed by now. An edge is drawn if it has its own label, if just one
    // side is meshed, or if the two sides' labels differ; an unlabelled edge between meshed blocks
    // of equal label stays hidden.
    const bool drawn = edge.label >= 0 || meshed(a) != meshed(b) || label(a) != label(b);
    if (!drawn) continue;
    const std::array<float, 4> box = doc.EdgeBounds(e);
    const float bx0 = std::min(box[0], box[2]), bx1 = std::max(box[0], box[2]);
    const float by0 = std::min(box[1], box[3]), by1 = std::max(box[1], box[3]);
    if (bx1 < f.visible[0] || bx0 > f.visible[2] || by1 < f.visible[1] || by0 > f.visible[3]) continue;
    // The vector is reused for every edge; Batch copies the points, so clearing it is harmless.
    line.clear();
    const std::size_t v0 = static_cast<std::size_t>(edge.vertex[0]), v1 = static_cast<std::size_t>(edge.vertex[1]);
    line.push_back(f.ToLogical(doc.VertexX(v0), doc.VertexY(v0)));
    for (int i = 0; i < edge.InnerNodes(); ++i)
      line.push_back(f.ToLogical(static_cast<float>(edge.inner[static_cast<std::size_t>(2 * i)] * inverse),
                                 static_cast<float>(edge.inner[static_cast<std::size_t>(2 * i + 1)] * inverse)));
    line.push_back(f.ToLogical(doc.VertexX(v1), doc.VertexY(v1)));
    batch.Line(line);
  }
  batch.Flush();
  dc.SelectPen(oldPen);
}

void DrawPicture(gfx::DC& dc, const ResultsDocument& doc, const PictureFrame& f, int block) {
  const int flags = f.settings.displayFlags;
  // The colour map fills areas and must come first, or it would cover the lines. Model edges have
  // no flag and belong to the whole picture only.
  if (flags & Layers::kColourMap) DrawColourMap(dc, doc, f, block);
  if (flags & Layers::kMesh) DrawMesh(dc, doc, f, block);
  if (flags & Layers::kIsolines) DrawIsolines(dc, doc, f, block);
  if (flags & Layers::kVectors) DrawVectors(dc, doc, f, block);
  if (block < 0) DrawModelEdges(dc, doc, f);
}

}  // namespace kv::post::picture
