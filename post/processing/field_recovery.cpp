/*
 * Recovers the field vectors V, and W where the layout has them, for a final results layer from
 * the nodal values of the raw layer. Sums over mesh links give a least-squares gradient per node
 * and block; they are pooled across edges and around vertices unless a discontinuity separates the
 * sides. Vectors at discontinuities and on the region's border are then adjusted to the interface
 * and boundary conditions. Process runs these steps in a fixed order for each layer, and they pass
 * data on through arrays per edge end, per edge side and per node, which the parallel loops divide
 * by owner.
 */
#include "post/processing/field_recovery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "core/numerics/tensor2.h"
#include "common/problem_kind.h"

namespace kv::post {

namespace {

// Between these bounds, 135 and 225 degrees, a boundary corner is treated as nearly straight;
// interface corners use only the lower one.
constexpr double kThreeQuarterPi = 3 * std::numbers::pi / 4;
constexpr double kFiveQuarterPi = 5 * std::numbers::pi / 4;

// A zero vector comes back unchanged instead of being divided by 0.
Vec2d Unit(double x, double y) {
  const double l = std::hypot(x, y);
  return l > 0 ? Vec2d{x / l, y / l} : Vec2d{x, y};
}

/// Averages the continuous components within 5 %.
void AverageWithin5(double& k1, double& k2) {
  // The limit is 5 % of the sum of both magnitudes, so about 10 % of one value: 1.0 and 1.1 differ
  // by 0.1, under 0.105, and both become 1.05, while 1.0 and 1.2 stay as they are.
  if (std::fabs(k1 - k2) <= 0.05 * (std::fabs(k1) + std::fabs(k2))) k1 = k2 = (k1 + k2) / 2;
}

/// fn(i) for every i in [0, count), in parallel ranges: for loops whose every index writes only
/// its own slots.
template <class Fn>
void ForRanges(std::size_t count, Fn&& fn) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
  });
}

/// Sets every element of a list to `value`, in parallel ranges.
template <class List, class T>
void FillInParallel(List& list, const T& value) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, list.size(), 16384), [&](const tbb::blocked_range<std::size_t>& r) {
    std::fill(list.begin() + static_cast<std::ptrdiff_t>(r.begin()), list.begin() + static_cast<std::ptrdiff_t>(r.end()), value);
  });
}

/// Sizes a list to `count` elements of `value` (its elements are left unset by the sizing).
template <class List, class T>
void SizeAndFill(List& list, std::size_t count, const T& value) {
  // Elements that were already in the list are overwritten too, so it can be sized again.
  list.resize(count);
  FillInParallel(list, value);
}

}  // namespace

/// The local mesh of one block in use: its nodes (boundary nodes in loop order, then inner
/// nodes) by layout node number, the edge end and edge position of each boundary node, and the
/// neighbours of every node inside the block.
struct GeneralFieldRecovery::BlockGeometry {
  // Stays false for a block out of use or without a mesh, and RecoverBlock then leaves at once.
  bool present = false;
  std::int32_t boundaryCount = 0;
  std::vector<std::size_t> node;          ///< layout node of each local node
  std::vector<std::int32_t> end;          ///< boundary node: the loop's edge end it lies on
  std::vector<std::int32_t> position;     ///< boundary node: -1 the end's vertex, else the inner node along the edge
  std::vector<std::array<std::uint32_t, 2>> links;  ///< the two local nodes of every mesh link
};

// Solves the 2 x 2 normal equations of a least-squares gradient and turns the gradient into the
// field. With rate set, the same matrix meets the right-hand sides of the rate, and value must be
// the rate as well. For sxx = syy = 2, sxy = 0, sxu = 4 and syu = 0 the gradient is (2, 0) and the
// field outside magnetics (-2, 0).
Vec2d FieldFromSums(const FitSums& s, double y, double value, bool rate, const ResultsProblem& problem) {
  const double su = rate ? s.sxx2 : s.sxu, sv = rate ? s.syx : s.syu;
  const double d = s.sxx * s.syy - s.sxy * s.sxy;
  double gx = 0, gy = 0;
  // No links, or links that all lie in one direction, make the determinant 0; the gradient then
  // stays 0.
  if (d != 0 && std::isfinite(d)) {
    gx = (s.syy * su - s.sxy * sv) / d;
    gy = (s.sxx * sv - s.sxy * su) / d;
  }
  if (!problem.Magnetic()) return {-gx, -gy};
  if (!problem.axisymmetric) return {gy, -gx};
  // Here y is the radius and value is A, so the axial component is dA/dr + A/r. On the axis A/r
  // tends to dA/dr, which gives twice gy and avoids the division.
  if (y == 0) return {2 * gy, -gx};
  return {gy + value / y, -gx};
}

// Finds v with m v = c by Cramer's rule, the way back from Apply. A singular frame gives the zero
// vector.
Vec2d GeneralFieldRecovery::Frame::Solve(const std::array<double, 2>& c) const {
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  if (det == 0 || !std::isfinite(det)) return {0, 0};
  return {(m[1][1] * c[0] - m[0][1] * c[1]) / det, (m[0][0] * c[1] - m[1][0] * c[0]) / det};
}

GeneralFieldRecovery::GeneralFieldRecovery(const ResultsLayout& layout, GeneralLabels labels, bool temperatureLink)
    : layout_(layout), mesh_(layout.Mesh()), problem_(layout.Problem()), labels_(std::move(labels)),
      temperatureLink_(temperatureLink) {}

GeneralFieldRecovery::~GeneralFieldRecovery() {
  // Tens of thousands of block arrays: released in parallel.
  ForRanges(blocks_.size(), [&](std::size_t b) { blocks_[b] = BlockGeometry{}; });
}

// Returns null for a negative block (no block on that side), for a block without a label and for a
// label index beyond the list.
const GeneralBlockLabel* GeneralFieldRecovery::BlockLabel(std::int32_t block) const {
  if (block < 0) return nullptr;
  const std::int32_t l = mesh_.blocks[static_cast<std::size_t>(block)].label;
  return l >= 0 && static_cast<std::size_t>(l) < labels_.blocks.size() ? labels_.blocks[static_cast<std::size_t>(l)].get() : nullptr;
}

const GeneralEdgeLabel* GeneralFieldRecovery::EdgeLabelOf(std::size_t e) const {
  const std::int32_t l = mesh_.edges[e].label;
  return l >= 0 && static_cast<std::size_t>(l) < labels_.edges.size() ? labels_.edges[static_cast<std::size_t>(l)].get() : nullptr;
}

// Builds what depends on the mesh and the labels alone and sizes the work arrays; it runs once,
// and later layers reuse the result. The coordinate arrays must have their full size before the
// loops below write into them in parallel.
void GeneralFieldRecovery::PrepareGeometry() {
  const std::size_t nodes = layout_.NodeCount();
  tbb::parallel_invoke([&] { SizeAndFill(nodeX_, nodes, 0.0f); }, [&] { SizeAndFill(nodeY_, nodes, 0.0f); });
  // Every vertex, edge and block fills its own nodes' slots.
  ForRanges(mesh_.vertices.size(), [&](std::size_t v) {
    nodeX_[v] = mesh_.vertices[v].x;
    nodeY_[v] = mesh_.vertices[v].y;
  });
  ForRanges(mesh_.edges.size(), [&](std::size_t e) {
    const std::size_t base = layout_.EdgeNodeBase(e);
    for (int k = 0; k < mesh_.edges[e].InnerNodes(); ++k) {
      nodeX_[base + static_cast<std::size_t>(k)] = mesh_.edges[e].inner[2 * static_cast<std::size_t>(k)];
      nodeY_[base + static_cast<std::size_t>(k)] = mesh_.edges[e].inner[2 * static_cast<std::size_t>(k) + 1];
    }
  });
  blocks_.assign(mesh_.blocks.size(), {});
  tbb::parallel_for(std::size_t{0}, mesh_.blocks.size(), [&](std::size_t b) {
    const MeshBlock& mb = mesh_.blocks[b];
    const std::size_t base = layout_.BlockNodeBase(b);
    // Done before the test for use, so the inner nodes of unused blocks get coordinates too.
    for (std::int32_t k = 0; k < mb.innerCount; ++k) {
      nodeX_[base + static_cast<std::size_t>(k)] = mb.inner[2 * static_cast<std::size_t>(k)];
      nodeY_[base + static_cast<std::size_t>(k)] = mb.inner[2 * static_cast<std::size_t>(k) + 1];
    }
    if (!layout_.BlockInUse(b) || !mb.meshed) return;
    BlockGeometry& g = blocks_[b];
    g.present = true;
    g.boundaryCount = mb.boundaryCount;
    const std::size_t local = static_cast<std::size_t>(mb.boundaryCount + mb.innerCount);
    g.node.reserve(local);
    g.end.reserve(static_cast<std::size_t>(mb.boundaryCount));
    g.position.reserve(static_cast<std::size_t>(mb.boundaryCount));
    // Lists the boundary nodes in loop order: each end gives its vertex, then the edge's inner
    // nodes, counted down when the end is odd and runs against the edge. The three lists grow
    // together here, so one local index reads them all.
    for (std::int32_t r : mesh_.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      g.node.push_back(static_cast<std::size_t>(mesh_.Origin(r)));
      g.end.push_back(r);
      g.position.push_back(-1);
      const int n = mesh_.edges[e].InnerNodes();
      for (int j = 0; j < n; ++j) {
        const int k = (r & 1) ? n - 1 - j : j;
        g.node.push_back(layout_.EdgeNodeBase(e) + static_cast<std::size_t>(k));
        g.end.push_back(r);
        g.position.push_back(k);
      }
    }
    for (std::int32_t k = 0; k < mb.innerCount; ++k) g.node.push_back(base + static_cast<std::size_t>(k));
    // The neighbours of a node inside the block are the far ends of its mesh links; the sums of
    // a link are the same seen from either end, so each link is visited once.
    const std::vector<std::int32_t>& head = mesh_.halfHead[b];
    // Entries 2k and 2k + 1 of halfHead belong to the two directions of link k, so their heads are
    // its two nodes.
    g.links.resize(static_cast<std::size_t>(mb.linkCount));
    for (std::size_t k = 0; k < g.links.size(); ++k)
      g.links[k] = {static_cast<std::uint32_t>(head[2 * k + 1]), static_cast<std::uint32_t>(head[2 * k])};
  });
  const std::size_t ends = 2 * mesh_.edges.size();
  // Only the edge nodes' side slots pool their sums (the blocks' slots follow them).
  std::size_t sideSlots = 0;
  // Finds one past the last side slot: an edge with base 10 and 3 inner nodes uses slots 10 to 15
  // and needs 16 elements.
  for (std::size_t e = 0; e < mesh_.edges.size(); ++e)
    sideSlots = std::max(sideSlots, layout_.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(std::max(mesh_.edges[e].InnerNodes(), 0)));
  sideMaterial_.clear();
  // Side by side: sizing the large arrays is mostly writing their zeros.
  tbb::parallel_invoke([&] { SizeAndFill(endSums_, ends, FitSums{}); }, [&] { SizeAndFill(sideSums_, sideSlots, FitSums{}); },
                       [&] {
                         endV_.assign(ends, {});
                         endW_.assign(layout_.HasW() ? ends : 0, {});
                       },
                       [&] {
                         endMaterial_.assign(ends, 0);
                         blockBoundaryValues_.assign(mesh_.blocks.size(), {});
                         edgeFlags_.assign(mesh_.edges.size(), 0);
                         vertexFlags_.assign(mesh_.vertices.size(), 0);
                         blockFlags_.assign(mesh_.blocks.size(), 0);
                       },
                       [&] { SizeAndFill(U_, nodes, 0.0); }, [&] { SizeAndFill(X_, layout_.HasX() ? nodes : 0, 0.0); });
  ForRanges(mesh_.edges.size(), [&](std::size_t e) {
    std::uint16_t f = layout_.EdgeFlags(e) & (kInUse | kEdgeInterface);
    const MeshEdge& me = mesh_.edges[e];
    if (me.IsStraight()) f |= kEdgeStraight;
    // The label's flags are shifted up by 4, so label bit 0 becomes bit 4 of the edge. Edges out
    // of use get none of them.
    if (const GeneralEdgeLabel* l = EdgeLabelOf(e); l && (f & kInUse)) f |= static_cast<std::uint16_t>(l->flags << 4);
    if (problem_.AxisymmetricMagnetic() && me.IsStraight() &&
        mesh_.vertices[static_cast<std::size_t>(me.vertex[0])].y == 0 && mesh_.vertices[static_cast<std::size_t>(me.vertex[1])].y == 0) {
      // A straight edge on the axis loses its load flags and is handled as a potential edge.
      // CorrectEdge then sets its normal component to 0 if ZeroPotentialEdge agrees.
      f &= static_cast<std::uint16_t>(~(kEdgeLabelSurfaceLoad | kEdgeLabelHeatExchange | kEdgeLabel140));
      f |= kEdgeLabelPotential;
    }
    edgeFlags_[e] = f;
  });
  prepared_ = true;
}

// Brings the block materials up to date for the layer; MarkDiscontinuities and RecoverBlocks read
// what is set here. The flags of the blocks in use are rebuilt each time, while changes to the
// labels themselves last into later layers.
void GeneralFieldRecovery::ApplyPermeability(const PermeabilitySection& section) {
  const std::vector<std::int32_t>& inUse = layout_.BlocksInUse();
  for (std::int32_t b : inUse) {
    const GeneralBlockLabel* l = BlockLabel(b);
    blockFlags_[static_cast<std::size_t>(b)] = (l && (l->flags & kBlockConductivityPair)) ? kBlockPointMaterial : 0;
  }
  if (section.flag == 0) {
    if (problem_.kind != ProblemKind::DcConduction) return;
    // DC conduction: the conductivity at every node of the blocks whose material follows it,
    // evaluated at the node that receives it.
    for (std::int32_t bi : inUse) {
      const std::size_t b = static_cast<std::size_t>(bi);
      if (!(blockFlags_[b] & kBlockPointMaterial) || !blocks_[b].present) continue;
      const GeneralBlockLabel& l = *BlockLabel(bi);
      const BlockGeometry& g = blocks_[b];
      std::vector<double>& values = blockBoundaryValues_[b];
      values.assign(static_cast<std::size_t>(g.boundaryCount), 0);
      for (std::int32_t k = 0; k < g.boundaryCount; ++k) {
        // Value k belongs to the node after k: with 5 boundary nodes, value 4 is evaluated at node
        // 0. RecoverBlock applies the same shift when it stores the values.
        const std::size_t receiver = g.node[static_cast<std::size_t>((k + 1) % g.boundaryCount)];
        const double x = nodeX_[receiver], y = nodeY_[receiver];
        // With a temperature link the label's own temperature is not evaluated and 0 is passed on.
        const double t = temperatureLink_ ? 0.0 : l.conductivity.TemperatureAt(x, y, 0);
        values[static_cast<std::size_t>(k)] = DataItemValueAt(l.conductivity.value, t, x, y, 0);
      }
    }
    return;
  }
  // Entry i belongs to the i-th block in use, and blocks without an entry keep what their labels
  // say. A block with an entry must have a label.
  for (std::size_t i = 0; i < inUse.size() && i < section.entries.size(); ++i) {
    const std::size_t b = static_cast<std::size_t>(inUse[i]);
    const PermeabilityEntry& entry = section.entries[i];
    const std::int32_t li = mesh_.blocks[b].label;
    GeneralBlockLabel* l = labels_.blocks[static_cast<std::size_t>(li)].get();
    l->flags &= static_cast<std::uint16_t>(~kBlockNonlinear);
    blockFlags_[b] = (entry.mode & 1) ? kBlockPointMaterial : 0;
    if (entry.mode == 1) {
      blockBoundaryValues_[b] = entry.boundary;
    } else {
      l->pair[0] = entry.pair[0];
      l->pair[1] = entry.pair[1];
      if (entry.polar & 1)
        l->flags |= kBlockPolar;
      else
        l->flags &= static_cast<std::uint16_t>(~kBlockPolar);
    }
  }
}

// Decides across which edges sums must not be pooled. It has to follow ApplyPermeability in every
// layer, as imported or per-point materials can change the answer. Edges come first because the
// vertices count their marks.
void GeneralFieldRecovery::MarkDiscontinuities() {
  for (std::size_t e = 0; e < mesh_.edges.size(); ++e) {
    std::uint16_t& f = edgeFlags_[e];
    f &= static_cast<std::uint16_t>(~kEdgeDiscontinuity);
    // Edges without the interface flag never get the mark. With the flag both faces must be valid
    // block numbers, since they index the arrays below.
    if (!(f & kEdgeInterface)) continue;
    const std::int32_t b0 = mesh_.edges[e].face[0], b1 = mesh_.edges[e].face[1];
    bool md = (blockFlags_[static_cast<std::size_t>(b0)] & kBlockPointMaterial) ||
              (blockFlags_[static_cast<std::size_t>(b1)] & kBlockPointMaterial);
    const std::int32_t label0 = mesh_.blocks[static_cast<std::size_t>(b0)].label;
    const std::int32_t label1 = mesh_.blocks[static_cast<std::size_t>(b1)].label;
    // A caller's rule replaces the comparison of label data. It is asked only when the two labels
    // differ and no per-point material has settled the matter.
    if (!md && label0 != label1 && rules_.materialsDiffer) {
      md = rules_.materialsDiffer(label0, label1);
    } else if (!md && label0 != label1) {
      const GeneralBlockLabel* l0 = BlockLabel(b0);
      const GeneralBlockLabel* l1 = BlockLabel(b1);
      // The tolerance is 0.1 % of the sum of both magnitudes: 1000 and 1001 count as equal (1
      // against 2.001), 1000 and 1003 do not (3 against 2.003).
      const auto differs = [](double a, double b) { return a != b && std::fabs(a - b) > 0.001 * (std::fabs(a) + std::fabs(b)); };
      // A polar flag on one side only, or a curve on either side, counts as different whatever the
      // numbers say. In magnetics so does a vector on just one side, or two unequal ones.
      md = ((l0->flags ^ l1->flags) & kBlockPolar) || ((l0->flags | l1->flags) & kBlockNonlinear) ||
           differs(l0->pair[0], l1->pair[0]) || differs(l0->pair[1], l1->pair[1]) ||
           (problem_.Magnetic() && ((l0->flags | l1->flags) & kBlockVector) &&
            !((l0->flags & l1->flags & kBlockVector) && l0->vector.Equals(l1->vector)));
    }
    if (!md && (f & (kEdgeLabelPotential | kEdgeLabelSurfaceLoad | kEdgeLabelHeatExchange | kEdgeLabel140 | kEdgeLabel180)))
      md = true;
    if (md) f |= kEdgeDiscontinuity;
  }
  for (std::size_t v = 0; v < mesh_.vertices.size(); ++v) {
    vertexFlags_[v] = layout_.VertexFlags(v);
    if (!layout_.VertexInUse(v)) continue;
    // One cut cannot divide the ring around a vertex; it takes two. The gap to the unused region
    // counts as one, so a single interface edge that reaches the border is enough to mark its
    // vertex.
    int count = (layout_.VertexFlags(v) & kVertexOutOfUseAround) ? 1 : 0;
    for (std::int32_t end : layout_.Ring(v))
      if (edgeFlags_[static_cast<std::size_t>(end >> 1)] & kEdgeDiscontinuity) ++count;
    if (count > 1) vertexFlags_[v] |= kVertexDiscontinuity;
  }
}

/// One thread's work arrays for the blocks it recovers.
struct GeneralFieldRecovery::Scratch {
  // The vectors keep their capacity from block to block, so a thread allocates again only when a
  // block is larger than those before it.
  std::vector<double> x, y, u, rate;
  std::vector<FitSums> sums;
};

void GeneralFieldRecovery::RecoverBlocks() {
  // Blocks write only their own slots (inner nodes, the sides of their boundary edges, the edge
  // ends they face), so they are recovered in one parallel pass: blocks differ widely in size,
  // and a wait for the slowest block of every run of them left most threads idle. The step's
  // stop question and progress come on the calling thread, after each block it recovers itself
  // (it takes its share of the pass), with the count of blocks done by all threads; a stop
  // thrown there ends the pass.
  const std::size_t blocks = mesh_.blocks.size();
  const bool pointMaterial =
      std::any_of(blockFlags_.begin(), blockFlags_.end(), [](std::uint16_t f) { return (f & kBlockPointMaterial) != 0; });
  // Sized before the parallel pass, because blocks write into it from several threads. Without
  // per-point materials it stays empty.
  if (pointMaterial && sideMaterial_.empty()) sideMaterial_.assign(layout_.VectorCount(), 0);
  tbb::enumerable_thread_specific<Scratch> scratch;
  const std::thread::id caller = std::this_thread::get_id();
  // Counts finished blocks for the progress report only. No other data is ordered by it, so
  // relaxed increments are enough.
  std::atomic<std::size_t> done{0};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
    Scratch& local = scratch.local();
    const bool report = afterBlock && std::this_thread::get_id() == caller;
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      RecoverBlock(b, local);
      const std::size_t count = done.fetch_add(1, std::memory_order_relaxed) + 1;
      if (report) afterBlock(count, blocks);
    }
  });
  // The calling thread's last report may come while other threads still work, so the full count is
  // sent once the pass has ended.
  if (afterBlock) afterBlock(blocks, blocks);
}

// Adds up the link sums of one block, then either solves a node at once or leaves its sums for
// RecoverNodes. Inner nodes and the sides of discontinuity edges are final here; vertices and the
// other edge nodes first need the sums of the neighbouring blocks.
void GeneralFieldRecovery::RecoverBlock(std::size_t b, Scratch& scratch) {
  const BlockGeometry& g = blocks_[b];
  if (!g.present) return;
  const std::size_t local = g.node.size();
  const bool rate = layout_.HasX();
  // The block's values gathered once, so that the neighbour loops run over local arrays.
  std::vector<double>& lx = scratch.x;
  std::vector<double>& ly = scratch.y;
  std::vector<double>& lu = scratch.u;
  std::vector<double>& lr = scratch.rate;
  lx.resize(local), ly.resize(local), lu.resize(local), lr.resize(local);
  for (std::size_t p = 0; p < local; ++p) {
    const std::size_t n = g.node[p];
    lx[p] = nodeX_[n], ly[p] = nodeY_[n], lu[p] = U_[n], lr[p] = rate ? X_[n] : 0.0;
  }
  std::vector<FitSums>& sums = scratch.sums;
  sums.assign(local, FitSums{});
  for (const std::array<std::uint32_t, 2>& link : g.links) {
    FitSums t;
    const std::uint32_t a = link[0], c = link[1];
    t.Add(lx[c] - lx[a], ly[c] - ly[a], lu[c] - lu[a], lr[c] - lr[a]);
    sums[a] += t;
    sums[c] += t;
  }
  for (std::size_t p = 0; p < local; ++p) {
    const double y = ly[p], u = lu[p], xv = lr[p];
    const FitSums& s = sums[p];
    if (p >= static_cast<std::size_t>(g.boundaryCount)) {
      const std::size_t slot = layout_.BlockVectorBase(b) + (p - static_cast<std::size_t>(g.boundaryCount));
      vOut_[slot] = FieldFromSums(s, y, u, false, problem_);
      if (wOut_) wOut_[slot] = FieldFromSums(s, y, xv, true, problem_);
      continue;
    }
    const std::int32_t r = g.end[p];
    if (g.position[p] < 0) {
      // A vertex keeps one sum per edge end, filed under the end by which this block's loop leaves
      // it. RecoverNodes can then group the blocks around the vertex.
      endSums_[static_cast<std::size_t>(r)] = s;
      continue;
    }
    const std::size_t e = static_cast<std::size_t>(r >> 1);
    const std::size_t slot = layout_.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(g.position[p]) + static_cast<std::size_t>(r & 1);
    if (edgeFlags_[e] & kEdgeDiscontinuity) {
      vOut_[slot] = FieldFromSums(s, y, u, false, problem_);
      if (wOut_) wOut_[slot] = FieldFromSums(s, y, xv, true, problem_);
    } else {
      sideSums_[slot] = s;  // pooled with the other side's in RecoverNodes
    }
  }
  // Per-point material values: value k belongs to the far end of boundary link k.
  if ((blockFlags_[b] & kBlockPointMaterial) && !blockBoundaryValues_[b].empty()) {
    const std::vector<double>& values = blockBoundaryValues_[b];
    // Both limits apply, so a list shorter than the boundary leaves the remaining nodes with the
    // values they had.
    for (std::size_t k = 0; k < values.size() && k < static_cast<std::size_t>(g.boundaryCount); ++k) {
      const std::size_t p = (k + 1) % static_cast<std::size_t>(g.boundaryCount);
      const std::int32_t r = g.end[p];
      if (g.position[p] < 0) {
        endMaterial_[static_cast<std::size_t>(r)] = values[k];
      } else {
        const std::size_t e = static_cast<std::size_t>(r >> 1);
        sideMaterial_[layout_.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(g.position[p]) + static_cast<std::size_t>(r & 1)] = values[k];
      }
    }
  }
}

// Pools the sums that RecoverBlocks left at vertices and edge nodes, so the whole block pass must
// be finished. Sides of discontinuity edges are skipped, as they already have their vectors.
void GeneralFieldRecovery::RecoverNodes() {
  const bool w = layout_.HasW();
  // Every vertex writes only the ends of its own ring, every edge only its own sides: both in
  // parallel.
  ForRanges(mesh_.vertices.size(), [&](std::size_t v) {
    if (!layout_.VertexInUse(v)) return;
    const std::vector<std::int32_t>& ring = layout_.Ring(v);
    const double y = nodeY_[v], u = U_[v], xv = Rate(v);
    if (!(vertexFlags_[v] & kVertexDiscontinuity)) {
      FitSums total;
      // Ends that face unused blocks add nothing: Process clears the sums for each layer, and no
      // block fills theirs.
      for (std::int32_t end : ring) total += endSums_[static_cast<std::size_t>(end)];
      const Vec2d V = FieldFromSums(total, y, u, false, problem_);
      const Vec2d W = w ? FieldFromSums(total, y, xv, true, problem_) : Vec2d{};
      for (std::int32_t end : ring) {
        endV_[static_cast<std::size_t>(end)] = V;
        if (w) endW_[static_cast<std::size_t>(end)] = W;
      }
      return;
    }
    // Groups of edge ends between material discontinuities (and the first gap of the region).
    std::size_t start = 0;
    while (start < ring.size() && !(edgeFlags_[static_cast<std::size_t>(ring[start] >> 1)] & kEdgeDiscontinuity)) ++start;
    if (start == ring.size()) return;
    bool gapSeen = false;
    std::vector<std::int32_t> group;
    FitSums sums;
    // The walk starts after a discontinuity and reaches it again last, so the final group is
    // closed too. For ring a, b, c, d with discontinuities at b and d it forms c, d and then a, b.
    for (std::size_t k = 1; k <= ring.size(); ++k) {
      const std::int32_t end = ring[(start + k) % ring.size()];
      group.push_back(end);
      sums += endSums_[static_cast<std::size_t>(end)];
      bool close = (edgeFlags_[static_cast<std::size_t>(end >> 1)] & kEdgeDiscontinuity) != 0;
      // The first end that faces the unused region closes a group as well; later ones close only
      // if their edge is a discontinuity.
      if (!layout_.FaceInUse(end) && !gapSeen) gapSeen = close = true;
      if (!close) continue;
      const Vec2d V = FieldFromSums(sums, y, u, false, problem_);
      const Vec2d W = w ? FieldFromSums(sums, y, xv, true, problem_) : Vec2d{};
      for (std::int32_t g : group) {
        endV_[static_cast<std::size_t>(g)] = V;
        if (w) endW_[static_cast<std::size_t>(g)] = W;
      }
      group.clear();
      sums = {};
    }
  });
  ForRanges(mesh_.edges.size(), [&](std::size_t e) {
    if (!(edgeFlags_[e] & kInUse) || (edgeFlags_[e] & kEdgeDiscontinuity)) return;
    const std::size_t base = layout_.EdgeNodeBase(e), slot = layout_.EdgeVectorBase(e);
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh_.edges[e].InnerNodes()); ++k) {
      const std::size_t n = base + k;
      // On an outer edge the sums of the unused side are zero, so both slots get the vector fitted
      // on the side in use.
      FitSums sums = sideSums_[slot + 2 * k];
      sums += sideSums_[slot + 2 * k + 1];
      const Vec2d V = FieldFromSums(sums, nodeY_[n], U_[n], false, problem_);
      vOut_[slot + 2 * k] = vOut_[slot + 2 * k + 1] = V;
      if (w) wOut_[slot + 2 * k] = wOut_[slot + 2 * k + 1] = FieldFromSums(sums, nodeY_[n], Rate(n), true, problem_);
    }
  });
}

// ---- materials, loads and frames -------------------------------------------------------------

GeneralFieldRecovery::Tensor GeneralFieldRecovery::SideTensor(std::int32_t block, double x, double y, const Vec2d& v,
                                                              double u, double material) const {
  // Gives the material tensor at a point on one side, for edges and corners alike. Without a label
  // the default tensor comes back. The sources are tried in order: the second set in transient
  // electric problems, per-point values, the curve, then the label's pair.
  Tensor k;
  const GeneralBlockLabel* l = BlockLabel(block);
  if (!l) return k;
  double a, b;
  if (problem_.kind == ProblemKind::TransientElectric) {
    if (l->flags & kBlockSecondNonlinear) {
      a = b = EvaluateCurve(l->secondCurve, std::hypot(v.x, v.y));
    } else {
      a = l->second[0];
      b = l->second[1];
    }
  } else if (blockFlags_[static_cast<std::size_t>(block)] & kBlockPointMaterial) {
    a = b = material;
  } else if (l->flags & kBlockNonlinear) {
    a = b = problem_.Magnetic() ? CurveRatioAtMagnitude(l->curve, v.x, v.y) : EvaluateCurve(l->curve, u);
  } else {
    a = l->pair[0];
    b = l->pair[1];
  }
  k.xx = a, k.yy = b;
  const double r2 = x * x + y * y;
  // Turns the radial and angular pair into x and y: a = 10, b = 5 at the point (3, 4) gives xx =
  // 6.8, yy = 8.2 and xy = 2.4. At the origin the pair is used unturned.
  if ((l->flags & kBlockPolar) && a != b && r2 > 0) {
    const double c2 = x * x / r2, s2 = y * y / r2, sc = x * y / r2;
    k.xx = a * c2 + b * s2;
    k.yy = a * s2 + b * c2;
    k.xy = (a - b) * sc;
  }
  return k;
}

// Builds the rows that split a vector into the two components of the interface conditions. In
// magnetics row 0 is the normal part of v and row 1 the tangential part of k v; otherwise row 0 is
// the normal part of k v and row 1 the tangential part of v. A zero tensor gives the plain normal
// and tangent.
GeneralFieldRecovery::Frame GeneralFieldRecovery::LocalFrame(const Tensor& k, double nx, double ny) const {
  Frame f;
  const double tx = -ny, ty = nx;
  if (k.Zero()) {
    f.m[0][0] = nx, f.m[0][1] = ny, f.m[1][0] = tx, f.m[1][1] = ty;
  } else if (problem_.Magnetic()) {
    f.m[0][0] = nx, f.m[0][1] = ny;
    f.m[1][0] = nx * k.xy - ny * k.xx, f.m[1][1] = nx * k.yy - ny * k.xy;
  } else {
    f.m[0][0] = nx * k.xx + ny * k.xy, f.m[0][1] = nx * k.xy + ny * k.yy;
    f.m[1][0] = tx, f.m[1][1] = ty;
  }
  return f;
}

double GeneralFieldRecovery::SurfaceLoad(std::size_t e, double x, double y) const {
  if (!(edgeFlags_[e] & kEdgeLabelSurfaceLoad)) return 0;
  // The flag is tested first, so a caller's rule is asked only for edges marked with a surface
  // load.
  if (rules_.surfaceLoad) return rules_.surfaceLoad(e, x, y);
  const GeneralEdgeLabel* l = EdgeLabelOf(e);
  return l ? l->surfaceLoad.GetValue(time_, x, y, kUnset) : 0;
}

// A surface warmer than its surroundings gives a negative value when the coefficients are
// positive: alpha = 10, u = 350 and an ambient of 300 give -500. Convection and radiation add up,
// and the triple form holds both in three plain numbers.
double GeneralFieldRecovery::HeatExchange(std::size_t e, double x, double y, double u) const {
  if (!(edgeFlags_[e] & kEdgeLabelHeatExchange)) return 0;
  const GeneralEdgeLabel* l = EdgeLabelOf(e);
  if (!l) return 0;
  if (l->tripleForm) {
    const double ta = l->triple[0], alpha = l->triple[1], eps = l->triple[2];
    return -alpha * (u - ta) - eps * (u * u * u * u - ta * ta * ta * ta);
  }
  double h = 0;
  if (l->hasConvection) {
    const double alpha = l->convection.coefficient.GetValue(time_, x, y, kUnset);
    const double ta = l->convection.ambient.GetValue(time_, x, y, kUnset);
    h -= alpha * (u - ta);
  }
  if (l->hasRadiation && !l->radiation.IsZero()) {
    const double eps = l->radiation.emissivity.GetValue(time_, x, y, kUnset);
    const double tr = l->radiation.ambient.GetValue(time_, x, y, kUnset);
    h -= eps * (u * u * u * u - tr * tr * tr * tr);
  }
  return h;
}

double GeneralFieldRecovery::EdgeLoad(std::size_t e, double x, double y, double u) const {
  return SurfaceLoad(e, x, y) + HeatExchange(e, x, y, u);
}

// Gives the block's vector in x and y, or returns false and leaves h0 as it was. In a polar block
// the components are radial and angular, so (5, 0) at the point (0, 2) becomes (0, 5).
bool GeneralFieldRecovery::VectorTerm(std::int32_t block, double x, double y, Vec2d& h0) const {
  const GeneralBlockLabel* l = BlockLabel(block);
  if (!l || !(l->flags & kBlockVector)) return false;
  const auto [hx, hy] = l->vector.CartesianAt(time_, x, y);
  h0 = {hx, hy};
  if ((l->flags & kBlockPolar) && (x != 0 || y != 0)) {
    const Vec2d u = Unit(x, y);
    h0 = {hx * u.x - hy * u.y, hx * u.y + hy * u.x};
  }
  return true;
}

// An edge without a label counts as zero potential. This covers unlabelled axis edges, which
// PrepareGeometry marks as potential edges itself.
bool GeneralFieldRecovery::ZeroPotentialEdge(std::size_t e) const {
  if (rules_.zeroPotential) return rules_.zeroPotential(e);
  const GeneralEdgeLabel* l = EdgeLabelOf(e);
  return !l || l->ZeroPotential();
}

// Direction in which the edge leaves the end's vertex, not scaled to length 1. On an arc it is the
// radius turned by 90 degrees: around centre (0, 0) from the point (1, 0), an even end gives (0,
// 1) and an odd one (0, -1).
Vec2d GeneralFieldRecovery::EdgeDirection(std::int32_t end) const {
  const MeshEdge& me = mesh_.edges[static_cast<std::size_t>(end >> 1)];
  const MeshVertex& v = mesh_.vertices[static_cast<std::size_t>(mesh_.Origin(end))];
  if (me.IsStraight()) {
    const MeshVertex& f = mesh_.vertices[static_cast<std::size_t>(mesh_.FarVertex(end))];
    return {static_cast<double>(f.x) - v.x, static_cast<double>(f.y) - v.y};
  }
  const double rx = static_cast<double>(v.x) - me.cx, ry = static_cast<double>(v.y) - me.cy;
  return (end & 1) ? Vec2d{ry, -rx} : Vec2d{-ry, rx};
}

// ---- corrections -----------------------------------------------------------------------------

void GeneralFieldRecovery::CorrectEdge(std::size_t e) {
  // Adjusts both side vectors at each inner node: they are split into the components of
  // LocalFrame, the conditions are imposed on these, and Solve converts them back. The recovered
  // vectors of the layer must already be in place.
  const std::uint16_t f = edgeFlags_[e];
  if (!(f & kInUse)) return;
  if (rules_.correctEdge && !rules_.correctEdge(e)) return;
  const MeshEdge& me = mesh_.edges[e];
  const bool use0 = layout_.FaceInUse(static_cast<std::int32_t>(2 * e)), use1 = layout_.FaceInUse(static_cast<std::int32_t>(2 * e + 1));
  // Within uniform material the pooled vector stands; only discontinuities and the region's border
  // go on.
  if (!(f & kEdgeDiscontinuity) && use0 && use1) return;
  const bool magnetic = problem_.Magnetic();
  // Index of the component that is continuous across an interface: the normal one of v in
  // magnetics, the tangential one elsewhere. The other component jumps by the load.
  const int cont = magnetic ? 0 : 1, jump = 1 - cont;
  const MeshVertex& s = mesh_.vertices[static_cast<std::size_t>(me.vertex[0])];
  const MeshVertex& t = mesh_.vertices[static_cast<std::size_t>(me.vertex[1])];
  const std::size_t base = layout_.EdgeNodeBase(e), slot = layout_.EdgeVectorBase(e);
  for (std::size_t k = 0; k < static_cast<std::size_t>(me.InnerNodes()); ++k) {
    const std::size_t n = base + k;
    const double x = nodeX_[n], y = nodeY_[n];
    // The normal points to the right when going from the first to the second vertex, so an edge
    // along +x has (0, -1). On an arc it points away from the centre.
    Vec2d nv = me.IsStraight() ? Unit(static_cast<double>(t.y) - s.y, -(static_cast<double>(t.x) - s.x))
                               : Unit(x - me.cx, y - me.cy);
    Vec2d& v1 = vOut_[slot + 2 * k];
    Vec2d& v2 = vOut_[slot + 2 * k + 1];
    Frame m1{}, m2{};
    if (use0) m1 = LocalFrame(SideTensor(me.face[0], x, y, v1, U_[n], SideMaterial(slot + 2 * k)), nv.x, nv.y);
    if (use1) m2 = LocalFrame(SideTensor(me.face[1], x, y, v2, U_[n], SideMaterial(slot + 2 * k + 1)), nv.x, nv.y);
    // A side without a block borrows the frame of the other side, so both can be solved below.
    if (!use0) m1 = m2;
    if (!use1) m2 = m1;
    std::array<double, 2> c1 = m1.Apply(v1), c2 = m2.Apply(v2);
    // The first matching flag decides. A potential edge loses its continuous component only at
    // zero potential, an edge with kEdgeLabel140 in any case, and kEdgeLabel180 keeps the
    // recovered components.
    if (f & kEdgeLabelPotential) {
      if (ZeroPotentialEdge(e)) c1[cont] = c2[cont] = 0;
    } else if (f & kEdgeLabel140) {
      c1[cont] = c2[cont] = 0;
    } else if (f & kEdgeLabel180) {
    } else if (f & kEdgeDiscontinuity) {
      double load = EdgeLoad(e, x, y, U_[n]);
      if (magnetic) {
        const double tx = -nv.y, ty = nv.x;
        Vec2d h0;
        // The vector terms act like a surface load: the difference between their tangential parts
        // on the two sides enters the jump.
        if (VectorTerm(me.face[0], x, y, h0)) load -= tx * h0.x + ty * h0.y;
        if (VectorTerm(me.face[1], x, y, h0)) load += tx * h0.x + ty * h0.y;
      }
      AverageWithin5(c1[cont], c2[cont]);
      double& j1 = c1[jump];
      double& j2 = c2[jump];
      // The condition is j2 = j1 + load, and it is imposed only where the recovered values nearly
      // meet it: j1 = 10, j2 = 12.2 and load 2 become 10.1 and 12.1. Testing both forms matters,
      // because a large load would otherwise hide a poor match in a small component.
      if (std::fabs(j1 + load - j2) <= 0.05 * (std::fabs(j2) + std::fabs(j1 + load)) &&
          std::fabs(j1 - (j2 - load)) <= 0.05 * (std::fabs(j2 - load) + std::fabs(j1))) {
        const double mean = (j1 + j2) / 2;
        j1 = mean - load / 2;
        j2 = mean + load / 2;
      }
    } else {
      // On the outer boundary the load fixes this component completely; without a load it becomes
      // 0. The sign depends on the side in use, since the normal belongs to the edge and not to
      // the region.
      double h = SurfaceLoad(e, x, y);
      const std::int32_t block = use0 ? me.face[0] : me.face[1];
      if (magnetic) {
        Vec2d h0;
        if (VectorTerm(block, x, y, h0)) h += (use0 ? -1.0 : 1.0) * (-nv.y * h0.x + nv.x * h0.y);
      } else {
        h += HeatExchange(e, x, y, U_[n]);
      }
      c1[jump] = c2[jump] = use0 ? -h : h;
    }
    v1 = m1.Solve(c1);
    v2 = m2.Solve(c2);
  }
}

// Angle of the region at a border vertex, measured from the edge where it begins to the edge where
// it ends. The result is -1 if the vertex has no gap or more than one. Directions (1, 0) and (-1,
// 0) have dot product -1 and cross product 0, half a turn.
double GeneralFieldRecovery::BoundaryCornerAngle(std::size_t v) const {
  const std::vector<std::int32_t>& ring = layout_.Ring(v);
  const std::size_t n = ring.size();
  std::size_t e1 = n, e0 = n;
  for (std::size_t i = 0; i < n && e1 == n; ++i)
    if (layout_.FaceInUse(ring[i]) && !layout_.FaceInUse(ring[(i + 1) % n])) e1 = i;
  if (e1 == n) return -1;
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t i = (e1 + k) % n;
    if (layout_.FaceInUse(ring[i]) && !layout_.FaceInUse(ring[(i + 1) % n])) {
      if (i != e1) return -1;  // more than one gap in the region
      break;
    }
  }
  for (std::size_t i = 0; i < n && e0 == n; ++i)
    if (!layout_.FaceInUse(ring[i]) && layout_.FaceInUse(ring[(i + 1) % n])) e0 = i;
  if (e0 == n) return -1;
  const Vec2d d1 = EdgeDirection(ring[e1]), d0 = EdgeDirection(ring[e0]);
  return PolarAngle(d1.x * d0.x + d1.y * d0.y, d0.x * d1.y - d0.y * d1.x);
}

// Smallest angle between neighbouring discontinuity edges, or -1 with fewer than two. The absolute
// cross product limits it to half a turn. Three edges 120 degrees apart give 120, under the limit
// of 135 in CorrectCorner, so that junction keeps its recovered vectors.
double GeneralFieldRecovery::InterfaceCornerAngle(std::size_t v) const {
  std::vector<Vec2d> dirs;
  for (std::int32_t end : layout_.Ring(v))
    if (edgeFlags_[static_cast<std::size_t>(end >> 1)] & kEdgeDiscontinuity) dirs.push_back(EdgeDirection(end));
  if (dirs.size() < 2) return -1;
  double smallest = 2 * std::numbers::pi;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const Vec2d& d = dirs[i];
    const Vec2d& q = dirs[(i + 1) % dirs.size()];
    smallest = std::min(smallest, PolarAngle(d.x * q.x + d.y * q.y, std::fabs(d.x * q.y - d.y * q.x)));
  }
  return smallest;
}

// Applies the conditions of CorrectEdge at a vertex, using a normal averaged from two edges. It
// does so only where the border or interface is almost straight; sharper corners keep their
// recovered vectors, and so do vertices with a point load.
void GeneralFieldRecovery::CorrectCorner(std::size_t v) {
  const std::uint16_t f = vertexFlags_[v];
  const bool md = f & kVertexDiscontinuity, gap = f & kVertexOutOfUseAround;
  if (!md && !gap) return;
  const MeshVertex& mv = mesh_.vertices[v];
  if (mv.label >= 0 && static_cast<std::size_t>(mv.label) < labels_.vertices.size() &&
      labels_.vertices[static_cast<std::size_t>(mv.label)] &&
      (labels_.vertices[static_cast<std::size_t>(mv.label)]->flags & kVertexPointLoad))
    return;
  const std::vector<std::int32_t>& ring = layout_.Ring(v);
  const bool axis = problem_.AxisymmetricMagnetic() && mv.y == 0;
  // By symmetry the radial component vanishes on the axis. It is set before the exits below, so it
  // also holds at corners that get no further correction.
  if (axis)
    for (std::int32_t end : ring) endV_[static_cast<std::size_t>(end)].y = 0;
  if (md && gap) return;
  const bool magnetic = problem_.Magnetic();
  const int cont = magnetic ? 0 : 1, jump = 1 - cont;
  const double x = mv.x, y = mv.y, u = U_[v];
  const auto edgeOf = [](std::int32_t end) { return static_cast<std::size_t>(end >> 1); };
  const auto tH0 = [&](std::int32_t block, const Vec2d& nv) {
    Vec2d h0;
    return VectorTerm(block, x, y, h0) ? -nv.y * h0.x + nv.x * h0.y : 0.0;
  };
  if (gap) {
    const double angle = BoundaryCornerAngle(v);
    if (!(angle > kThreeQuarterPi && angle < kFiveQuarterPi)) return;
    const std::size_t n = ring.size();
    // Both searches below end, because BoundaryCornerAngle returns an angle only after it has
    // found these two transitions.
    std::size_t i1 = 0, i0 = 0;
    while (!(layout_.FaceInUse(ring[i1]) && !layout_.FaceInUse(ring[(i1 + 1) % n]))) ++i1;
    while (!(!layout_.FaceInUse(ring[i0]) && layout_.FaceInUse(ring[(i0 + 1) % n]))) ++i0;
    const std::int32_t e1 = ring[i1], e0 = ring[i0];
    const Vec2d u0 = Unit(EdgeDirection(e0).x, EdgeDirection(e0).y), u1 = Unit(EdgeDirection(e1).x, EdgeDirection(e1).y);
    // Common normal of the two edges: u0 = (1, 0) and u1 = (-1, 0) give (0, 1).
    const Vec2d nv = Unit(u1.y - u0.y, u0.x - u1.x);
    const Vec2d& ve1 = endV_[static_cast<std::size_t>(e1)];
    const Tensor k = SideTensor(mesh_.Face(e1), x, y, ve1, u, endMaterial_[static_cast<std::size_t>(e1)]);
    if (k.Zero()) return;
    const Frame m = LocalFrame(k, nv.x, nv.y);
    std::array<double, 2> c = m.Apply(ve1);
    // The vertex belongs to both edges, so it takes the mean of their loads.
    double load = (EdgeLoad(edgeOf(e0), x, y, u) + EdgeLoad(edgeOf(e1), x, y, u)) / 2;
    load -= tH0(mesh_.Face(e1), nv);
    const std::uint16_t f0 = edgeFlags_[edgeOf(e0)], f1 = edgeFlags_[edgeOf(e1)];
    if (axis) {
      c[cont] = 0;
    } else if ((f0 & kEdgeLabelPotential) && (f1 & kEdgeLabelPotential)) {
      if (ZeroPotentialEdge(edgeOf(e0)) && ZeroPotentialEdge(edgeOf(e1))) c[cont] = 0;
    } else if ((f0 & kEdgeLabel140) && (f1 & kEdgeLabel140)) {
      c[cont] = 0;
    } else if (!(f0 & kEdgeLabel180) && !(f1 & kEdgeLabel180)) {
      c[jump] = -load;
    }
    const Vec2d corrected = m.Solve(c);
    // No discontinuity splits the region at this vertex, so one vector serves the whole ring.
    for (std::int32_t end : ring) endV_[static_cast<std::size_t>(end)] = corrected;
    return;
  }
  // Interface corner: two discontinuities meeting almost straight.
  if (!(InterfaceCornerAngle(v) > kThreeQuarterPi)) return;
  const std::size_t n = ring.size();
  std::size_t i1 = n, i2 = n;
  for (std::size_t i = 0; i < n; ++i)
    if (edgeFlags_[edgeOf(ring[i])] & kEdgeDiscontinuity) {
      if (i1 == n) {
        i1 = i;
      } else {
        i2 = i;
        break;
      }
    }
  if (i2 == n) return;
  const std::int32_t e1 = ring[i1], e2 = ring[i2];
  const Vec2d u1 = Unit(EdgeDirection(e1).x, EdgeDirection(e1).y), u2 = Unit(EdgeDirection(e2).x, EdgeDirection(e2).y);
  const Vec2d nv = Unit(u2.y - u1.y, u1.x - u2.x);
  Vec2d& ve1 = endV_[static_cast<std::size_t>(e1)];
  Vec2d& ve2 = endV_[static_cast<std::size_t>(e2)];
  const Tensor k1 = SideTensor(mesh_.Face(e1), x, y, ve1, u, endMaterial_[static_cast<std::size_t>(e1)]);
  const Tensor k2 = SideTensor(mesh_.Face(e2), x, y, ve2, u, endMaterial_[static_cast<std::size_t>(e2)]);
  if (k1.Zero() || k2.Zero()) return;
  const Frame m1 = LocalFrame(k1, nv.x, nv.y), m2 = LocalFrame(k2, nv.x, nv.y);
  std::array<double, 2> c1 = m1.Apply(ve1), c2 = m2.Apply(ve2);
  double load = (EdgeLoad(edgeOf(e1), x, y, u) + EdgeLoad(edgeOf(e2), x, y, u)) / 2;
  // The face of e2 plays the part that side 0 has in CorrectEdge, so the signs are exchanged and
  // the condition reads j1 = j2 + load.
  load -= tH0(mesh_.Face(e2), nv);
  load += tH0(mesh_.Face(e1), nv);
  const std::uint16_t f1 = edgeFlags_[edgeOf(e1)], f2 = edgeFlags_[edgeOf(e2)];
  if (axis) {
    c1[cont] = c2[cont] = 0;
  } else if ((f1 & kEdgeLabelPotential) && (f2 & kEdgeLabelPotential)) {
    if (ZeroPotentialEdge(edgeOf(e1)) && ZeroPotentialEdge(edgeOf(e2))) c1[cont] = c2[cont] = 0;
  } else if ((f1 & kEdgeLabel140) && (f2 & kEdgeLabel140)) {
    c1[cont] = c2[cont] = 0;
  } else if (!(f1 & kEdgeLabel180) && !(f2 & kEdgeLabel180)) {
    AverageWithin5(c1[cont], c2[cont]);
    double& j1 = c1[jump];
    double& j2 = c2[jump];
    // As on edges, only a near match is adjusted: with load 2, j2 = 10 and j1 = 12.2 become 10.1
    // and 12.1.
    if (std::fabs(j2 + load - j1) <= 0.05 * (std::fabs(j1) + std::fabs(j2 + load)) &&
        std::fabs(j2 - (j1 - load)) <= 0.05 * (std::fabs(j1 - load) + std::fabs(j2))) {
      const double mean = (j1 + j2) / 2;
      j1 = mean + load / 2;
      j2 = mean - load / 2;
    }
  }
  const Vec2d w1 = m1.Solve(c1), w2 = m2.Solve(c2);
  // Spreads each vector over the ends between the two discontinuities: with five ends, i1 = 1 and
  // i2 = 3, ends 2 and 3 take w2, and the second loop gives w1 to ends 4, 0 and 1.
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t i = (i1 + k) % n;
    endV_[static_cast<std::size_t>(ring[i])] = (i == i1) ? w1 : w2;
    if (i == i2) break;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t i = (i2 + k) % n;
    endV_[static_cast<std::size_t>(ring[i])] = (i == i2) ? w2 : w1;
    if (i == i1) break;
  }
}

bool GeneralFieldRecovery::CorrectionsOnAnyThread() const {
  // A caller's rules may keep state of their own, and a formula's evaluation sets the formula's
  // variables: the items the corrections evaluate must be plain values or curves.
  if (rules_.materialsDiffer || rules_.surfaceLoad || rules_.zeroPotential || rules_.correctEdge) return false;
  for (const std::unique_ptr<GeneralEdgeLabel>& l : labels_.edges)
    if (l && (l->surfaceLoad.IsFormula() || l->convection.coefficient.IsFormula() || l->convection.ambient.IsFormula() ||
              l->radiation.emissivity.IsFormula() || l->radiation.ambient.IsFormula()))
      return false;
  for (const std::unique_ptr<GeneralBlockLabel>& l : labels_.blocks)
    if (l && (l->vector.magnitude.IsFormula() || l->vector.angle.IsFormula())) return false;
  return true;
}

void GeneralFieldRecovery::Correct() {
  const auto corner = [&](std::size_t v) {
    if (layout_.VertexInUse(v)) CorrectCorner(v);
  };
  if (!CorrectionsOnAnyThread()) {
    for (std::size_t v = 0; v < mesh_.vertices.size(); ++v) corner(v);
    for (std::size_t e = 0; e < mesh_.edges.size(); ++e) CorrectEdge(e);
    return;
  }
  // Every vertex corrects only the ends of its own ring, every edge only its own sides, and
  // neither reads what the other writes: all of them side by side, in small ranges (few of
  // them have work).
  const auto inRanges = [](std::size_t count, auto&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 256), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
    });
  };
  tbb::parallel_invoke([&] { inRanges(mesh_.vertices.size(), corner); },
                       [&] { inRanges(mesh_.edges.size(), [&](std::size_t e) { CorrectEdge(e); }); });
}

// ---- one layer -------------------------------------------------------------------------------

double GeneralFieldRecovery::NodeY(std::size_t node) const { return nodeY_[node]; }

void GeneralFieldRecovery::NodeXY(std::size_t node, double& x, double& y) const {
  x = nodeX_[node];
  y = nodeY_[node];
}

// The geometry is built for the first layer only, and an output layer that already has the right
// size is reused.
void GeneralFieldRecovery::Prepare(GeneralFinalLayer& out) {
  // The geometry and the output layer are sized side by side: both are mostly first writes of
  // large arrays, each on few threads, and neither reads the other.
  const bool sized = out.U.size() == layout_.NodeCount() && out.V.size() == layout_.VectorCount();
  tbb::parallel_invoke([&] { if (!prepared_) PrepareGeometry(); }, [&] { if (!sized) out.Resize(layout_); });
}

// Recovers one layer; raw.U and raw.X must have an entry for every layout node. The order of the
// steps is fixed: materials decide the discontinuities, these decide which sums are pooled,
// pooling needs the sums of all blocks, and the corrections need the finished vectors.
void GeneralFieldRecovery::Process(const GeneralRawLayer& raw, double time, GeneralFinalLayer& out) {
  Prepare(out);
  time_ = time;
  const std::size_t nodes = layout_.NodeCount();
  const bool axis = problem_.AxisymmetricMagnetic();
  ForRanges(nodes, [&](std::size_t n) {
    double u = raw.U[n], x = raw.X[n];
    if (axis) {
      const double y = nodeY_[n];
      // In axisymmetric magnetics the raw values are A times the radius, while the fit works on A
      // itself. On the axis A is taken as 0.
      u = y == 0 ? 0 : u / y;
      x = y == 0 ? 0 : x / y;
    }
    U_[n] = u;
    if (!X_.empty()) X_[n] = x;
  });
  // Edge sides and block inner nodes are recovered straight into the output layer.
  vOut_ = out.V.data();
  // Both pointers lead into the arrays of out, so these must not be resized until the layer is
  // finished.
  wOut_ = layout_.HasW() ? out.W.data() : nullptr;
  // Unused sides and ends are not written by the blocks, so sums left from the previous layer
  // would otherwise be pooled again.
  tbb::parallel_invoke([&] { FillInParallel(sideSums_, FitSums{}); }, [&] { FillInParallel(endSums_, FitSums{}); });
  ApplyPermeability(raw.permeability);
  MarkDiscontinuities();
  RecoverBlocks();
  RecoverNodes();
  Correct();
  FillOutput(out);
  out.circuit = raw.circuit;
  out.permeability = raw.permeability;
  out.Q = raw.Q;
}

// Returns U and X to the form of the raw layer: in axisymmetric magnetics a raw 6 at y = 2 is
// fitted as 3 and written as 6. The vectors of edges and blocks are in place already, so only
// those of the vertices are copied here.
void GeneralFieldRecovery::FillOutput(GeneralFinalLayer& out) {
  if (out.U.size() != layout_.NodeCount() || out.V.size() != layout_.VectorCount()) out.Resize(layout_);
  const bool axis = problem_.AxisymmetricMagnetic(), w = layout_.HasW();
  ForRanges(layout_.NodeCount(), [&](std::size_t n) {
    out.U[n] = axis ? U_[n] * nodeY_[n] : U_[n];
    const double x = Rate(n);
    out.X[n] = axis ? x * nodeY_[n] : x;
  });
  // Every vertex fills only its own sectors' slots.
  ForRanges(mesh_.vertices.size(), [&](std::size_t v) {
    if (!layout_.VertexInUse(v)) return;
    const std::span<const std::int32_t> closings = layout_.SectorClosings(v);
    const std::size_t base = layout_.VertexVectorBase(v);
    for (std::size_t s = 0; s < closings.size(); ++s) {
      // Estimator::Layer in estimate.cpp does the reverse and hands a sector's vector back to the
      // ends around the vertex.
      out.V[base + s] = endV_[static_cast<std::size_t>(closings[s])];
      if (w) out.W[base + s] = endW_[static_cast<std::size_t>(closings[s])];
    }
  });
}

}  // namespace kv::post
