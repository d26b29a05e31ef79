/*
 * Lays out an annulus as sector blocks in solver records and takes the system on it up to the
 * state the equation solver starts from. The builder makes vertices, edges and triangulated blocks
 * and returns a table from grid position to node. Prescribed values are marked by a fixed flag
 * with the value kept in the node's work, which the layer pass reads, so the order is build, fix,
 * pass. The pass moves boundary data between the shared vertices and edges and each block's own
 * ring copy, one block at a time, then turns prescribed values into loads and factors what
 * remains.
 */
#include "solvers/common/equations/structured_annulus.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "solvers/common/factor/factor.h"

namespace SolverSpace {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

/// Links every node's outgoing half-edges into a clockwise ring.
void LinkRings(std::vector<EdgeItem*>& items) {
  std::vector<std::pair<NodeCore*, HalfEdge*>> outgoing;
  outgoing.reserve(items.size() * 2);
  for (EdgeItem* it : items)
    for (HalfEdge& h : it->half) outgoing.push_back({OriginOf(&h), &h});
  // Sorting by origin address only brings the half-edges of one node together; the address order
  // itself has no effect on the links, since each group is sorted by angle below.
  std::stable_sort(outgoing.begin(), outgoing.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t k = 0;
  std::vector<std::pair<double, HalfEdge*>> ring;
  while (k < outgoing.size()) {
    NodeCore* o = outgoing[k].first;
    ring.clear();
    for (; k < outgoing.size() && outgoing[k].first == o; ++k) {
      HalfEdge* h = outgoing[k].second;
      ring.push_back({std::atan2(static_cast<double>(h->far->y) - o->y, static_cast<double>(h->far->x) - o->x), h});
    }
    // Descending angle makes next turn clockwise. The modulo in the following line closes the
    // ring, and a node with a single half-edge would link to itself.
    std::sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t m = 0; m < ring.size(); ++m) ring[m].second->next = ring[(m + 1) % ring.size()].second;
    o->ring = ring.front().second;
  }
}

}  // namespace

// Records are numbered row by row: vertex (I, J) is I * NT + J, arcs likewise, and radial edges
// come after all arcs. With NR = 2 and NT = 4 there are 12 arcs, so radial edge (1, 2) has index
// 12 + 4 + 2 = 18 out of 20. A bad shape throws before the mesh is touched. At least three blocks
// around are required because with two, J - 1 and J + 1 would name the same vertex.
AnnulusGrid BuildStructuredAnnulus(SolverMesh& mesh, const AnnulusShape& s) {
  const int NR = s.blocksRadial, NT = s.blocksAround, mr = s.cellsRadial, mt = s.cellsAround;
  if (NR < 1 || NT < 3 || mr < 1 || mt < 1) throw std::invalid_argument("annulus shape");
  AnnulusGrid grid;
  grid.radial = NR * mr + 1;
  grid.around = NT * mt;
  const int M = grid.around;
  const int vertices = (NR + 1) * NT;
  const int circEdges = (NR + 1) * NT, radEdges = NR * NT;
  mesh.Allocate(vertices, circEdges + radEdges, NR * NT, 0);
  grid.nodes.assign(static_cast<std::size_t>(grid.radial) * M, nullptr);
  auto position = [&](int i, int j, float& x, float& y) {
    // The divisor is NR * mr, at least 1 after the shape check. With radii 1 and 2 and 9 radial
    // nodes, i = 4 gives r = 1.5.
    const double r = s.r1 + (s.r2 - s.r1) * i / (grid.radial - 1);
    const double t = kTwoPi * j / M;
    x = static_cast<float>(r * std::cos(t));
    y = static_cast<float>(s.centreY + r * std::sin(t));
  };
  // The double modulo wraps both ways: J = NT gives column 0 and J = -1 gives column NT - 1. The
  // edge lookups below wrap alike, which joins the last sector to the first.
  auto vertexAt = [&](int I, int J) -> SolverNode& { return mesh.nodes[static_cast<std::size_t>(I * NT + ((J % NT) + NT) % NT)]; };
  auto circEdge = [&](int I, int J) -> SolverEdge& { return mesh.edges[static_cast<std::size_t>(I * NT + ((J % NT) + NT) % NT)]; };
  auto radEdge = [&](int I, int J) -> SolverEdge& {
    return mesh.edges[static_cast<std::size_t>(circEdges + I * NT + ((J % NT) + NT) % NT)];
  };
  for (int I = 0; I <= NR; ++I)
    for (int J = 0; J < NT; ++J) {
      SolverNode& v = vertexAt(I, J);
      position(I * mr, J * mt, v.x, v.y);
      v.flags = kNodeUsed;
      grid.nodes[static_cast<std::size_t>(I * mr) * M + J * mt] = &v;
    }
  // Edges: circumferential from (I, J) to (I, J + 1), radial from (I, J) to (I + 1, J).
  for (int I = 0; I <= NR; ++I)
    for (int J = 0; J < NT; ++J) {
      SolverEdge& e = circEdge(I, J);
      e.flags = kEdgeUsed;
      // ends[0] points at the edge's last vertex and ends[1] at its first, so side 0 means walking
      // with the edge. GatherRing and ScatterRing depend on this convention.
      e.ends[1].far = &vertexAt(I, J);
      e.ends[0].far = &vertexAt(I, J + 1);
      e.AllocateInner(mt - 1);
      for (int k = 0; k < mt - 1; ++k) {
        position(I * mr, J * mt + 1 + k, e.inner[k].x, e.inner[k].y);
        grid.nodes[static_cast<std::size_t>(I * mr) * M + J * mt + 1 + k] = &e.inner[k];
      }
    }
  for (int I = 0; I < NR; ++I)
    for (int J = 0; J < NT; ++J) {
      SolverEdge& e = radEdge(I, J);
      e.flags = kEdgeUsed | kEdgeStraight;
      e.ends[1].far = &vertexAt(I, J);
      e.ends[0].far = &vertexAt(I + 1, J);
      e.AllocateInner(mr - 1);
      for (int k = 0; k < mr - 1; ++k) {
        position(I * mr + 1 + k, J * mt, e.inner[k].x, e.inner[k].y);
        grid.nodes[static_cast<std::size_t>(I * mr + 1 + k) * M + J * mt] = &e.inner[k];
      }
    }
  // Block boundaries (counter-clockwise): radial (I, J) with the edge, outer arc with it,
  // radial (I, J + 1) against it, inner arc against it. The end rings around the vertices
  // follow from the walks: the end of the arriving edge at a corner leads to the leaving end.
  for (int I = 0; I < NR; ++I)
    for (int J = 0; J < NT; ++J) {
      SolverBlock& b = mesh.blocks[static_cast<std::size_t>(I * NT + J)];
      b.flags = kBlockUsed;
      EdgeEnd* walk[4] = {&radEdge(I, J).ends[0], &circEdge(I + 1, J).ends[0], &radEdge(I, J + 1).ends[1],
                          &circEdge(I, J).ends[1]};
      for (int k = 0; k < 4; ++k) {
        walk[k]->block = &b;
        EdgeEnd* arriving = &walk[k]->edge->ends[1 - walk[k]->side];
        arriving->next = walk[(k + 1) % 4];
      }
      b.firstTip = walk[0];
      // For 4 x 4 cells this gives 16 ring entries and 9 inner nodes; with one cell in either
      // direction there are no inner nodes.
      b.segmentCount = 2 * (mr + mt);
      b.innerCount = (mr - 1) * (mt - 1);
    }
  // Boundary vertices: close the rings through the outside.
  {
    for (int J = 0; J < NT; ++J) {
      for (int I : {0, NR}) {
        SolverNode& v = vertexAt(I, J);
        // A boundary vertex has three ends but only two blocks, so the walks set just two of the
        // three links. One end is left without a next and one is reached by none; joining them
        // closes the ring. Interior vertices have four blocks and are already closed.
        EdgeEnd* ends[3] = {&circEdge(I, J).ends[0], &circEdge(I, J - 1).ends[1],
                            I == 0 ? &radEdge(0, J).ends[0] : &radEdge(NR - 1, J).ends[1]};
        EdgeEnd* open = nullptr;
        EdgeEnd* unreached = nullptr;
        for (EdgeEnd* e : ends) {
          if (!e->next) open = e;
          bool reached = false;
          for (EdgeEnd* f : ends) reached = reached || f->next == e;
          if (!reached) unreached = e;
        }
        if (open && unreached) open->next = unreached;
        v.tip = ends[0];
      }
      for (int I = 1; I < NR; ++I) vertexAt(I, J).tip = &circEdge(I, J).ends[0];
    }
  }
  // Block triangulations.
  for (int I = 0; I < NR; ++I)
    for (int J = 0; J < NT; ++J) {
      SolverBlock& b = mesh.blocks[static_cast<std::size_t>(I * NT + J)];
      // Triangulation half-edges store pointers into ring and inner, so neither vector may be
      // resized once the items are built.
      b.ring.assign(static_cast<std::size_t>(b.segmentCount), ChainNode{});
      b.inner.assign(static_cast<std::size_t>(b.innerCount), NodeCore{});
      // Local (a, b) -> ring entry or inner node.
      std::vector<NodeCore*> local(static_cast<std::size_t>(mr + 1) * (mt + 1), nullptr);
      auto L = [&](int a, int c) -> NodeCore*& { return local[static_cast<std::size_t>(a) * (mt + 1) + c]; };
      int k = 0;
      // The ring is numbered in the order of the block walk: out along c = 0, along the outer arc,
      // back along c = mt, and back along the inner arc. The copy of positions below pairs entries
      // with boundary nodes by this order alone.
      for (int a = 0; a < mr; ++a) L(a, 0) = &b.ring[k++];
      for (int c = 0; c < mt; ++c) L(mr, c) = &b.ring[k++];
      for (int a = mr; a > 0; --a) L(a, mt) = &b.ring[k++];
      for (int c = mt; c > 0; --c) L(0, c) = &b.ring[k++];
      for (int a = 1; a < mr; ++a)
        for (int c = 1; c < mt; ++c) L(a, c) = &b.inner[static_cast<std::size_t>((a - 1) * (mt - 1) + (c - 1))];
      // Ring entries take their node's position; inner nodes their own.
      k = 0;
      ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd*, std::int32_t) {
        b.ring[static_cast<std::size_t>(k)].x = node->x;
        b.ring[static_cast<std::size_t>(k)].y = node->y;
        ++k;
      });
      for (int a = 1; a < mr; ++a)
        for (int c = 1; c < mt; ++c) {
          NodeCore* n = L(a, c);
          position(I * mr + a, J * mt + c, n->x, n->y);
          grid.nodes[static_cast<std::size_t>(I * mr + a) * M + (J * mt + c)] = n;
        }
      std::vector<EdgeItem*> items;
      auto add = [&](NodeCore* first, NodeCore* second) {
        EdgeItem* it = b.items.Alloc();
        it->half[0].side = 0;
        it->half[1].side = 1;
        it->half[0].far = second;
        it->half[1].far = first;
        items.push_back(it);
      };
      // Boundary segments go in first; the cell loop then skips the sides at c = 0 and a = 0,
      // which would duplicate them. The diagonal must match AnnulusGrid::Triangles. For 4 x 4
      // cells the count is 16 + 12 + 12 + 16 = 56.
      for (int e = 0; e < b.segmentCount; ++e) add(&b.ring[e], &b.ring[(e + 1) % b.segmentCount]);
      for (int a = 0; a < mr; ++a)
        for (int c = 0; c < mt; ++c) {
          if (c > 0) add(L(a, c), L(a + 1, c));
          if (a > 0) add(L(a, c), L(a, c + 1));
          add(L(a, c), L(a + 1, c + 1));
        }
      b.itemCount = static_cast<std::int32_t>(items.size());
      LinkRings(items);
    }
  return grid;
}

void FixAnnulusBoundary(SolverMesh& mesh, const AnnulusGrid& grid, bool outer, double v) {
  const int i = outer ? grid.radial - 1 : 0;
  for (int j = 0; j < grid.around; ++j) {
    // The cast holds because the innermost and outermost rows consist only of vertices and edge
    // inner nodes; block inner nodes are plain NodeCore records.
    auto* n = static_cast<ChainNode*>(grid.At(i, j));
    n->fixed = 1;
    n->work = v;
  }
  // The arcs of that ring carry the prescribed value.
  for (SolverEdge& e : mesh.edges) {
    // Straight edges are the radial ones. With one block radially and both boundaries fixed, a
    // radial edge has two fixed ends, and with no inner nodes it would pass the test below
    // although it crosses the annulus.
    if ((e.flags & kEdgeStraight) || !e.First()->fixed || !e.Last()->fixed) continue;
    bool all = true;
    for (std::int32_t k = 0; k < e.innerCount; ++k) all = all && e.inner[k].fixed;
    if (all) e.flags |= kEdgePotential;
  }
}

namespace {

/// Copies the boundary nodes into the ring entries (chain couplings re-based on the ring order).
void GatherRing(SolverBlock& b) {
  std::int32_t k = 0;
  ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
    ChainNode& r = b.ring[static_cast<std::size_t>(k++)];
    // The entry's half-edge ring belongs to the block's triangulation and must survive the copy of
    // the shared node.
    HalfEdge* ring = r.ring;
    r = *node;
    r.ring = ring;
    SolverEdge& e = *end->edge;
    const std::int32_t n = e.innerCount;
    const bool with = end->side == 0;
    // A ring entry holds the coupling to the next ring entry, while an edge stores the coupling
    // from its first vertex itself and inner node i stores the one to i + 1. Against the edge this
    // shifts by one: with three inner nodes, the entries for the last vertex and nodes 2, 1, 0
    // take the couplings of nodes 2, 1, 0 and of the edge.
    if (i < 0) {
      const ChainNode* src = (with || n == 0) ? nullptr : &e.inner[n - 1];
      r.auxChain = src ? src->auxChain : e.auxCoupling;
      r.opChain = src ? src->opChain : e.opEndCoupling;
    } else if (!with) {
      r.auxChain = i > 0 ? e.inner[i - 1].auxChain : e.auxCoupling;
      r.opChain = i > 0 ? e.inner[i - 1].opChain : e.opEndCoupling;
    }
  });
}

// Inverse of GatherRing, with the same index shift. Values are assigned, not added, so gathering
// and scattering of blocks that share nodes must not overlap, or one block's contribution would be
// lost. A fixed vertex keeps its diagonals and load, but the couplings are still written back.
void ScatterRing(SolverBlock& b) {
  std::int32_t k = 0;
  ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
    const ChainNode& r = b.ring[static_cast<std::size_t>(k++)];
    SolverEdge& e = *end->edge;
    const std::int32_t n = e.innerCount;
    const bool with = end->side == 0;
    if (!(i < 0 && node->fixed)) {
      node->diagA = r.diagA;
      node->diagB = r.diagB;
      node->load = r.load;
    }
    if (i < 0) {
      if (with || n == 0) {
        e.auxCoupling = r.auxChain;
        e.opEndCoupling = r.opChain;
      } else {
        e.inner[n - 1].auxChain = r.auxChain;
        e.inner[n - 1].opChain = r.opChain;
      }
    } else if (with) {
      node->auxChain = r.auxChain;
      node->opChain = r.opChain;
    } else if (i > 0) {
      e.inner[i - 1].auxChain = r.auxChain;
      e.inner[i - 1].opChain = r.opChain;
    } else {
      e.auxCoupling = r.auxChain;
      e.opEndCoupling = r.opChain;
    }
  });
}

}  // namespace

void RunLayerPass(SolverMesh& mesh, const AssemblyContext& ctx,
                  const std::function<BlockCoefficients(const SolverBlock&)>& coefficients, bool parallel,
                  const std::function<void(SolverMesh&)>& conditions) {
  std::vector<SolverBlock*> used;
  for (SolverBlock& b : mesh.blocks) {
    if (!(b.flags & kBlockUsed)) continue;
    GatherRing(b);
    AssembleBlock(ctx, coefficients(b), b);
    EliminateFixedBoundaryValues(b);
    ScatterRing(b);
    DetachBlockBoundary(b);
    // The factorisation copies the interior graph: the items can go at once, as in the step.
    FactorBlockInterior(b);
    if (!parallel) WaitBlockFactor(b);
    b.items.Clear(true);
    used.push_back(&b);
  }
  // All interiors are finished before the diagonals are exchanged, also when the factorisations
  // were not awaited one by one. The exchange must happen exactly once per node.
  for (SolverBlock* b : used) WaitBlockFactor(*b);
  for (SolverNode& v : mesh.nodes)
    if (v.flags & kNodeUsed) std::swap(v.diagA, v.diagB);
  for (SolverEdge& e : mesh.edges) {
    if (!(e.flags & kEdgeUsed)) continue;
    for (std::int32_t k = 0; k < e.innerCount; ++k) std::swap(e.inner[k].diagA, e.inner[k].diagB);
    const std::int32_t n = e.innerCount;
    // On a prescribed arc each inner node becomes an identity row whose load is its value.
    if (e.flags & kEdgePotential) {
      for (std::int32_t k = 0; k < n; ++k) {
        e.inner[k].load = e.inner[k].work;
        e.inner[k].diagA = 1;
        e.inner[k].diagB = 0;
      }
      continue;
    }
    SolverNode* F = e.First();
    SolverNode* L = e.Last();
    // The known value moves to the neighbour's load and the coupling is cleared: with a coupling
    // of -0.5 and a value of 1, the load rises by 0.5. Without inner nodes the neighbour is the
    // other vertex, and if both are fixed the second step subtracts zero.
    if (F->fixed) {
      ChainNode* next = n > 0 ? &e.inner[0] : L;
      next->load -= e.opEndCoupling * F->work;
      e.opEndCoupling = e.auxCoupling = 0;
    }
    if (L->fixed) {
      if (n > 0) {
        e.inner[n - 1].load -= e.inner[n - 1].opChain * L->work;
        e.inner[n - 1].opChain = e.inner[n - 1].auxChain = 0;
      } else {
        F->load -= e.opEndCoupling * L->work;
        e.opEndCoupling = e.auxCoupling = 0;
      }
    }
  }
  // The callback may set edge flags such as kEdgeTied, which the loop after it reads to leave
  // those chains unfactored.
  if (conditions) conditions(mesh);
  for (SolverEdge& e : mesh.edges)
    if ((e.flags & kEdgeUsed) && !(e.flags & (kEdgePotential | kEdgeTied | kEdgeMatched))) {
      SetChainAnchors(e);
      FactorEdgeChain(e);
    }
  for (SolverNode& v : mesh.nodes) {
    // This follows the edge loop because a fixed vertex may have received load from a fixed
    // neighbour there; the assignment replaces it with the prescribed value.
    if ((v.flags & kNodeUsed) && v.fixed) {
      v.load = v.work;
      v.diagA = 1;
      v.diagB = 0;
    }
  }
  FactorVertexSystem(mesh);
  for (SolverNode& v : mesh.nodes) v.product = 0;
  for (SolverEdge& e : mesh.edges)
    for (std::int32_t k = 0; k < e.innerCount; ++k) e.inner[k].product = 0;
}

}  // namespace SolverSpace
