/*
 * Turns a block's boundary loops into triangles for display and decides which records the sketch
 * shows. BlockBoundary walks the loops and collects the edges' polylines; TriangulateLoops makes
 * them constraints of a Delaunay triangulation, finds a face just inside the outer boundary and
 * floods from there, stopping at constraints. The info number of a face is the flood's mark: 0 for
 * not reached, 1 for queued. The records are only read, and nothing is kept between calls.
 */
#include "model/sketch/block_fill.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <deque>
#include <exception>
#include <unordered_map>

namespace kv::sketch2d {

using ModelSpace::V2D;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_2<Kernel>;
using FbInfo = CGAL::Triangulation_face_base_with_info_2<int, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, FbInfo>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

}  // namespace

BlockFill TriangulateLoops(const std::vector<std::vector<V2D<float>>>& polylines) {
  BlockFill fill;
  Cdt cdt;
  try {
    // All points first, in the spatial order the bulk insertion takes; then the lines, each
    // point found again from the one before it along its line, so the walks stay short.
    std::vector<Cdt::Point> all;
    for (const auto& line : polylines)
      for (const V2D<float>& q : line) all.emplace_back(q.x, q.y);
    cdt.insert(all.begin(), all.end());
    Cdt::Face_handle hint;
    for (const auto& line : polylines) {
      Cdt::Vertex_handle previous;
      for (const V2D<float>& q : line) {
        const Cdt::Point p(q.x, q.y);
        // The point is already in the triangulation, so this insertion adds nothing and returns
        // the existing vertex. Equal points on different lines therefore share one vertex, which
        // is what joins the lines.
        const Cdt::Vertex_handle v = hint != Cdt::Face_handle() ? cdt.insert(p, hint) : cdt.insert(p);
        hint = v->face();
        // A point repeated along a line gives the same vertex twice, and a constraint needs two
        // different ones.
        if (previous != Cdt::Vertex_handle() && previous != v) cdt.insert_constraint(previous, v);
        previous = v;
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  // Only finite faces are counted, so this is zero for fewer than three distinct points or for
  // points all on one straight line.
  if (cdt.number_of_faces() == 0) return {};
  std::unordered_map<Cdt::Vertex_handle, int> numbers;
  // Numbering waits until the constraints are in, because constraints that cross add a vertex at
  // the crossing. The points can therefore outnumber those given, and their order is the
  // triangulation's own.
  for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
    numbers.emplace(v, static_cast<int>(fill.points.size()));
    fill.points.push_back({static_cast<float>(v->point().x()), static_cast<float>(v->point().y())});
  }
  for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info() = 0;
  // The first face inside: walk from a face at the infinite vertex across the edge opposite
  // it, around the hull, until that edge is a constraint.
  Cdt::Face_handle face = cdt.infinite_vertex()->face();
  Cdt::Face_handle start;
  bool found = false;
  // A hull has at most two edges more than there are finite faces, so the limit allows a full
  // round: a single triangle has 3 hull edges and a limit of 9.
  const std::size_t limit = cdt.number_of_faces() + 8;
  for (std::size_t step = 0; step < limit && !found; ++step) {
    const int i = face->index(cdt.infinite_vertex());
    Cdt::Face_handle across = face->neighbor(i);
    if (face->is_constrained(i)) {
      start = across;
      found = true;
      break;
    }
    // The next face of the hull around the infinite vertex.
    face = face->neighbor(Cdt::ccw(i));
    if (!cdt.is_infinite(face)) break;
  }
  // No hull edge is a constraint, as with two lines that only cross each other: the points are
  // returned without triangles.
  if (!found || cdt.is_infinite(start)) return {fill.points, {}};
  std::deque<Cdt::Face_handle> queue{start};
  start->info() = 1;
  while (!queue.empty()) {
    Cdt::Face_handle f = queue.front();
    queue.pop_front();
    fill.triangles.push_back({numbers[f->vertex(0)], numbers[f->vertex(1)], numbers[f->vertex(2)]});
    for (int i = 0; i < 3; ++i) {
      Cdt::Face_handle n = f->neighbor(i);
      if (f->is_constrained(i) || n->info() != 0 || cdt.is_infinite(n)) continue;
      // Marked when queued rather than when taken out, so a face reached from two neighbours is
      // listed once.
      n->info() = 1;
      queue.push_back(n);
    }
  }
  return fill;
}

std::vector<V2D<float>> EdgePolyline(const ModelSpace::maEdge& edge) {
  ModelSpace::maEdge resolved;
  return edge.ResolvedCopy(resolved).Polyline();
}

bool ShowsNode(const ModelSpace::maNode& n) { return !n.IsFreeSlot() && !n.IsHidden(); }

bool ShowsEdge(const ModelSpace::maEdge& e) {
  return !e.IsFreeSlot() && !e.IsHidden() && e.SecondNode() != nullptr && !e.SecondNode()->IsHidden();
}

bool ShowsBlock(const ModelSpace::maArea& a) {
  return !a.IsFreeSlot() && a.container == nullptr && a.start != nullptr && !a.IsPoint();
}

std::vector<std::vector<V2D<float>>> BlockBoundary(const ModelSpace::maArea& block) {
  std::vector<std::vector<V2D<float>>> lines;
  const ModelSpace::maArea* first = &block;
  // A record without a start has no loop itself; the loops then begin at the next record.
  if (first->start == nullptr) first = first->next;
  const ModelSpace::maArea* loop = first;
  int guard = 0;
  // The counters here and in the inner loop end the walk even if the links never lead back to the
  // start.
  while (loop != nullptr && guard++ < 1 << 20) {
    if (!loop->IsPoint() && loop->start != nullptr) {
      const ModelSpace::maTip* tip = loop->StartTip();
      const ModelSpace::maTip* t = tip;
      int steps = 0;
      do {
        const ModelSpace::maEdge& e = *t->edge;
        if (!e.IsHidden()) lines.push_back(e.Polyline());
        t = t->LoopNext();
      } while (t != nullptr && t != tip && ++steps < 1 << 22);
    }
    loop = loop->next;
    // The ring can close at the first loop or at the block record itself, which differ when the
    // walk began at the next record.
    if (loop == first || loop == &block) break;
  }
  return lines;
}

BlockFill TriangulateBlock(const ModelSpace::maArea& block) { return TriangulateLoops(BlockBoundary(block)); }

}  // namespace kv::sketch2d
