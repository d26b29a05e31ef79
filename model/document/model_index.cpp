/*
 * Keeps a uniform grid over a model's nodes and edges, so that searching a rectangle looks at
 * nearby records instead of whole pools. An entry copies what its record looked like when indexed,
 * and both removal and change detection work from that copy. Changes arrive as lists of noted
 * records; a query runs Sync before it reads the index, which applies them one by one or falls
 * back to Rebuild. The overall bounds grow as records are added, are dropped when a node or an arc
 * leaves, and are recomputed on the next request.
 */
#include "model/document/model_index.h"

#include <algorithm>
#include <cmath>

#include "common/geometry_helpers.h"
#include "model/document/document_pools.h"
#include "model/document/model_state.h"
#include "model/undo/undo_recording.h"

namespace ModelSpace {

namespace {

/// An edge covering more cells than this is kept in the list every search meets.
constexpr std::int64_t kMaxEdgeCells = 256;

/// Slack added to every search rectangle: the callers' exact tests round in float, so the
/// candidates reach a little beyond the rectangle they ask for.
double Slack(double x0, double y0, double x1, double y1) {
  // From (0, 0) to (100, 50) the slack is 1e-5 * (100 + 100 + 50) = 0.0025. The largest coordinate
  // counts because float rounding grows with magnitude, so a tiny rectangle far from the origin
  // gets room too; the last term keeps the slack above zero for a point at the origin.
  const double m = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  return 1e-5 * (m + (x1 - x0) + (y1 - y0)) + 1e-30;
}

// Touching counts as overlapping, so a box without height, such as a horizontal edge at y = 5,
// still meets a rectangle that ends at y = 5.
bool Overlaps(const RectF& b, double x0, double y0, double x1, double y1) {
  return b.left <= x1 && b.right >= x0 && b.top <= y1 && b.bottom >= y0;
}

}  // namespace

// Rounds down rather than toward zero, so with cells of 10 the value -5 falls in cell -1 and 5 in
// cell 0. The clamp to a billion either way keeps the cast to 32 bits defined and lets callers
// multiply two cell spans in 64 bits without overflow.
std::int32_t ModelIndex::Coord(double v) const {
  const double c = std::floor(v / cell_);
  if (!(c > -1e9)) return -1000000000;  // also NaN
  if (c > 1e9) return 1000000000;
  return static_cast<std::int32_t>(c);
}

// Packs the column into the high 32 bits and the row into the low ones. The row passes through an
// unsigned type first, since the sign bits of a negative row would otherwise spill into the
// column. The loops over cells build the same key by hand and must stay in step with this.
ModelIndex::Key ModelIndex::CellOf(double x, double y) const {
  return (static_cast<Key>(Coord(x)) << 32) ^ static_cast<Key>(static_cast<std::uint32_t>(Coord(y)));
}

// Starts again from the pools and discards the pending change lists, whose effects the fresh read
// already contains. Nodes and edges are both required; without either the index stays empty and
// invalid. Areas are optional.
void ModelIndex::Rebuild() {
  ++rebuilds_;
  nodeEntries_.clear();
  edgeEntries_.clear();
  nodeCells_.clear();
  edgeCells_.clear();
  bigEdges_.clear();
  newSet_.clear();
  changedNodes_.clear();
  changedEdges_.clear();
  changedAreas_.clear();
  liveAreas_.clear();
  boundless_.clear();
  hiddenNodes_ = 0;
  visibleEdges_ = 0;
  epoch_ = UntrackedChangeEpoch();
  valid_ = nodes_ && edges_;
  if (!valid_) return;
  // The cell size from the nodes' spread and count.
  RectF spread = EmptyRectF();
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(*nodes_); n; n = nc.Next())
    kv::common::UnionRectF(spread, spread, RectF{n->x, n->y, n->x, n->y});
  const std::size_t count = static_cast<std::size_t>(nodes_->GetCount()) + static_cast<std::size_t>(edges_->GetCount());
  const double side =
      IsEmptyRectF(spread) ? 0.0 : std::max(double(spread.right) - spread.left, double(spread.bottom) - spread.top);
  // Aims at about two nodes per cell when they fill a square evenly: 200 nodes across a side of
  // 100 give 100 / sqrt(100) = 10. An empty model, or one with its nodes all on one point, has no
  // side and takes cells of 1.
  cell_ = side > 0 ? side / std::sqrt(std::max<double>(1.0, static_cast<double>(nodes_->GetCount()) / 2.0)) : 1.0;
  if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = 1.0;
  // Sync compares the live total with four times this count plus 64, so an index built with 100
  // records chooses its cells again at 465.
  builtCount_ = count;
  builtSide_ = side;
  // Set before the records are added, because AddNode and AddEdge extend the bounds only while
  // they are marked valid.
  rawValid_ = true;
  raw_ = EmptyRectF();
  for (maNode* n = nc.First(*nodes_); n; n = nc.Next()) AddNode(n);
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(*edges_); e; e = ec.Next()) AddEdge(e);
  if (areas_) {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(*areas_); a; a = ac.Next()) {
      liveAreas_.insert(a);
      if (!a->start) boundless_.insert(a);
    }
  }
}

// The node must have no entry yet: emplace would keep the old one while the cell received the
// pointer a second time.
void ModelIndex::AddNode(maNode* n) {
  NodeEntry e{n->x, n->y, nodes_->IndexOf(n), (n->flags & kFlagHidden) != 0, (n->flags & kNodeNew) != 0};
  nodeEntries_.emplace(n, e);
  nodeCells_[CellOf(e.x, e.y)].push_back(n);
  if (e.hidden) ++hiddenNodes_;
  if (e.isNew) newSet_.insert(n);
  if (rawValid_) kv::common::UnionRectF(raw_, raw_, RectF{e.x, e.y, e.x, e.y});
}

// Finds the cell from the stored position, not the node's current one, and relies on the node
// being there. The entry is usually a reference into the map, so it is erased last, after its
// final use.
void ModelIndex::RemoveNode(maNode* n, const NodeEntry& e) {
  auto& cell = nodeCells_[CellOf(e.x, e.y)];
  cell.erase(std::find(cell.begin(), cell.end(), n));
  if (e.hidden) --hiddenNodes_;
  if (e.isNew) newSet_.erase(n);
  rawValid_ = false;  // the node may have been on the bounds
  nodeEntries_.erase(n);
}

// Adding and removing must see the same box and cell size, or the removal would look in cells that
// do not hold the edge. The cell size changes only in Rebuild, which empties the grid first.
void ModelIndex::PutEdgeCells(maEdge* e, const RectF& b, bool put) {
  const std::int64_t x0 = Coord(b.left), x1 = Coord(b.right), y0 = Coord(b.top), y1 = Coord(b.bottom);
  // A box of 16 by 16 cells is exactly 256 and still goes into the grid; 16 by 17 makes 272 and
  // goes to the list.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxEdgeCells) {
    if (put) bigEdges_.push_back(e);
    else bigEdges_.erase(std::find(bigEdges_.begin(), bigEdges_.end(), e));
    return;
  }
  for (std::int64_t i = x0; i <= x1; ++i)
    for (std::int64_t j = y0; j <= y1; ++j) {
      const Key k = (i << 32) ^ static_cast<Key>(static_cast<std::uint32_t>(j));
      auto& cell = edgeCells_[k];
      if (put) cell.push_back(e);
      else cell.erase(std::find(cell.begin(), cell.end(), e));
    }
}

// An edge lacking an end node gets an entry, so the counts still match the pool, but no box and no
// cells. Hidden edges are gridded like visible ones and searches return them.
void ModelIndex::AddEdge(maEdge* e) {
  EdgeEntry entry{EmptyRectF(), edges_->IndexOf(e), e->FirstNode() && e->SecondNode(), e->radius != 0, false};
  if (entry.gridded) {
    entry.visible = !(e->flags & kFlagHidden);
    if (entry.visible) ++visibleEdges_;
    entry.box = e->GetBox(false);
    PutEdgeCells(e, entry.box, true);
    // Only arcs extend the bounds here: a straight edge lies between its end nodes, whose points
    // are counted already.
    if (entry.arc && rawValid_) {
      maEdge copy;
      kv::common::UnionRectF(raw_, raw_, e->ResolvedCopy(copy).GetBox(false));
    }
  }
  edgeEntries_.emplace(e, entry);
}

void ModelIndex::RemoveEdge(maEdge* e, const EdgeEntry& entry) {
  if (entry.gridded) {
    if (entry.visible) --visibleEdges_;
    PutEdgeCells(e, entry.box, false);
    // A straight edge added nothing to the bounds, so they survive its removal.
    if (entry.arc) rawValid_ = false;
  }
  edgeEntries_.erase(e);
}

// Nodes are handled before edges, so a moved node forces a rebuild before any stored edge box is
// compared. The lists may name a record several times, hence the sorting and removal of repeats.
void ModelIndex::Sync() {
  if (!valid_ || epoch_ != UntrackedChangeEpoch()) {
    Rebuild();
    return;
  }
  if (!changedNodes_.empty()) {
    std::sort(changedNodes_.begin(), changedNodes_.end());
    changedNodes_.erase(std::unique(changedNodes_.begin(), changedNodes_.end()), changedNodes_.end());
    for (maNode* n : changedNodes_) {
      if (nodes_->IndexOf(n) < 0) {  // not a record of this document
        // Rebuild clears the list this loop is walking, so the function has to return at once.
        Rebuild();
        return;
      }
      const bool live = !nodes_->IsDead(n);
      auto it = nodeEntries_.find(n);
      if (it == nodeEntries_.end()) {
        if (live) AddNode(n);
        continue;
      }
      if (!live) {
        RemoveNode(n, it->second);
        continue;
      }
      NodeEntry& e = it->second;
      if (e.x != n->x || e.y != n->y) {  // a moved node: its edges' boxes moved too
        Rebuild();
        return;
      }
      const bool hidden = (n->flags & kFlagHidden) != 0, isNew = (n->flags & kNodeNew) != 0;
      // Only a flip moves the counter, so a node noted again with the same flag is not counted
      // twice.
      if (hidden != e.hidden) hiddenNodes_ += hidden ? 1 : -1;
      if (isNew != e.isNew) {
        if (isNew) newSet_.insert(n);
        else newSet_.erase(n);
      }
      e.hidden = hidden;
      e.isNew = isNew;
    }
    changedNodes_.clear();
  }
  if (!changedEdges_.empty()) {
    std::sort(changedEdges_.begin(), changedEdges_.end());
    changedEdges_.erase(std::unique(changedEdges_.begin(), changedEdges_.end()), changedEdges_.end());
    for (maEdge* e : changedEdges_) {
      if (edges_->IndexOf(e) < 0) {
        Rebuild();
        return;
      }
      auto it = edgeEntries_.find(e);
      const bool live = !edges_->IsDead(e);
      if (it != edgeEntries_.end() && live) {
        // Most notes change no geometry (a tip's link or area): the entry stays as it is.
        const EdgeEntry& was = it->second;
        const bool gridded = e->FirstNode() && e->SecondNode();
        // A change of ends, of arc state or of visibility fails this test and goes through
        // RemoveEdge and AddEdge, which keep the visible count right.
        if (was.gridded == gridded && was.arc == (e->radius != 0) && was.visible == (gridded && !(e->flags & kFlagHidden))) {
          if (!gridded) continue;
          // An arc is re-added even when this box is unchanged, because the bounds use its
          // resolved copy's box, which the entry does not store.
          const RectF box = e->GetBox(false);
          if (box.left == was.box.left && box.top == was.box.top && box.right == was.box.right &&
              box.bottom == was.box.bottom && !was.arc)
            continue;
        }
      }
      if (it != edgeEntries_.end()) RemoveEdge(e, it->second);
      if (live) AddEdge(e);
    }
    changedEdges_.clear();
  }
  if (!changedAreas_.empty() && areas_) {
    std::sort(changedAreas_.begin(), changedAreas_.end());
    changedAreas_.erase(std::unique(changedAreas_.begin(), changedAreas_.end()), changedAreas_.end());
    for (maArea* a : changedAreas_) {
      if (areas_->IndexOf(a) < 0) {
        Rebuild();
        return;
      }
      if (areas_->IsDead(a)) {
        liveAreas_.erase(a);
        boundless_.erase(a);
        continue;
      }
      // Inserting and erasing in sets can be repeated harmlessly, so areas need no lookup of an
      // earlier state.
      liveAreas_.insert(a);
      if (a->start) boundless_.erase(a);
      else boundless_.insert(a);
    }
  }
  changedAreas_.clear();
  // Records that changed without a notice (a pool emptied or filled outside an operation).
  if (nodeEntries_.size() != static_cast<std::size_t>(nodes_->GetCount()) ||
      edgeEntries_.size() != static_cast<std::size_t>(edges_->GetCount()) ||
      (areas_ && liveAreas_.size() != static_cast<std::size_t>(areas_->GetCount()))) {
    Rebuild();
    return;
  }
  // Cells sized for a much smaller model: chosen again.
  if (nodeEntries_.size() + edgeEntries_.size() > 4 * builtCount_ + 64) Rebuild();
}

// Fails if another save hook is installed, since changes could then go unnoticed, or if any node
// is hidden. The rectangle searches and NewNodes call Sync alone and do not make this test.
bool ModelIndex::Usable() {
  // Changes reach the index through the document's record hooks only.
  const RecordUndoHooks& hooks = GetRecordUndoHooks();
  if (hooks.saveNode != &SaveNodeForUndo || hooks.saveEdge != &SaveEdgeForUndo) return false;
  Sync();
  return valid_ && hiddenNodes_ == 0;
}

// Puts records in pool order, which makes equal pointers adjacent for unique. Each pointer in the
// list must have an entry, as the lookups are not checked.
template <class T, class Entry>
static void SortUnique(std::vector<T*>& list, const std::unordered_map<T*, Entry>& entries) {
  std::sort(list.begin(), list.end(),
            [&](T* a, T* b) { return entries.find(a)->second.ordinal < entries.find(b)->second.ordinal; });
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

void ModelIndex::NodesIn(double x0, double y0, double x1, double y1, std::vector<maNode*>& out) {
  out.clear();
  Sync();
  const double s = Slack(x0, y0, x1, y1);
  x0 -= s;
  y0 -= s;
  x1 += s;
  y1 += s;
  const std::int64_t i0 = Coord(x0), i1 = Coord(x1), j0 = Coord(y0), j1 = Coord(y1);
  // Takes the cheaper walk: a rectangle spanning 50 by 50 cells means 2500 lookups, so with 100
  // stored cells it is quicker to test all entries.
  if ((i1 - i0 + 1) * (j1 - j0 + 1) > static_cast<std::int64_t>(nodeCells_.size())) {
    for (const auto& [n, e] : nodeEntries_)
      if (e.x >= x0 && e.x <= x1 && e.y >= y0 && e.y <= y1) out.push_back(n);
  } else {
    for (std::int64_t i = i0; i <= i1; ++i)
      for (std::int64_t j = j0; j <= j1; ++j) {
        auto it = nodeCells_.find((i << 32) ^ static_cast<Key>(static_cast<std::uint32_t>(j)));
        if (it == nodeCells_.end()) continue;
        for (maNode* n : it->second) {
          const NodeEntry& e = nodeEntries_.find(n)->second;
          if (e.x >= x0 && e.x <= x1 && e.y >= y0 && e.y <= y1) out.push_back(n);
        }
      }
  }
  SortUnique(out, nodeEntries_);
}

// Compares stored boxes, not the edges themselves, so the result holds candidates: a diagonal edge
// can be returned although it passes beside the rectangle. An edge spanning several searched cells
// is collected once per cell, and the final sort removes the repeats.
void ModelIndex::EdgesMeeting(double x0, double y0, double x1, double y1, std::vector<maEdge*>& out) {
  out.clear();
  Sync();
  const double s = Slack(x0, y0, x1, y1);
  x0 -= s;
  y0 -= s;
  x1 += s;
  y1 += s;
  const std::int64_t i0 = Coord(x0), i1 = Coord(x1), j0 = Coord(y0), j1 = Coord(y1);
  if ((i1 - i0 + 1) * (j1 - j0 + 1) > static_cast<std::int64_t>(edgeCells_.size())) {
    for (const auto& [e, entry] : edgeEntries_)
      if (entry.gridded && Overlaps(entry.box, x0, y0, x1, y1)) out.push_back(e);
  } else {
    for (std::int64_t i = i0; i <= i1; ++i)
      for (std::int64_t j = j0; j <= j1; ++j) {
        auto it = edgeCells_.find((i << 32) ^ static_cast<Key>(static_cast<std::uint32_t>(j)));
        if (it == edgeCells_.end()) continue;
        for (maEdge* e : it->second)
          if (Overlaps(edgeEntries_.find(e)->second.box, x0, y0, x1, y1)) out.push_back(e);
      }
    // These edges are in no cell, so the grid walk has to add them; the full scan above meets them
    // through their entries.
    for (maEdge* e : bigEdges_)
      if (Overlaps(edgeEntries_.find(e)->second.box, x0, y0, x1, y1)) out.push_back(e);
  }
  SortUnique(out, edgeEntries_);
}

// False means the index cannot answer, whereas true with an empty list means that no area lacks a
// boundary. Besides Usable's conditions, the area hook must be the expected one.
bool ModelIndex::AreasWithoutBoundary(std::vector<maArea*>& out) {
  out.clear();
  if (!areas_ || GetRecordUndoHooks().saveArea != &SaveAreaForUndo || !Usable()) return false;
  out.assign(boundless_.begin(), boundless_.end());
  std::sort(out.begin(), out.end(), [this](maArea* a, maArea* b) { return areas_->IndexOf(a) < areas_->IndexOf(b); });
  return true;
}

void ModelIndex::NewNodes(std::vector<maNode*>& out) {
  Sync();
  out.assign(newSet_.begin(), newSet_.end());
  SortUnique(out, nodeEntries_);
}

// Must count the same things as AddNode and AddEdge, or the bounds would depend on whether they
// were grown or recomputed. Hidden arcs are included in both.
void ModelIndex::ComputeRaw() {
  raw_ = EmptyRectF();
  for (const auto& [n, e] : nodeEntries_) kv::common::UnionRectF(raw_, raw_, RectF{e.x, e.y, e.x, e.y});
  for (const auto& [e, entry] : edgeEntries_)
    if (entry.gridded && entry.arc) {
      maEdge copy;
      kv::common::UnionRectF(raw_, raw_, e->ResolvedCopy(copy).GetBox(false));
    }
  rawValid_ = true;
}

// On failure the output is left untouched.
bool ModelIndex::RawBounds(RectF& out) {
  if (!Usable()) return false;
  if (!rawValid_) ComputeRaw();
  out = raw_;
  return true;
}

// Checks the index against a fresh walk of the pools and reports the first difference. Sync runs
// first so that pending notices do not show up as errors.
bool ModelIndex::AgreesWithPools(std::string* why) {
  const auto fail = [&](const char* what) {
    if (why) *why = what;
    return false;
  };
  Sync();
  if (!valid_) return fail("not built");
  std::size_t nodes = 0, edges = 0, visible = 0;
  int hidden = 0;
  std::size_t fresh = 0;
  RectF raw = EmptyRectF();
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(*nodes_); n; n = nc.Next()) {
    ++nodes;
    auto it = nodeEntries_.find(n);
    if (it == nodeEntries_.end()) return fail("a live node is missing");
    const NodeEntry& e = it->second;
    if (e.x != n->x || e.y != n->y) return fail("a node's position differs");
    if (e.ordinal != nodes_->IndexOf(n)) return fail("a node's ordinal differs");
    if (e.hidden != ((n->flags & kFlagHidden) != 0) || e.isNew != ((n->flags & kNodeNew) != 0))
      return fail("a node's flags differ");
    const auto cell = nodeCells_.find(CellOf(e.x, e.y));
    if (cell == nodeCells_.end() || std::count(cell->second.begin(), cell->second.end(), n) != 1)
      return fail("a node is not in its cell");
    hidden += e.hidden ? 1 : 0;
    // Counts a node only if flag and set agree, so the later comparison with the set's size also
    // reveals stray members.
    fresh += (e.isNew && newSet_.count(n)) ? 1 : 0;
    kv::common::UnionRectF(raw, raw, RectF{n->x, n->y, n->x, n->y});
  }
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(*edges_); e; e = ec.Next()) {
    ++edges;
    auto it = edgeEntries_.find(e);
    if (it == edgeEntries_.end()) return fail("a live edge is missing");
    const EdgeEntry& entry = it->second;
    const bool gridded = e->FirstNode() && e->SecondNode();
    if (entry.gridded != gridded || entry.ordinal != edges_->IndexOf(e) || entry.arc != (e->radius != 0))
      return fail("an edge's entry differs");
    if (!gridded) continue;
    const RectF box = e->GetBox(false);
    if (box.left != entry.box.left || box.top != entry.box.top || box.right != entry.box.right ||
        box.bottom != entry.box.bottom)
      return fail("an edge's box differs");
    if (entry.visible != !(e->flags & kFlagHidden)) return fail("an edge's visibility differs");
    visible += entry.visible ? 1 : 0;
    std::vector<maEdge*> found;
    EdgesMeeting(box.left, box.top, box.right, box.bottom, found);
    if (std::count(found.begin(), found.end(), e) != 1) return fail("an edge is not met by a search of its box");
    if (entry.arc) {
      maEdge copy;
      kv::common::UnionRectF(raw, raw, e->ResolvedCopy(copy).GetBox(false));
    }
  }
  // Every live record has been found by now, so a larger index can only hold extra ones: 5 live
  // nodes against 6 entries means one is dead.
  if (nodes != nodeEntries_.size() || edges != edgeEntries_.size()) return fail("the index holds dead records");
  if (hidden != hiddenNodes_ || visible != visibleEdges_ || fresh != newSet_.size()) return fail("a count differs");
  RectF bounds;
  // With hidden nodes RawBounds gives no answer, so the comparison is skipped.
  if (hiddenNodes_ == 0 && RawBounds(bounds) &&
      (bounds.left != raw.left || bounds.top != raw.top || bounds.right != raw.right || bounds.bottom != raw.bottom))
    return fail("the bounds differ");
  if (areas_) {
    std::size_t areas = 0, boundless = 0;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(*areas_); a; a = ac.Next()) {
      ++areas;
      if (!liveAreas_.count(a)) return fail("a live area is missing");
      if (!a->start) {
        if (!boundless_.count(a)) return fail("an area without a boundary is missing");
        ++boundless;
      }
    }
    if (areas != liveAreas_.size() || boundless != boundless_.size()) return fail("the index holds dead areas");
  }
  return true;
}

}  // namespace ModelSpace
