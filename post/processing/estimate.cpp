/*
 * Derives a new mesh spacing for the vertices and inner edge nodes of a solved problem and sends
 * it to the model document when the present mesh is too coarse. Results are read layer by layer;
 * Estimator computes a material-weighted norm of the field vector at points along the edges and
 * shrinks the spacing where the norm departs from its average over a boundary triangle. Spacings
 * only go down from layer to layer, so the smallest demand wins. Layers must be fed in file order,
 * and Finish comes last because it gives the result away. RunEstimateStep adds dialog handling,
 * publication and failure reporting.
 */
#include "post/processing/estimate.h"

#include <cfloat>
#include <cmath>
#include <filesystem>

#include "common/problem_kind.h"
#include "core/progress/exception.h"
#include "model/mesh/mesh_commands.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/solve_dialog.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

// With two or more layers the skip is smaller than the count, so at least one layer is counted.
// The division is whole: with solver-chosen steps 25 layers skip 2, and 9 layers skip none.
EstimateLayers SelectEstimateLayers(bool transient, double step, double start, std::size_t layerCount) {
  EstimateLayers l;
  if (!transient || step == 0) return l;
  l.layered = true;
  l.count = layerCount;
  if (layerCount <= 1 || start != 0) return l;
  l.skip = step < 0 ? layerCount / 10 : 1;
  return l;
}

namespace {

/// Caps a relative deviation at 0.5 (also when it is not a number or infinite).
double Capped(double ratio) { return std::isfinite(ratio) && ratio < 0.5 ? ratio : 0.5; }

/// The norm state of one estimate over its layers.
class Estimator {
public:
  // Sizes the arrays once for the whole run. The layout and the labels are held by reference and
  // must outlive the estimator; ReadPointMaterials later changes the labels.
  Estimator(const ResultsLayout& layout, GeneralLabels& labels, const EstimateJob& job)
      : layout_(layout), mesh_(layout.Mesh()), problem_(layout.Problem()), labels_(labels), job_(job) {
    // The largest float is the neutral start for the minimum taken in Accumulate.
    out_.vertex.assign(mesh_.vertices.size(), FLT_MAX);
    out_.edge.resize(mesh_.edges.size());
    out_.vertexInUse.resize(mesh_.vertices.size());
    out_.edgeInUse.resize(mesh_.edges.size());
    for (std::size_t e = 0; e < mesh_.edges.size(); ++e) {
      out_.edge[e].assign(static_cast<std::size_t>(mesh_.edges[e].InnerNodes()), FLT_MAX);
      out_.edgeInUse[e] = layout.EdgeInUse(e);
    }
    for (std::size_t v = 0; v < mesh_.vertices.size(); ++v) out_.vertexInUse[v] = layout.VertexInUse(v);
    // Arrays per edge end have two slots per edge: 2 * e for the end at the first vertex, 2 * e +
    // 1 for the end at the second.
    endV_.resize(2 * mesh_.edges.size());
    endMaterial_.assign(2 * mesh_.edges.size(), 0);
    sideMaterial_.assign(layout.VectorCount(), 0);
    innerMaterial_.assign(layout.NodeCount(), 0);
    pointMaterial_.assign(mesh_.blocks.size(), 0);
    third_.resize(mesh_.blocks.size());
    loopStart_.resize(mesh_.blocks.size());
    for (std::size_t b = 0; b < mesh_.blocks.size(); ++b) Prepare(b);
  }

  // Loads one layer into the state that PointState and LocalState read. An uncounted layer passes
  // through as well, and label changes made from its permeability section stay in force for later
  // layers.
  void Layer(const GeneralFinalLayer& layer, bool count) {
    layer_ = &layer;
    ReadPointMaterials(layer);
    // Vectors of the vertices' edge ends from the sector values.
    for (std::size_t v = 0; v < mesh_.vertices.size(); ++v) {
      if (!layout_.VertexInUse(v)) continue;
      const std::vector<std::int32_t>& ring = layout_.Ring(v);
      const std::size_t base = layout_.VertexVectorBase(v);
      if (!(layout_.VertexFlags(v) & kVertexSectors)) {
        for (std::int32_t end : ring) endV_[static_cast<std::size_t>(end)] = layer.V[base];
        continue;
      }
      const std::span<const std::int32_t> closings = layout_.SectorClosings(v);
      // Each end takes the vector of the first sector closing at or after it.
      std::size_t at = 0;
      while (at < ring.size() && ring[at] != closings.back()) ++at;
      // The scan above found the end that closes the last sector, so the walk begins just after
      // it, inside the first. With ring a, b, c, d and closings b, d, the ends a and b take the
      // first vector, c and d the second.
      std::size_t sector = 0;
      for (std::size_t k = 1; k <= ring.size() && sector < closings.size(); ++k) {
        const std::int32_t end = ring[(at + k) % ring.size()];
        endV_[static_cast<std::size_t>(end)] = layer.V[base + sector];
        if (end == closings[sector]) ++sector;
      }
    }
    if (count) Accumulate();
  }

  // Decides whether the mesh is too coarse, then moves the result out, so it can be called once.
  // The flag goes up when a wanted spacing is below about 0.707 of the present one.
  SpacingEstimate Finish() {
    out_.needsRefinement = false;
    for (std::size_t v = 0; v < mesh_.vertices.size(); ++v)
      if (layout_.VertexInUse(v) && out_.vertex[v] < 0.7071067811865475 * mesh_.vertices[v].spacing) out_.needsRefinement = true;
    for (std::size_t e = 0; e < mesh_.edges.size() && !out_.needsRefinement; ++e) {
      if (!layout_.EdgeInUse(e)) continue;
      const int n = mesh_.edges[e].InnerNodes();
      for (int k = 0; k < n; ++k) {
        double px, py, ax, ay, bx, by;
        Point(e, k, px, py);
        Point(e, k - 1, ax, ay);
        Point(e, k + 1, bx, by);
        const double d = std::min((px - ax) * (px - ax) + (py - ay) * (py - ay), (px - bx) * (px - bx) + (py - by) * (py - by));
        const double s = out_.edge[e][static_cast<std::size_t>(k)];
        // Squares are compared, so 0.5 is the same limit as 0.707 for vertices: at distance 1 a
        // spacing of 0.70 gives 0.49 and refines, 0.71 gives 0.5041 and does not. s is a double,
        // so an untouched FLT_MAX squares without overflow.
        if (s * s < 0.5 * d) {
          out_.needsRefinement = true;
          break;
        }
      }
    }
    return std::move(out_);
  }

private:
  // Blocks left out here keep an empty third_ list, which Accumulate takes as the sign to pass
  // them over.
  void Prepare(std::size_t b) {
    const MeshBlock& mb = mesh_.blocks[b];
    if (!layout_.BlockInUse(b) || !mb.meshed) return;
    // Local index of the first boundary node of each loop end, and the third corner of every
    // boundary link's triangle.
    std::int32_t k = 0;
    for (std::int32_t r : mesh_.Loop(b)) {
      // Each loop end covers its vertex and the edge's inner nodes: ends with 2, 3 and 1 inner
      // nodes start at 0, 3 and 7. The search in LocalState depends on these starts rising.
      loopStart_[b].emplace_back(r, k);
      k += 1 + mesh_.edges[static_cast<std::size_t>(r >> 1)].InnerNodes();
    }
    std::vector<std::int32_t>& third = third_[b];
    third.resize(static_cast<std::size_t>(mb.boundaryCount));
    for (std::int32_t l = 0; l < mb.boundaryCount; ++l) third[static_cast<std::size_t>(l)] = BoundaryLinkCorner(mesh_, b, l);
  }

  // A k below 0 gives the start vertex and a k from n on the end vertex, so callers can step one
  // past the inner nodes.
  void Point(std::size_t e, int k, double& x, double& y) const {
    const MeshEdge& me = mesh_.edges[e];
    const int n = me.InnerNodes();
    if (k < 0 || k >= n) {
      const MeshVertex& v = mesh_.vertices[static_cast<std::size_t>(me.vertex[k < 0 ? 0 : 1])];
      x = v.x, y = v.y;
      return;
    }
    x = me.inner[2 * static_cast<std::size_t>(k)];
    y = me.inner[2 * static_cast<std::size_t>(k) + 1];
  }

  /// Value, vector and material of point k (-1 start, n end) of an edge for one side.
  void PointState(std::size_t e, int k, int side, double& u, Vec2d& v, double& material) const {
    const int n = mesh_.edges[e].InnerNodes();
    if (k < 0 || k >= n) {
      // At a vertex the side's block lies on the face of the edge end leaving the vertex (the
      // start end for the first side at the start vertex, the end's own end for the second side
      // at the end vertex), else on the face of the next edge end around the vertex.
      const std::int32_t end = static_cast<std::int32_t>(2 * e) + (k < 0 ? 0 : 1);
      // True for the start vertex seen from side 0 and the end vertex seen from side 1. For edge 4
      // the start vertex is end 8; seen from side 1 the state comes from the end after 8 around
      // the vertex.
      const bool own = (k < 0) == (side == 0);
      const std::int32_t sector = own ? end : mesh_.Next(end);
      u = layer_->U[static_cast<std::size_t>(mesh_.Origin(end))];
      v = endV_[static_cast<std::size_t>(sector)];
      material = endMaterial_[static_cast<std::size_t>(sector)];
      return;
    }
    u = layer_->U[layout_.EdgeNodeBase(e) + static_cast<std::size_t>(k)];
    const std::size_t slot = layout_.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k) + static_cast<std::size_t>(side);
    v = layer_->V[slot];
    material = sideMaterial_[slot];
  }

  // Takes the square root of |v · K v|, with K the block's material tensor at the point. A block
  // without a label gives 0. Per-point values take precedence over the curve, and the curve over
  // the label's pair.
  double Norm(std::int32_t block, double x, double y, double u, const Vec2d& v, double material) const {
    const std::int32_t li = mesh_.blocks[static_cast<std::size_t>(block)].label;
    const GeneralBlockLabel* l = li >= 0 ? labels_.blocks[static_cast<std::size_t>(li)].get() : nullptr;
    if (!l) return 0;
    double a, b;
    if (pointMaterial_[static_cast<std::size_t>(block)]) {
      a = b = material;
    } else if (l->flags & kBlockNonlinear) {
      a = b = problem_.Magnetic() ? CurveRatioAtMagnitude(l->curve, v.x, v.y) : EvaluateCurve(l->curve, u);
    } else {
      a = l->pair[0], b = l->pair[1];
    }
    double kxx = a, kyy = b, kxy = 0;
    const double r2 = x * x + y * y;
    // The pair holds for the radial and angular directions and is turned into x and y here: a = 4,
    // b = 2 at x = y gives kxx = kyy = 3 and kxy = 1. Equal values need no turning, and the origin
    // has no direction.
    if ((l->flags & kBlockPolar) && a != b && r2 > 0) {
      const double c2 = x * x / r2, s2 = y * y / r2, sc = x * y / r2;
      kxx = a * c2 + b * s2, kyy = a * s2 + b * c2, kxy = (a - b) * sc;
    }
    const double q = kxx * v.x * v.x + 2 * kxy * v.x * v.y + kyy * v.y * v.y;
    return std::sqrt(std::fabs(q));
  }

  /// U as the norm's curve argument: A in axisymmetric magnetic problems.
  double PotentialAt(double u, double y) const {
    if (!problem_.AxisymmetricMagnetic()) return u;
    // On the axis the quotient is undefined, so 0 is used.
    return y == 0 ? 0 : u / y;
  }

  void ReadPointMaterials(const GeneralFinalLayer& layer) {
    // The marks are rebuilt for each layer. Material values of an earlier layer may stay in the
    // arrays, but Norm uses them only for blocks marked again.
    std::fill(pointMaterial_.begin(), pointMaterial_.end(), 0);
    const std::vector<std::int32_t>& inUse = layout_.BlocksInUse();
    const bool imported = layer.permeability.flag != 0;
    for (std::size_t i = 0; i < inUse.size(); ++i) {
      const std::size_t b = static_cast<std::size_t>(inUse[i]);
      GeneralBlockLabel* l = labels_.blocks[static_cast<std::size_t>(mesh_.blocks[b].label)].get();
      std::vector<double> boundary;
      // Entries are matched to blocks by their order among the blocks in use, not by block number.
      // Blocks beyond the last entry go on to the conductivity test below.
      if (imported && i < layer.permeability.entries.size()) {
        const PermeabilityEntry& entry = layer.permeability.entries[i];
        // The import overrides the label's curve. The label object itself is changed, so this also
        // holds for other blocks with that label and for later layers.
        l->flags &= static_cast<std::uint16_t>(~kBlockNonlinear);
        if (!(entry.mode & 1)) {
          // The imported material pair replaces the label's.
          l->pair[0] = entry.pair[0];
          l->pair[1] = entry.pair[1];
          if (entry.polar & 1)
            l->flags |= kBlockPolar;
          else
            l->flags &= static_cast<std::uint16_t>(~kBlockPolar);
          continue;
        }
        pointMaterial_[b] = 1;
        boundary = entry.boundary;
        for (std::size_t k = 0; k < entry.inner.size(); ++k) innerMaterial_[layout_.BlockNodeBase(b) + k] = entry.inner[k];
      } else if (problem_.kind == ProblemKind::DcConduction && l && (l->flags & kBlockConductivityPair)) {
        pointMaterial_[b] = 1;
        const MeshBlock& mb = mesh_.blocks[b];
        for (std::int32_t k = 0; k < mb.innerCount; ++k) {
          const std::size_t n = layout_.BlockNodeBase(b) + static_cast<std::size_t>(k);
          const double x = mb.inner[2 * static_cast<std::size_t>(k)], y = mb.inner[2 * static_cast<std::size_t>(k) + 1];
          innerMaterial_[n] = DataItemValueAt(l->conductivity.value, l->conductivity.TemperatureAt(x, y, 0), x, y, 0);
        }
        // Boundary values evaluated at the node that receives them.
        ForBoundary(b, [&](std::int32_t, std::int32_t end, int position, std::size_t) {
          double x, y;
          if (position < 0) {
            const MeshVertex& mv = mesh_.vertices[static_cast<std::size_t>(mesh_.Origin(end))];
            x = mv.x, y = mv.y;
          } else {
            Point(static_cast<std::size_t>(end >> 1), position, x, y);
          }
          boundary.push_back(DataItemValueAt(l->conductivity.value, l->conductivity.TemperatureAt(x, y, 0), x, y, 0));
        });
        // Rotates the list left by one, so v0, v1, v2 becomes v1, v2, v0. Computed values then
        // have the order of imported ones, and the step below can place both.
        if (!boundary.empty()) {  // stored as link values: value k belongs to node k + 1
          boundary.insert(boundary.end(), boundary.front());
          boundary.erase(boundary.begin());
        }
      } else {
        continue;
      }
      const std::size_t nb = boundary.size();
      ForBoundary(b, [&](std::int32_t k, std::int32_t end, int position, std::size_t) {
        if (nb == 0) return;
        // Undoes the shift by one: with four values node 0 takes value 3 and node 1 takes value 0.
        // The remainder also keeps the index in range when the list is shorter than the boundary.
        const double value = boundary[(static_cast<std::size_t>(k) + nb - 1) % nb];
        if (position < 0) {
          endMaterial_[static_cast<std::size_t>(end)] = value;
        } else {
          const std::size_t e = static_cast<std::size_t>(end >> 1);
          sideMaterial_[layout_.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(position) + static_cast<std::size_t>(end & 1)] = value;
        }
      });
    }
  }

  /// Visits the boundary nodes of a block: (local index, loop end, -1 vertex or position on the edge).
  template <class Fn>
  void ForBoundary(std::size_t b, Fn&& fn) const {
    for (const auto& [r, first] : loopStart_[b]) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      const int n = mesh_.edges[e].InnerNodes();
      fn(first, r, -1, e);
      // An odd loop end runs against the edge, so its positions count down: 2, 1, 0 for three
      // inner nodes.
      for (int j = 0; j < n; ++j) fn(first + 1 + j, r, (r & 1) ? n - 1 - j : j, e);
    }
  }

  /// State of a local node of a block (for the third corners).
  void LocalState(std::size_t b, std::int32_t local, double& x, double& y, double& u, Vec2d& v, double& material) const {
    const MeshBlock& mb = mesh_.blocks[b];
    if (local >= mb.boundaryCount) {
      const std::size_t k = static_cast<std::size_t>(local - mb.boundaryCount);
      const std::size_t n = layout_.BlockNodeBase(b) + k;
      x = mb.inner[2 * k], y = mb.inner[2 * k + 1];
      u = layer_->U[n];
      v = layer_->V[layout_.BlockVectorBase(b) + k];
      material = innerMaterial_[n];
      return;
    }
    // A boundary corner: find its loop end and position.
    const auto& starts = loopStart_[b];
    std::size_t i = 0;
    while (i + 1 < starts.size() && starts[i + 1].second <= local) ++i;
    const std::int32_t r = starts[i].first;
    const std::size_t e = static_cast<std::size_t>(r >> 1);
    const int n = mesh_.edges[e].InnerNodes();
    const int j = local - starts[i].second - 1;
    // j is -1 at the loop end's vertex, which is the edge's end vertex when r is odd. If r = 9
    // starts at local 3 and has three inner nodes, local 3 gives position 3 and local 4 gives
    // position 2.
    const int position = j < 0 ? (r & 1 ? n : -1) : ((r & 1) ? n - 1 - j : j);
    Point(e, position, x, y);
    PointState(e, position, r & 1, u, v, material);
  }

  // Lowers the stored spacings by one layer in two passes. The mean norm of the region must be
  // known first, since the second pass measures each deviation against it.
  void Accumulate() {
    // Mean norm over the edges in use, their sides in use, the points from the start vertex on.
    double sum = 0;
    std::size_t terms = 0;
    for (std::size_t e = 0; e < mesh_.edges.size(); ++e) {
      if (!layout_.EdgeInUse(e)) continue;
      for (int side = 0; side < 2; ++side) {
        const std::int32_t block = mesh_.edges[e].face[side];
        if (!layout_.FaceInUse(static_cast<std::int32_t>(2 * e) + side)) continue;
        for (int k = -1; k < mesh_.edges[e].InnerNodes(); ++k) {
          double x, y, u, m;
          Vec2d v;
          Point(e, k, x, y);
          PointState(e, k, side, u, v, m);
          sum += Norm(block, x, y, PotentialAt(u, y), v, m);
          ++terms;
        }
      }
    }
    // If the norm is zero at every point the mean is 0; the ratios below are then infinite or not
    // a number, and Capped turns them into 0.5.
    const double mean = terms ? sum / static_cast<double>(terms) : 0;
    for (std::size_t e = 0; e < mesh_.edges.size(); ++e) {
      if (!layout_.EdgeInUse(e)) continue;
      const int n = mesh_.edges[e].InnerNodes();
      std::vector<float>& inner = out_.edge[e];
      float startNew = out_.vertex[static_cast<std::size_t>(mesh_.edges[e].vertex[0])];
      float endNew = out_.vertex[static_cast<std::size_t>(mesh_.edges[e].vertex[1])];
      const auto spacing = [&](int k) -> float& { return k < 0 ? startNew : k >= n ? endNew : inner[static_cast<std::size_t>(k)]; };
      for (int side = 0; side < 2; ++side) {
        const std::int32_t end = static_cast<std::int32_t>(2 * e) + side;
        if (!layout_.FaceInUse(end)) continue;
        const std::size_t b = static_cast<std::size_t>(mesh_.Face(end));
        if (third_[b].empty()) continue;
        std::int32_t first = -1;
        for (const auto& [r, k] : loopStart_[b])
          if (r == end) first = k;
        if (first < 0) continue;
        for (int l = 0; l <= n; ++l) {
          // h and g are the two points of boundary link l in loop order, which runs backwards on
          // side 1: with two inner nodes the pairs are (2, 1), (1, 0), (0, -1). This keeps l in
          // step with the third corner at first + l.
          const int h = side == 0 ? l - 1 : n - l, g = side == 0 ? l : n - l - 1;
          double hx, hy, gx, gy, cx, cy, hu, gu, cu, hm, gm, cm;
          Vec2d hv, gv, cv;
          Point(e, h, hx, hy);
          Point(e, g, gx, gy);
          PointState(e, h, side, hu, hv, hm);
          PointState(e, g, side, gu, gv, gm);
          LocalState(b, third_[b][static_cast<std::size_t>(first + l)], cx, cy, cu, cv, cm);
          const double en = Norm(static_cast<std::int32_t>(b), hx, hy, PotentialAt(hu, hy), hv, hm);
          const double mn = Norm(static_cast<std::int32_t>(b), gx, gy, PotentialAt(gu, gy), gv, gm);
          const double on = Norm(static_cast<std::int32_t>(b), cx, cy, PotentialAt(cu, cy), cv, cm);
          const double len = std::hypot(hx - gx, hy - gy);
          // The third corner counts twice. With norms 1 and 3 on the link, 2 at the corner and a
          // region mean of 10, B is 2, the deviation 0.1 and the divisor 2, so the link asks for
          // half its length. The cap keeps the divisor between 1 and 6.
          const double B = std::fabs(en + mn + 2 * on) / 4;
          float& hs = spacing(h);
          float& gs = spacing(g);
          hs = std::min(hs, static_cast<float>(len / (1 + 10 * Capped(std::fabs(en - B) / mean))));
          gs = std::min(gs, static_cast<float>(len / (1 + 10 * Capped(std::fabs(mn - B) / mean))));
        }
      }
      float& sv = out_.vertex[static_cast<std::size_t>(mesh_.edges[e].vertex[0])];
      float& ev = out_.vertex[static_cast<std::size_t>(mesh_.edges[e].vertex[1])];
      sv = std::min(sv, startNew);
      ev = std::min(ev, endNew);
    }
  }

  const ResultsLayout& layout_;
  const ResultsMesh& mesh_;
  ResultsProblem problem_;
  GeneralLabels& labels_;
  const EstimateJob& job_;
  // Set by Layer and null before its first call; the state functions read through it.
  const GeneralFinalLayer* layer_ = nullptr;
  SpacingEstimate out_;
  std::vector<Vec2d> endV_;
  std::vector<double> endMaterial_, sideMaterial_, innerMaterial_;
  std::vector<char> pointMaterial_;
  std::vector<std::vector<std::int32_t>> third_;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> loopStart_;
};

}  // namespace

SpacingEstimate EstimateGeneralFiles(const EstimateJob& job) {
  File file(job.resultsPath, File::modeRead | File::shareExclusive);
  const ResultsFileHeader header = ReadResultsFrame(file);
  const ResultsMesh mesh = ResultsMesh::Load(job.modelPath);
  GeneralLabels labels = LoadGeneralLabels(mesh, job.problem.kind, job.findLabel);
  const ResultsLayout layout(mesh, job.problem, labels.Facts());
  EstimateLayers layers = job.layers;
  LayerTable table = ReadLayerTable(file, header, layers.layered);
  // The file's table settles the number of layers, while skip still comes from the job, so the
  // caller must have chosen it for the same count.
  if (layers.layered) layers.count = table.Count();
  Estimator estimator(layout, labels, job);
  GeneralFinalLayer layer;
  for (std::size_t i = 0; i < layers.count; ++i) {
    const std::uint64_t at = table.RecordOffset(i);
    file.Seek(static_cast<std::int64_t>(at), File::begin);
    // A layered record ends where the next one begins, so the table is also asked for the offset
    // after the last layer. An unlayered record runs to the end of the file.
    const std::uint64_t end = layers.layered ? table.RecordOffset(i + 1) : file.GetLength();
    ReadGeneralFinalLayer(file, layout, layer, end);
    if (job.checkCancel) job.checkCancel();
    if (job.progress) job.progress(static_cast<int>((i + 1) * 100 / layers.count));
    estimator.Layer(layer, i >= layers.skip);
  }
  return estimator.Finish();
}

// Runs one counted layer without file access. A permeability section in the layer changes the
// caller's labels.
SpacingEstimate EstimateFromLayer(const ResultsLayout& layout, GeneralLabels& labels, const EstimateJob& job,
                                  const GeneralFinalLayer& layer) {
  Estimator estimator(layout, labels, job);
  estimator.Layer(layer, true);
  return estimator.Finish();
}

std::vector<PublishedItem> PublicationItems(const SpacingEstimate& estimate) {
  std::vector<PublishedItem> items;
  for (std::size_t v = 0; v < estimate.vertex.size(); ++v)
    if (estimate.vertexInUse[v]) items.push_back({-static_cast<std::int32_t>(v + 1), {estimate.vertex[v]}});
  for (std::size_t e = 0; e < estimate.edge.size(); ++e)
    if (estimate.edgeInUse[e])
      items.push_back({static_cast<std::int32_t>(e), std::deque<float>(estimate.edge[e].begin(), estimate.edge[e].end())});
  return items;
}

namespace {

/// Records a failed estimate by its message number and shows its text (never an empty one).
void ReportEstimateFailure(CProblemDoc& problem, unsigned message, const std::string& text) {
  // Falls back step by step: the given text, the message's own text, the general text with the
  // number, and last a built-in sentence.
  std::string shown = text.empty() && message ? ProblemText(message) : text;
  if (shown.empty()) shown = ProblemText(kMsgEstimateFailed, static_cast<int>(message));
  if (shown.empty()) shown = "Error estimate failed (message " + std::to_string(message) + ").";
  problem.ReportSolveFailure(shown);
  if (message) problem.GetSolveError().SetMessage(static_cast<int>(message));
}

}  // namespace

int EstimateRefinement(CProblemDoc& problem, SolveDialog& dialog) {
  EstimateJob job;
  job.resultsPath = ResultsPathOf(problem.pathName);
  job.modelPath = problem.GetModelPath();
  job.problem = ResultsProblemOf(problem);
  // The layer count is not known yet, so 1 is passed; this call settles only whether the file is
  // layered.
  job.layers = SelectEstimateLayers(problem.IsTransient(), problem.computeSchedule[2], problem.outputSchedule[0], 1);
  job.permeabilityLink = problem.HasLinkOfType(5);
  // The file work stays inside the function passed on, so its exceptions reach the handlers of
  // RunEstimateStep. It runs before this function returns, so it can use the local job by
  // reference.
  return RunEstimateStep(problem, dialog, [&]() {
    job.findLabel = ProblemLabelFinder(problem);
    job.checkCancel = [&] { CheckResultsCancel(problem, dialog); };
    job.progress = [&](int percent) {
      dialog.SetProgress(percent, SolveDialog::kSimpleBar);
      dialog.SetStatus(kMsgResultsPercent, percent, '%');
    };
    // The layer count of a layered file decides how many leading layers are skipped.
    if (job.layers.layered) {
      // This File lives only in the inner block, so it is gone before EstimateGeneralFiles opens
      // the same path with shareExclusive.
      File file(job.resultsPath, File::modeRead);
      const ResultsFileHeader header = ReadResultsFrame(file);
      job.layers = SelectEstimateLayers(true, problem.computeSchedule[2], problem.outputSchedule[0], header.layerCount);
    }
    return EstimateGeneralFiles(job);
  });
}

int RunEstimateStep(CProblemDoc& problem, SolveDialog& dialog, const std::function<SpacingEstimate()>& estimateFiles) {
  dialog.ResetTimer();
  dialog.SetStatus(kMsgResultsStarting);
  dialog.SetPhase(8);
  dialog.SetProgress(0, SolveDialog::kSimpleBar);
  try {
    const SpacingEstimate estimate = estimateFiles();
    dialog.Show(false);  // the model's re-meshing reports its own progress
    if (!estimate.needsRefinement) return 0;
    if (!problem.GetModelDocument()) problem.EnsureModelDocument();
    if (!problem.GetModelDocument()) {
      ReportEstimateFailure(problem, kMsgRefineModelUnavailable,
                            ProblemText(kMsgRefineModelUnavailable, problem.GetModelPath()));
      return -1;
    }
    ModelSpace::InnerNodesObservable source;
    problem.BeginMeshRefinement(source);
    ModelSpace::InnerNodesItem item;
    for (const PublishedItem& published : PublicationItems(estimate)) {
      item.index = published.index;
      item.values = published.values;
      source.Notify(item);
    }
    problem.EndMeshRefinement();
    return 1;
  } catch (const FileException& e) {
    ReportEstimateFailure(problem, 0, e.what());
  } catch (const ArchiveException& e) {
    ReportEstimateFailure(problem, 0, e.what());
  } catch (const MissingLabel& missing) {
    ReportEstimateFailure(problem, missing.message, ProblemText(missing.message) + missing.name);
  } catch (const kv::lib::MessageError& e) {
    // The empty text makes ReportEstimateFailure look the text up by its number.
    ReportEstimateFailure(problem, static_cast<unsigned>(e.MessageId()), {});
  } catch (const kv::lib::Exception& e) {
    // A cancel also ends in -1 but leaves no failure record.
    if (!e.IsCancel()) ReportEstimateFailure(problem, 0, e.what());
  } catch (const std::exception& e) {
    ReportEstimateFailure(problem, 0, e.what());
  }
  return -1;
}

}  // namespace kv::post
