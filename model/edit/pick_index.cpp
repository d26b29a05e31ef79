/*
 * Builds a snapshot grid over nodes, edges and areas and answers box queries with candidate
 * records. Update reads the pools, gives each record a box or marks it boxless, and grows one
 * common extent; Fill then sorts the record ordinals into cells, once per kind. Query runs Collect
 * on the three grids, which merges the touched cells with the records met by every query and
 * restores pool order. The candidates are a superset, so callers must still make their exact
 * tests.
 */
#include "model/edit/pick_index.h"

#include <algorithm>
#include <cmath>

#include "model/document/model_doc.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

// An edge's box: its ends, and for an arc the points of its circle furthest along each axis
// that lie on it (the whole circle would make a near-straight arc's box huge).
bool EdgeBox(const maEdge* e, double& x0, double& y0, double& x1, double& y1) {
  // An edge lacking an end node gets no box, which makes it a candidate of every query instead of
  // losing it.
  const maNode* s = e->FirstNode();
  const maNode* t = e->SecondNode();
  if (!s || !t) return false;
  x0 = std::min<double>(s->x, t->x);
  x1 = std::max<double>(s->x, t->x);
  y0 = std::min<double>(s->y, t->y);
  y1 = std::max<double>(s->y, t->y);
  // A quarter arc from (1,0) to (0,1) around (0,0) keeps the box [0,1] x [0,1], since (-1,0) and
  // (0,-1) lie outside its span. A half arc on to (-1,0) also takes in (0,1), which neither end
  // reaches.
  if (e->IsArc()) {
    const double r = std::fabs(static_cast<double>(e->radius));
    const double extremes[4][2] = {{e->cx - r, e->cy}, {e->cx + r, e->cy}, {e->cx, e->cy - r}, {e->cx, e->cy + r}};
    for (const auto& q : extremes) {
      if (!e->IsInSpan({static_cast<float>(q[0]), static_cast<float>(q[1])})) continue;
      x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]);
      y0 = std::min(y0, q[1]), y1 = std::max(y1, q[1]);
    }
  }
  return std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
}

// An area's box: the union of its loop's edge boxes, or its point node.
bool AreaBox(const maArea* a, double& x0, double& y0, double& x1, double& y1) {
  // A loop without a start must stay a candidate everywhere, because the containment search can
  // accept it for a point at any place.
  if (!a->start) return false;
  if (a->flags & kAreaPoint) {
    const maNode* n = a->PointNode();
    x0 = x1 = n->x;
    y0 = y1 = n->y;
    return std::isfinite(x0) && std::isfinite(y0);
  }
  bool any = false, ok = true;
  const bool closed = ForEachLoopTip(a->StartTip(), [&](maTip* t) {
    double ex0, ey0, ex1, ey1;
    // One edge without a box leaves the whole loop without one: a union of the remaining edges
    // could be too small and drop the area from a query.
    if (!t->edge || !EdgeBox(t->edge, ex0, ey0, ex1, ey1)) {
      ok = false;
      return false;
    }
    if (!any) {
      x0 = ex0, y0 = ey0, x1 = ex1, y1 = ey1;
      any = true;
    } else {
      x0 = std::min(x0, ex0), y0 = std::min(y0, ey0), x1 = std::max(x1, ex1), y1 = std::max(y1, ey1);
    }
    return true;
  });
  return closed && ok && any;
}

// Clamps in double before the cast, as casting an out-of-range double to int is undefined. With
// origin 0, size 2 and 5 cells, 5 gives cell 2, -3 gives 0, and the far border 10 gives 4 rather
// than 5. The negated test also sends NaN to cell 0.
int CellOf(double v, double origin, double size, int count) {
  const double c = std::floor((v - origin) / size);
  if (!(c >= 0)) return 0;
  if (c >= count - 1) return count - 1;
  return static_cast<int>(c);
}

// Records whose box spans more cells than this are met by every query instead.
constexpr long kMaxCellsPerItem = 256;

}  // namespace

// Returns at once while a snapshot stands, so the stored record pointers are only as fresh as the
// last Invalidate. Each box list runs parallel to its record list; that shared position is the
// ordinal kept in the grids. The extent must be complete before the first Fill, which sizes its
// cells from it.
void PickIndex::Update(const CModelDocImpl& doc) {
  if (built_) return;
  nodes_.clear();
  edges_.clear();
  areas_.clear();
  std::vector<Box> nodeBoxes, edgeBoxes, areaBoxes;
  bool any = false;
  auto grow = [&](const Box& b) {
    if (b.none) return;
    if (!any) {
      bx0_ = b.x0, by0_ = b.y0, bx1_ = b.x1, by1_ = b.y1;
      any = true;
      return;
    }
    bx0_ = std::min(bx0_, b.x0), by0_ = std::min(by0_, b.y0);
    bx1_ = std::max(bx1_, b.x1), by1_ = std::max(by1_, b.y1);
  };
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    nodes_.push_back(n);
    const bool finite = std::isfinite(n->x) && std::isfinite(n->y);
    nodeBoxes.push_back({static_cast<double>(n->x), static_cast<double>(n->y), static_cast<double>(n->x),
                         static_cast<double>(n->y), !finite});
    grow(nodeBoxes.back());
  }
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
    edges_.push_back(e);
    Box b{};
    b.none = !EdgeBox(e, b.x0, b.y0, b.x1, b.y1);
    edgeBoxes.push_back(b);
    grow(b);
  }
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next()) {
    areas_.push_back(a);
    Box b{};
    b.none = !AreaBox(a, b.x0, b.y0, b.x1, b.y1);
    areaBoxes.push_back(b);
    grow(b);
  }
  // Without a box the extent would still hold the values of an earlier build.
  if (!any) bx0_ = by0_ = 0, bx1_ = by1_ = 1;
  Fill(nodeGrid_, nodeBoxes);
  Fill(edgeGrid_, edgeBoxes);
  Fill(areaGrid_, areaBoxes);
  built_ = true;
}

// Lays the cells out in one array by counting: the first pass counts records per cell, prefix sums
// turn counts into offsets, and the second pass writes the ordinals.
void PickIndex::Fill(Grid& g, const std::vector<Box>& boxes) const {
  // About two records a cell, the cells as square as the model's extent allows.
  const double w = std::max(bx1_ - bx0_, 1e-30), h = std::max(by1_ - by0_, 1e-30);
  const double cells = std::clamp(static_cast<double>(boxes.size()) / 2.0, 1.0, 4.0e6);
  // 200 boxes over an extent of 20 x 5 ask for 100 cells, so the side is 1 and the grid has 20
  // columns and 5 rows.
  const double side = std::sqrt(w * h / cells);
  // The cap matters for flat models: with all points on a horizontal line h is 1e-30, and the
  // column count would otherwise explode.
  g.cols = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, 4096.0));
  g.rows = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, 4096.0));
  g.x0 = bx0_;
  g.y0 = by0_;
  g.cw = w / g.cols;
  g.ch = h / g.rows;
  const std::size_t count = static_cast<std::size_t>(g.cols) * static_cast<std::size_t>(g.rows);
  g.start.assign(count + 1, 0);
  g.items.clear();
  g.always.clear();
  struct Span {
    int c0, r0, c1, r1;
  };
  std::vector<Span> spans(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    Span& s = spans[i];
    // An inverted span makes the loops of both passes run zero times, so records in the always
    // list take no cell.
    s = {0, 0, -1, -1};
    if (b.none) {
      g.always.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    s = {CellOf(b.x0, g.x0, g.cw, g.cols), CellOf(b.y0, g.y0, g.ch, g.rows), CellOf(b.x1, g.x0, g.cw, g.cols),
         CellOf(b.y1, g.y0, g.ch, g.rows)};
    // A span of 16 x 16 cells is still stored cell by cell; 20 x 13 makes 260 and goes to the
    // always list.
    if (static_cast<long>(s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > kMaxCellsPerItem) {
      g.always.push_back(static_cast<std::uint32_t>(i));
      s = {0, 0, -1, -1};
      continue;
    }
    for (int r = s.r0; r <= s.r1; ++r)
      for (int c = s.c0; c <= s.c1; ++c) ++g.start[static_cast<std::size_t>(r) * g.cols + c + 1];
  }
  // Counts were stored one slot up, so 0,2,0,3 becomes the offsets 0,2,2,5: cell k owns the items
  // from start[k] up to start[k + 1].
  for (std::size_t k = 0; k < count; ++k) g.start[k + 1] += g.start[k];
  g.items.resize(g.start[count]);
  // A copy of the offsets serves as write positions, leaving start intact for the queries.
  std::vector<std::uint32_t> fill(g.start.begin(), g.start.end() - 1);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Span& s = spans[i];
    for (int r = s.r0; r <= s.r1; ++r)
      for (int c = s.c0; c <= s.c1; ++c)
        g.items[fill[static_cast<std::size_t>(r) * g.cols + c]++] = static_cast<std::uint32_t>(i);
  }
}

// Writes the shared scratch list although it is const, so two queries on one index must not
// overlap.
template <class T>
void PickIndex::Collect(const Grid& g, const std::vector<T*>& records, double x0, double y0, double x1, double y1,
                        std::vector<T*>& out) const {
  seen_.assign(g.always.begin(), g.always.end());
  // CellOf would clamp a box beyond the extent into the border cells and return their records for
  // nothing.
  if (x0 <= bx1_ && x1 >= bx0_ && y0 <= by1_ && y1 >= by0_) {
    const int c0 = CellOf(x0, g.x0, g.cw, g.cols), c1 = CellOf(x1, g.x0, g.cw, g.cols);
    const int r0 = CellOf(y0, g.y0, g.ch, g.rows), r1 = CellOf(y1, g.y0, g.ch, g.rows);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const std::size_t k = static_cast<std::size_t>(r) * g.cols + c;
        seen_.insert(seen_.end(), g.items.begin() + g.start[k], g.items.begin() + g.start[k + 1]);
      }
  }
  // A record spanning several cells turns up several times. Sorting the ordinals removes repeats
  // and restores pool order, on which the lookups rely when two records are equally near.
  std::sort(seen_.begin(), seen_.end());
  seen_.erase(std::unique(seen_.begin(), seen_.end()), seen_.end());
  out.clear();
  for (std::uint32_t i : seen_) out.push_back(records[i]);
}

// Each list in out is cleared before it is filled, so one Candidates object can serve several
// queries.
void PickIndex::Query(double x0, double y0, double x1, double y1, Candidates& out) const {
  Collect(nodeGrid_, nodes_, x0, y0, x1, y1, out.nodes);
  Collect(edgeGrid_, edges_, x0, y0, x1, y1, out.edges);
  Collect(areaGrid_, areas_, x0, y0, x1, y1, out.areas);
}

}  // namespace ModelSpace
