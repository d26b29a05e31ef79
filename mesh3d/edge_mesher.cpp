// The edge stage.

#include "mesh3d/edge_mesher.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::mesh1d {

// Only inner parameters are returned; a and c themselves are left out. The list is empty when a
// step or the length is not positive, NaN included, when the count is too large, or when the edge
// is too short for a second segment.
std::vector<double> edgeParameters(double a, double b, double c, double e) {
  std::vector<double> out;
  const double L = c - a;
  if (!(b > 0) || !(e > 0) || !(L > 0)) return out;
  if (std::abs(e - b) < (b + e) * 1.1920928955078125e-7) {
    // The root of n(n + 1) = L^2 / (b e), cut down to an integer below. With L = 10 and both steps
    // 1 it is 9.51, so nine nodes make ten segments of length 1.
    const double root = (std::sqrt(4 * L * L / (b * e) + 1) - 1) / 2;
    // The count is bounded by what a vector can hold; a huge count means a broken size.
    if (!(root < 1e8)) return out;
    const auto n = static_cast<long>(root);
    for (long i = 1; i <= n; ++i) out.push_back(((n + 1 - i) * a + i * c) / (n + 1));
    return out;
  }
  const double r = e / b;
  const double g = std::abs(b - e) / (2 * std::abs(a - c));
  const double asinhG = std::log(g + std::sqrt(g * g + 1));
  // Half is added so that the cast rounds to the nearest number of segments N. With steps 1 and 2
  // over L = 10, g is 0.05 and the count 7.43, so N is 7 and six nodes are placed.
  const double count = std::abs(std::log(r)) / (2 * asinhG) + 0.5;
  if (!(count < 1e8)) return out;
  const auto N = static_cast<long>(count);
  if (N - 1 <= 0) return out;
  const double m = std::pow(r, 1.0 / static_cast<double>(N));
  // N steps that grow by the factor m sum to s (1 - r) / (1 - m), since m^N = r, so this first
  // step makes them end on c. In the example m is 1.104, s is 1.041 and the last step 1.886. r is
  // not 1 here, as equal steps took the branch above.
  double s = L * (1 - m) / (1 - r);
  double t = a;
  for (long i = 0; i < N - 1; ++i) {
    t += s;
    out.push_back(t);
    s *= m;
  }
  return out;
}

// Sizing comes first and on one thread: meshEdge reads the spacings of both end vertices, which no
// longer change once the parallel loop runs.
void Mesher::meshAll() {
  model_.clearMesh();
  prepareVertices();
  const auto& edges = model_.userModel().edges();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) meshEdge(*edges[i]);
                    },
                    tbb::auto_partitioner());
}

void Mesher::prepareVertices() {
  geom3d::UserModel& user = model_.userModel();
  const auto& vertices = user.vertices();
  field_ = SizeField();
  for (geom3d::UserVertex* v : vertices) {
    const auto [x, y, z] = model_.vertexPosition(*v);
    geom3d::MicroNode* node = model_.nodePool().construct(x, y, z, 0);
    if (!v->hyperEntities.empty()) {
      geom3d::HyperEntity* h = v->hyperEntities.front();
      node->owner = h;
      h->nodes.push_back(node);
    }
    // One sample for every vertex, in order, even without a spacing: sizeVertices asks the field
    // by vertex position.
    field_.addSample(x, y, z, v->hasSpacing() ? v->spacing() : 0.0);
  }
  const auto box = model_.boundingBox();
  const double side = box[3] < box[0] ? 0.0 : std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  curvature_.assign(vertices.size(), 0.0);
  defaultSize_.assign(vertices.size(), 0.1 * side);

  for (auto d = user.darts().begin(); d != user.darts().end(); ++d) {
    const geom3d::UserDartInfo& info = user.info(d);
    if (user.attribute<1>(d) == nullptr || info.mirrored || !info.edge) continue;
    auto* v = user.entityOf(d, 0);
    if (!v || v->index < 0 || static_cast<std::size_t>(v->index) >= vertices.size()) continue;
    const std::size_t vi = static_cast<std::size_t>(v->index);
    // Kernel lengths are in millimetres and model sizes in metres, so lengths take 0.001 and
    // curvatures 1000.
    const double L = info.edge->length() * 0.001;
    const bool atEnd = info.sense == -1;
    const double ks = info.face ? info.face->curvatureAtEdgeEnd(*info.edge, atEnd) * 1000 : 0.0;
    double kc = 0.0, t0 = 0, t1 = 0;
    if (info.edge->parameterRange(t0, t1)) {
      kernel::Point p, dp;
      double k = 0;
      if (info.edge->evaluate(atEnd ? t1 : t0, p, dp, k)) kc = k * 1000;
    }
    const double kv = std::max(ks, kc);
    if (kv > curvature_[vi]) curvature_[vi] = kv;
    if (L > 0) defaultSize_[vi] = std::min(defaultSize_[vi], L);
  }
  userSizes_ = field_.build();
  if (userSizes_) sizeVertices(5.0, 1.0);
  else sizeVertices(1.0, 0.5);
}

void Mesher::sizeVertices(double factor, double curvatureFactor) {
  const auto& vertices = model_.userModel().vertices();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    geom3d::UserVertex* v = vertices[i];
    if (!v->hasSpacing()) {
      double s = std::min(defaultSize_[i], field_.nearestDistance(i)) * factor;
      if (userSizes_) s = std::min(s, field_.sizeAt(i));
      // The size is held to a share of the curvature radius: with a radius of 0.01 the curvature
      // is 100, and a factor of 0.5 gives at most 0.005.
      if (nonZero(curvature_[i])) s = std::min(curvatureFactor / curvature_[i], s);
      v->setSpacing(s, false);
    }
    if (!v->hyperEntities.empty() && !v->hyperEntities.front()->nodes.empty())
      v->hyperEntities.front()->nodes.front()->size = v->spacing();
  }
}

void Mesher::meshEdge(geom3d::UserEdge& edge) {
  if (edge.cells.empty() || edge.hyperEntities.empty()) return;
  geom3d::UserModel& user = model_.userModel();
  const geom3d::UserDart d = edge.cells.back()->dart();
  const int o = user.info(d).sense;
  const kernel::Edge* curve = edge.kernelObject();
  if (!curve) curve = user.info(d).edge;
  auto* hyper = static_cast<geom3d::HyperEntityN<1>*>(edge.hyperEntities.front());
  geom3d::UserEntity* startVertex = user.entityOf(o == 1 ? d : user.beta<1>(d), 0);
  geom3d::UserEntity* endVertex = user.entityOf(o == 1 ? user.beta<1>(d) : d, 0);
  double t0 = 0, t1 = 0;
  if (!curve || !startVertex || !endVertex || !model_.edgeParameterRange(edge, t0, t1)) return;

  // The hyper edge's first dart runs along the curve, so its start node is the curve's start.
  geom3d::MacroMap& macro = model_.hyperModel().map();
  if (!hyper->cells.empty() && macro.info(hyper->cells.front()).direction != 1) {
    for (auto it = macro.darts_of_cell<1>(hyper->cells.front()).begin();
         it != macro.darts_of_cell<1>(hyper->cells.front()).end(); ++it)
      if (macro.info(it).direction == 1) {
        // The loop's end test reads cells.front() anew, so the scan has to stop once it is
        // replaced.
        hyper->cells.front() = it;
        break;
      }
  }

  kernel::Point p0, d0, p1, d1;
  double k0 = 0, k1 = 0;
  if (!curve->evaluate(t0, p0, d0, k0) || !curve->evaluate(t1, p1, d1, k1)) return;
  const double quarter = std::numbers::pi / 4;
  double g = startVertex->spacing(), v = endVertex->spacing();
  // At most an eighth of a full circle: for a radius of 0.01 m the spacing is capped at 0.00785 m.
  if (nonZero(k0 * 1000)) g = std::min(g, quarter / (k0 * 1000));
  if (nonZero(k1 * 1000)) v = std::min(v, quarter / (k1 * 1000));
  const double speed0 = std::sqrt(d0.x * d0.x + d0.y * d0.y + d0.z * d0.z);
  const double speed1 = std::sqrt(d1.x * d1.x + d1.y * d1.y + d1.z * d1.z);
  if (!(speed0 > 0) || !(speed1 > 0)) return;
  // Dividing by the curve's speed turns a length into a parameter step: 0.005 m at 10 mm per
  // radian is 0.5.
  const std::vector<double> params = edgeParameters(t0, 1000 * g / speed0, t1, 1000 * v / speed1);
  for (std::size_t j = 0; j < params.size(); ++j) {
    const double t = params[j];
    kernel::Point p, dp;
    double k = 0;
    if (!curve->evaluate(t, p, dp, k)) continue;
    // The index is the node's place in hyper->nodes, so a point skipped above leaves no gap.
    geom3d::MicroNode* node =
        model_.nodePool().construct(p.x * 0.001, p.y * 0.001, p.z * 0.001, static_cast<std::uint32_t>(hyper->nodes.size()));
    node->owner = hyper;
    node->size = ((t1 - t) * g + (t - t0) * v) / (t1 - t0);
    hyper->nodes.push_back(node);
  }
}

}  // namespace kv::mesh1d
